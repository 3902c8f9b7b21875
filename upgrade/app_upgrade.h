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
#include "upgrade/image.h"
#include "upgrade/image_cmd.h"
#include "upgrade/image_trailer.h"
#include "upgrade/record_reader.h"
#include "upgrade/upgrade_view.h"

inline constexpr std::uint16_t UPGRADE_PORT = 9800;
// How long connect waits for a silent address before it gives up.
inline constexpr int CONNECT_TIMEOUT_MS = 20000;
// How long a device may stay quiet during an upgrade before it is given up,
// for callers that watch for that at all (the dialog and the command-line
// tool do, both with this bound unless told otherwise).
inline constexpr std::int64_t DEFAULT_STALL_TIMEOUT_MS = 120000;

class AppUpgrade {
 public:
  // Starts the receive thread, which idles until there is a connection.
  AppUpgrade();
  // Stops and joins the receive thread and closes the socket.
  ~AppUpgrade();
  AppUpgrade(const AppUpgrade&) = delete;
  AppUpgrade& operator=(const AppUpgrade&) = delete;

  // Where status goes; null detaches. Once it returns, the receive thread no
  // longer uses the previous view. Always 0.
  int set_dialog(UpgradeView* view);
  // The view status goes to now (null: none).
  UpgradeView* dialog() const { return dlg.load(); }
  // Opens the connection: 0 connected, -1 not (after "AppUpgrade::connect error!\n").
  // ip must name a device (device_address_problem): anything else, 0.0.0.0 and
  // 255.255.255.255 among them (which would reach this machine or no device),
  // is refused before any socket is made.
  // A stop requested on `stop`, before or during the attempt, calls it off:
  // -1 at once and no message, since whoever asked is not waiting for news.
  int connect(const char* ip, std::uint16_t port, std::stop_token stop = {});
  // Sends the image's trailer and image_len body bytes over the open
  // connection: 0 all sent, -1 a send failed (or no connection). The image is
  // only read, never kept: the caller holds it until this returns. A stop
  // requested on `stop` ends a send that the device is slow to take within
  // about a tenth of a second, as a failure; the connection stays open.
  int send_image(const Image& image, std::stop_token stop = {});
  static void recv_thread(AppUpgrade* self, std::stop_token stop);

  // Beyond the dialog's needs: how the last connect ended, closing the current
  // connection (or calling off a connect already under way) from outside, and
  // stopping the receive thread ahead of destruction. A connection closed from
  // here is abandoned: it is no longer read, and it ends with a reset, so a
  // device still sending learns at once that nobody listens.
  platform::ConnectResult last_connect_result() const;
  // errno of the last connect whose socket could not be created (no_socket), else 0.
  int last_connect_errno() const { return last_errno.load(); }
  void disconnect();
  void stop();

  // Of the connection that ended last: the bytes the device had not yet
  // acknowledged when it ended (0: it had taken in everything sent). Set
  // before the view hears connection_ended. Any thread.
  int unacknowledged_at_end() const { return unacknowledged_at_end_.load(); }
  // Of the same connection: the bytes of data the device acknowledged in all,
  // which a reset does not take back; -1 when the kernel could not say.
  std::int64_t acknowledged_at_end() const { return acknowledged_at_end_.load(); }
  // Of the connection open now: the bytes of data the device has acknowledged
  // so far; -1 with none open, or when the kernel cannot say. Any thread.
  std::int64_t acknowledged_now() const;

  // Whether a failed connect shows its box; true unless changed. A caller that
  // reports the outcome itself (many devices at once) turns it off.
  void set_boxes(bool shown) { boxes.store(shown); }

  // Whether a connection is open (it ends when the device closes it).
  bool connected() const { return sock.load() != platform::NO_SOCKET; }
  // How long connect waits for an answer; CONNECT_TIMEOUT_MS unless changed.
  void set_connect_timeout_ms(int ms) { connect_timeout_ms.store(ms); }
  // Drops a connection whose device has shown no life for this long before its
  // result arrived: no status record, no piece of the body taken, nothing more
  // acknowledged. The view then hears connection_ended(ConnectionEnd::stalled).
  // 0, the default, never drops one. Any thread, any time.
  void set_stall_timeout(std::int64_t ms) { stall_timeout_ms.store(ms); }
  std::int64_t stall_timeout() const { return stall_timeout_ms.load(); }

 private:
  // An open socket, closed when the last user lets go of it. The dialog's thread
  // and the receive thread each hold it while they use the descriptor, so a
  // descriptor number is never closed under a thread that may still send or read
  // on it (and then reach a socket that reused the number).
  struct Connection;
  using ConnectionPtr = std::shared_ptr<Connection>;

  int recv_pass(std::stop_token stop);
  ConnectionPtr current_connection() const;
  bool stalled();
  void end_reading(ConnectionEnd how);
  void show_record();
  void send_reboot_on(const Connection& c);
  template <class Call>
  void with_view(Call&& call);

  // The current connection's descriptor, -1 for none: a mirror of `conn`.
  std::atomic<platform::Socket> sock{platform::NO_SOCKET};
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
  std::atomic<int> last_errno{0};
  std::atomic<int> connect_timeout_ms{CONNECT_TIMEOUT_MS};
  std::atomic<bool> boxes{true};
  std::atomic<int> unacknowledged_at_end_{0};
  std::atomic<std::int64_t> acknowledged_at_end_{-1};
  std::atomic<std::int64_t> stall_timeout_ms{0};

  // Held while the receive thread calls the view, so set_dialog can wait it out.
  // Recursive, so that a view may detach itself from inside one of its calls.
  std::recursive_mutex view_mutex;

  // Receive thread only: the connection it reads, the record being assembled,
  // and whether that connection has reported its result (the watch for a stall
  // ends there).
  ConnectionPtr reading;
  RecordReader records;
  bool result_seen = false;

  platform::WorkerThread thread;
};

extern AppUpgrade theUpgrade;
