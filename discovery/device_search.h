#pragma once
// The discovery service: broadcasts the search request on UDP port 8400 and hands
// every device that answers to its sink.
// (Contract header: the implementation may add private members.)

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "discovery/device_sink.h"
#include "platform/socket.h"
#include "platform/worker_thread.h"

inline constexpr std::uint16_t DISCOVERY_PORT = 8400;
inline constexpr std::size_t SEARCH_BUFFER_SIZE = 2048;
// A burst of answers from a large site arrives faster than one thread parses
// them; the kernel holds them meanwhile, in a buffer of this size.
inline constexpr int SEARCH_RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;

class DeviceSearch {
 public:
  // Port 8400; a search goes to 255.255.255.255 and to every interface's own
  // broadcast address.
  DeviceSearch();
  // For tests only: listens on port and sends each search to destination alone
  // (on destination_port, 0 meaning port), never to the interfaces.
  DeviceSearch(std::uint16_t port, const char* destination, std::uint16_t destination_port = 0);
  // Stops and joins the receive thread and closes the socket.
  ~DeviceSearch();
  DeviceSearch(const DeviceSearch&) = delete;
  DeviceSearch& operator=(const DeviceSearch&) = delete;

  // How much the kernel may hold of answers not yet read, for sockets opened
  // from now on (as root beyond the system's own limit). A search that runs
  // a few seconds for a whole site asks for more than the dialog's default.
  void set_receive_buffer(int bytes) { receive_buffer_bytes.store(bytes); }
  // Opens the socket and starts the receive thread: 0 started (even when the
  // port is held, see bind_error), -1 no socket.
  int start(DeviceSink* sink);
  // Sends one search request to 255.255.255.255 and, with the default
  // constructor, to the broadcast address of every up, broadcast-capable IPv4
  // interface that the calling thread sees (call it from the network namespace
  // that start ran in; a program has only one). See send_search_to for a port
  // that is held.
  void send_search();
  // Where send_search sends the request, as it would now: the one destination
  // (255.255.255.255 unless made for tests), then each interface's broadcast
  // address with the interface's name.
  struct Destination {
    sockaddr_in address{};
    std::string interface;  // empty for the one destination
  };
  std::vector<Destination> destinations() const;
  // The same request to one given address (ketra sends one per network
  // interface, or per address of a range). While the port is not ours, each
  // send first tries to take it with a fresh socket; until that succeeds
  // nothing is sent, since no answer could reach us.
  // With an interface index, the request leaves through that interface whatever
  // the routes say (for the limited broadcast, which otherwise takes the
  // default route's).
  void send_search_to(const sockaddr_in& destination, unsigned interface_index = 0);
  void recv_loop(std::stop_token stop);
  static void search_thread(DeviceSearch* self, std::stop_token stop);

  // Null detaches; once it returns the receive thread no longer uses the old sink.
  // It waits for a call in progress, so a sink must not itself wait for the thread
  // that calls set_sink (hand devices to a GUI thread with a queued signal).
  void set_sink(DeviceSink* sink);
  // Also told the sender of every answer taken, after the sink (the reboot
  // check of many devices matches answers by where they come from). Empty
  // detaches, waiting for a call in progress as set_sink does.
  using AnswerFrom = std::function<void(const sockaddr_in& from)>;
  void set_answer_listener(AnswerFrom listener);
  // 0 when the socket is bound to the port, else the errno of the last failed
  // attempt (EADDRINUSE: another program holds it). Any thread.
  int bind_error() const;
  // Datagrams that reached the port while its receive buffer was full, since
  // start, as the kernel counts them: all lost, and on this port nearly all are
  // answers. Any thread, but not while start runs.
  std::uint64_t answers_lost() const;
  // Returns once the receive thread has taken every answer the kernel holds
  // for the port, or after limit, whichever comes first (answers still
  // coming in may keep it from ever being empty). A search that ends at a
  // deadline first lets a reader that fell behind catch up: an answer that
  // came in time would otherwise be neither listed nor counted as lost.
  void wait_until_read(std::chrono::milliseconds limit) const;
  void stop();

 private:
  // A fresh socket bound to the port, or NO_SOCKET with bind_errno set.
  platform::Socket open_bound_socket();
  // The bound socket; takes the port first when it is not ours yet.
  platform::Socket listening_socket();
  void send_request(platform::Socket s, const std::string& text, const sockaddr_in& to,
                    unsigned interface_index = 0) const;
  void note_dropped(std::uint64_t count);

  // Set while no receive thread runs (start, destruction) or by a send that
  // takes the port (from NO_SOCKET only); read by both threads.
  std::atomic<platform::Socket> sock{platform::NO_SOCKET};
  platform::WorkerThread thread;
  char recv_buf[SEARCH_BUFFER_SIZE + 1];
  std::atomic<DeviceSink*> dlg{nullptr};
  AnswerFrom answer_from;  // under sink_mutex

  // Held while the sink is called, so set_sink can wait out a call in progress.
  std::mutex sink_mutex;
  // One attempt at a time to take the port.
  std::mutex bind_mutex;
  std::uint16_t port;
  sockaddr_in destination{};
  bool every_interface = true;
  std::atomic<bool> started{false};
  std::atomic<int> bind_errno{0};
  std::atomic<std::uint64_t> dropped{0};
  std::atomic<int> receive_buffer_bytes{SEARCH_RECEIVE_BUFFER_BYTES};
};

extern DeviceSearch theSearch;
