#pragma once
// The upgrade connection: one TCP connection to port 9800 of a device, over which
// the image goes out and the device's 136-byte status records come back.
// (Contract header: the implementation may add private members.)

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>

#include "platform/socket.h"
#include "platform/worker_thread.h"
#include "upgrade/image_cmd.h"
#include "upgrade/image_trailer.h"
#include "upgrade/upgrade_view.h"

inline constexpr std::uint16_t UPGRADE_PORT = 9800;
// How long connect waits for a silent address before it gives up.
inline constexpr int CONNECT_TIMEOUT_MS = 20000;

class AppUpgrade {
 public:
  // Starts the receive thread, which idles until there is a connection.
  AppUpgrade();
  // Stops and joins the receive thread, frees the image, closes the socket.
  ~AppUpgrade();
  AppUpgrade(const AppUpgrade&) = delete;
  AppUpgrade& operator=(const AppUpgrade&) = delete;

  // Where status goes; null detaches. Once it returns, the receive thread no
  // longer uses the previous view. Always 0.
  int set_dialog(UpgradeView* view);
  // Reads the image file and checks its body's CRC-32: 0 good, -1 otherwise.
  int load_image(const char* path);
  // Opens the connection: 0 connected, -1 not (after "AppUpgrade::connect error!\n").
  int connect(const char* ip, std::uint16_t port);
  // Sends the trailer and image_len body bytes: 0 all sent, -1 a send failed.
  int send_image();
  // Answers a success with the reboot command (receive thread).
  void send_reboot();
  // One pass of the receive thread: -1 no connection or it ended, 0 the
  // connection goes on. Only the receive thread calls it.
  int recv_status();
  static void recv_thread(AppUpgrade* self, std::stop_token stop);

  // Beyond the dialog's needs: how the last connect ended, closing the current
  // connection (or calling off a connect in progress) from outside (a stall
  // time-out, the dialog closing), and stopping
  // the receive thread ahead of destruction.
  platform::ConnectResult last_connect_result() const;
  void disconnect();
  void stop();

  // Whether a connection is open (it ends when the device closes it).
  bool connected() const { return sock.load() != platform::NO_SOCKET; }
  // How long connect waits for an answer; CONNECT_TIMEOUT_MS unless changed.
  void set_connect_timeout_ms(int ms) { connect_timeout_ms.store(ms); }

  // The loaded image (dialog thread only).
  const ImageTrailer& loaded_trailer() const { return trailer; }
  std::int32_t loaded_body_len() const { return body_len; }
  const std::uint8_t* loaded_body() const { return body.get(); }
  // Takes the image another instance loaded instead of reading the file again:
  // many devices upgraded with one image share one copy of it. Always 0.
  int share_image(const AppUpgrade& loaded);

 private:
  // An open socket, closed when the last user lets go of it. The dialog's thread
  // and the receive thread each hold it while they use the descriptor, so a
  // descriptor number is never closed under a thread that may still send or read
  // on it (and then reach a socket that reused the number).
  struct Connection;
  using ConnectionPtr = std::shared_ptr<Connection>;

  int recv_pass(std::stop_token stop);
  ConnectionPtr current_connection() const;
  void end_reading();
  void clear_image();
  void show_record();
  void send_reboot_on(const Connection& c);
  template <class Call>
  void with_view(Call&& call);

  // The current connection's descriptor, -1 for none: a mirror of `conn`.
  std::atomic<platform::Socket> sock{platform::NO_SOCKET};
  std::shared_ptr<const std::uint8_t[]> body;  // immutable once loaded, so it can be shared
  std::int32_t body_len = 0;
  ImageTrailer trailer{};
  std::atomic<UpgradeView*> dlg{nullptr};

  mutable std::mutex conn_mutex;  // guards conn, connecting, waiting and the stores to sock
  ConnectionPtr conn;
  // The socket of a connect still waiting for its answer, for disconnect to call off.
  ConnectionPtr connecting;
  // Every connection that connect opened, until the receive thread takes it up.
  // It ends each of them itself, even one that disconnect or a newer connect shut
  // down before it got there, so each connection ends with one connection_ended.
  std::deque<ConnectionPtr> waiting;
  std::atomic<platform::ConnectResult> last_result{platform::ConnectResult::failed};
  std::atomic<int> connect_timeout_ms{CONNECT_TIMEOUT_MS};

  // Held while the receive thread calls the view, so set_dialog can wait it out.
  // Recursive, so that a view may detach itself from inside one of its calls.
  std::recursive_mutex view_mutex;

  // Receive thread only: the connection it reads and the record being assembled.
  ConnectionPtr reading;
  ImageCmd image_cmd{};
  std::size_t image_cmd_fill = 0;

  platform::WorkerThread thread;
};

extern AppUpgrade theUpgrade;
