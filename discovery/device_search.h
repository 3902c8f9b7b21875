#pragma once
// The discovery service: broadcasts the search request on UDP port 8400 and hands
// every device that answers to its sink.
// (Contract header: the implementation may add private members.)

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <stop_token>

#include "discovery/device_sink.h"
#include "platform/socket.h"
#include "platform/worker_thread.h"

inline constexpr std::uint16_t DISCOVERY_PORT = 8400;
inline constexpr std::size_t SEARCH_BUFFER_SIZE = 2048;

class DeviceSearch {
 public:
  DeviceSearch();
  // For tests only: another port and destination than 8400 and 255.255.255.255.
  DeviceSearch(std::uint16_t port, const char* destination);
  // Stops and joins the receive thread and closes the socket.
  ~DeviceSearch();
  DeviceSearch(const DeviceSearch&) = delete;
  DeviceSearch& operator=(const DeviceSearch&) = delete;

  // Opens the socket and starts the receive thread: 0 started, -1 no socket.
  int start(DeviceSink* sink);
  // Broadcasts one search request.
  void send_search();
  // The same request to one given address (the command-line tool sends one per
  // network interface).
  void send_search_to(const sockaddr_in& destination);
  void recv_loop(std::stop_token stop);
  static void search_thread(DeviceSearch* self, std::stop_token stop);

  // Null detaches; once it returns the receive thread no longer uses the old sink.
  // It waits for a call in progress, so a sink must not itself wait for the thread
  // that calls set_sink (hand devices to a GUI thread with a queued signal).
  void set_sink(DeviceSink* sink);
  // 0 when the socket is bound to the port, else the errno of the failed bind
  // (EADDRINUSE: another program holds it).
  int bind_error() const;
  void stop();

 private:
  // Written by start before the receive thread runs; read by both threads.
  std::atomic<platform::Socket> sock{platform::NO_SOCKET};
  platform::WorkerThread thread;
  char recv_buf[SEARCH_BUFFER_SIZE + 1];
  std::atomic<DeviceSink*> dlg{nullptr};

  // Held while the sink is called, so set_sink can wait out a call in progress.
  std::mutex sink_mutex;
  std::uint16_t port;
  sockaddr_in destination{};
  int bind_errno = 0;
};

extern DeviceSearch theSearch;
