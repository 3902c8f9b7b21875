#include "upgrade/app_upgrade.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/message_box.h"
#include "upgrade/acknowledged_bytes.h"
#include "upgrade/device_address.h"
#include "upgrade/stall_watch.h"

using platform::NO_SOCKET;

namespace {

constexpr int IDLE_SLEEP_MS = 100;
constexpr int RECORD_WAIT_MS = 80;
// The body goes out in pieces of at most this much, so that each piece taken
// by the socket shows the device is still reading.
constexpr std::uint32_t SEND_PIECE = 256 * 1024;

// How long a send waits for room in the socket before it looks at its stop.
constexpr int SEND_WAIT_MS = 100;

// Sends all len bytes, as many calls as the socket needs: a send may take only
// part, and the device counts on the whole record. false when a send failed.
bool send_all(platform::Socket s, const std::uint8_t* data, std::size_t len) {
  for (std::size_t sent = 0; sent < len;) {
    const ssize_t n = platform::send_some(s, data + sent, len - sent);
    if (n < 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The same in pieces of at most SEND_PIECE, waiting for room in slices so that
// a stop is seen even while a device takes nothing; taken() after each piece.
template <class Taken>
bool send_all_until(platform::Socket s, const std::uint8_t* data, std::size_t len, const std::stop_token& stop,
                    Taken&& taken) {
  for (std::size_t sent = 0; sent < len;) {
    if (stop.stop_requested()) return false;
    if (!platform::wait_writable(s, SEND_WAIT_MS)) continue;
    const ssize_t n = platform::send_now(s, data + sent, std::min<std::size_t>(len - sent, SEND_PIECE));
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    sent += static_cast<std::size_t>(n);
    taken();
  }
  return true;
}

// Whether ip may be connected to. A device's answer or a blank field could
// otherwise send the image to whatever listens here.
bool device_address(const char* ip) {
  return ip != nullptr && device_address_problem(ip) == AddressProblem::none;
}

}  // namespace

struct AppUpgrade::Connection {
  explicit Connection(platform::Socket s) : fd(s) {}
  ~Connection() { platform::close_socket(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The tool gives up on this connection: the receive thread stops reading it,
  // a thread sending or connecting on it fails at once, and the close that
  // follows is a reset. A device that filled the connection would otherwise
  // wait on it for a minute, since a plain close leaves it free to keep sending.
  void abandon() {
    abandoned.store(true);
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::shutdown(fd, SHUT_RDWR);
  }

  const platform::Socket fd;
  StallWatch watch;
  std::atomic<bool> abandoned{false};
};

AppUpgrade::AppUpgrade() {
  thread.start([this](std::stop_token stop) { recv_thread(this, stop); });
}

AppUpgrade::~AppUpgrade() {
  stop();
  reading.reset();
  std::lock_guard lock(conn_mutex);
  waiting.clear();
  conn.reset();
  sock.store(NO_SOCKET);
}

void AppUpgrade::stop() { thread.stop(); }

std::int64_t AppUpgrade::acknowledged_now() const {
  const ConnectionPtr c = current_connection();
  if (!c) return -1;
  const std::optional<std::uint64_t> acknowledged = acknowledged_bytes(c->fd);
  return acknowledged ? static_cast<std::int64_t>(*acknowledged) : -1;
}

int AppUpgrade::set_dialog(UpgradeView* view) {
  // Waits for a view call in progress, so the old view is free once this returns.
  std::lock_guard lock(view_mutex);
  dlg.store(view);
  return 0;
}

template <class Call>
void AppUpgrade::with_view(Call&& call) {
  std::lock_guard lock(view_mutex);
  if (UpgradeView* view = dlg.load()) call(*view);
}

AppUpgrade::ConnectionPtr AppUpgrade::current_connection() const {
  std::lock_guard lock(conn_mutex);
  return conn;
}

platform::ConnectResult AppUpgrade::last_connect_result() const { return last_result.load(); }

int AppUpgrade::connect(const char* ip, std::uint16_t port, std::stop_token stop) {
  disconnect();  // a connection left over from an earlier upgrade

  if (!device_address(ip)) {
    last_errno.store(0);
    last_result.store(platform::ConnectResult::failed);
    if (!stop.stop_requested() && boxes.load()) platform::message_box("AppUpgrade::connect error!\n");
    return -1;
  }
  const platform::Socket s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s == NO_SOCKET) {
    // Most often the process is out of descriptors (EMFILE): keep the reason.
    last_errno.store(errno);
    last_result.store(platform::ConnectResult::no_socket);
    return -1;
  }
  last_errno.store(0);
  auto fresh = std::make_shared<Connection>(s);
  {
    // Visible to disconnect, so closing the dialog need not wait out a silent address.
    std::lock_guard lock(conn_mutex);
    connecting = fresh;
  }
  platform::ConnectResult result = platform::ConnectResult::failed;
  {
    // A stop that came before this point is seen at once (the callback runs
    // right here, or the check below finds it); a later one shuts the attempt
    // down and wakes the wait.
    const std::stop_callback call_off(stop, [&fresh] { ::shutdown(fresh->fd, SHUT_RDWR); });
    // The receive thread only sees the socket once it is connected, so a failed
    // attempt never looks like a connection that ended.
    if (!stop.stop_requested()) {
      result = platform::connect_with_timeout(s, platform::ipv4_address(ip, port), connect_timeout_ms.load());
    }
  }
  bool cancelled;
  {
    // Decided under the lock that disconnect takes: a stop or disconnect either
    // came before (and is seen here) or comes after and finds the connection.
    std::lock_guard lock(conn_mutex);
    cancelled = connecting != fresh || stop.stop_requested();
    connecting.reset();
    if (cancelled) result = platform::ConnectResult::failed;
    last_result.store(result);
    if (result == platform::ConnectResult::ok) {
      fresh->watch.alive();  // the stall clock starts with the connection
      waiting.push_back(fresh);
      conn = fresh;
      sock.store(s);
      return 0;
    }
  }
  // Called off: nobody is waiting for the news.
  if (!cancelled && boxes.load()) platform::message_box("AppUpgrade::connect error!\n");
  return -1;
}

void AppUpgrade::disconnect() {
  ConnectionPtr old, attempt;
  {
    std::lock_guard lock(conn_mutex);
    old = std::move(conn);
    attempt = std::move(connecting);
    sock.store(NO_SOCKET);
  }
  // Shut down rather than close: a thread still reading or sending on it fails at
  // once, and the descriptor is closed when the last of them lets go. A connect
  // still waiting for its answer is abandoned the same way.
  if (old) old->abandon();
  if (attempt) attempt->abandon();
}

int AppUpgrade::send_image(const Image& image, std::stop_token stop) {
  const ConnectionPtr c = current_connection();
  if (!c) return -1;
  const std::uint32_t image_len = image.trailer().image_len();
  // The loader refuses such images; never read past the body whatever happened.
  if (image_len > static_cast<std::uint32_t>(image.body_len())) return -1;

  // Each piece the socket takes shows the device is still reading.
  const auto taken = [&c] { c->watch.alive(); };
  if (!send_all_until(c->fd, image.trailer().bytes, IMAGE_TRAILER_SIZE, stop, taken)) return -1;
  return send_all_until(c->fd, image.body(), image_len, stop, taken) ? 0 : -1;
}

void AppUpgrade::send_reboot_on(const Connection& c) {
  const ImageCmd cmd = ImageCmd::make(CMD_REBOOT, 0);
  send_all(c.fd, cmd.bytes, IMAGE_CMD_SIZE);
}

void AppUpgrade::show_record() {
  const DeviceReport report = decode_record(records.record());
  if (report.kind != DeviceReport::Kind::status) return;
  const UpgradeStatus status = report.status;
  switch (status.phase) {
    case UpgradePhase::sending:
    case UpgradePhase::burning: with_view([&](UpgradeView& v) { v.show_status(status); }); break;
    case UpgradePhase::success: {
      result_seen = true;
      bool reboot = false;
      with_view([&](UpgradeView& v) {
        v.show_status(status);
        reboot = v.reboot_ticked();
      });
      // Answer on the connection that reported the success.
      if (reboot) send_reboot_on(*reading);
      break;
    }
    case UpgradePhase::failure:
      result_seen = true;
      with_view([&](UpgradeView& v) { v.show_status(status); });
      break;
  }
}

bool AppUpgrade::stalled() {
  // Once the result is in, the device's part is done: how long it keeps the
  // connection afterwards is the caller's business.
  const std::int64_t bound = stall_timeout_ms.load();
  if (bound <= 0 || result_seen) return false;
  reading->watch.look_at_acknowledged(reading->fd);
  return reading->watch.quiet_for_longer_than(bound);
}

void AppUpgrade::end_reading(ConnectionEnd how) {
  ConnectionPtr ended = std::move(reading);
  // What the device's side had not taken in yet, before the drop below
  // throws it away: whoever decides whether the device got the whole image
  // asks for it.
  int unacknowledged = 0;
  if (::ioctl(ended->fd, SIOCOUTQ, &unacknowledged) != 0) unacknowledged = 0;
  unacknowledged_at_end_.store(unacknowledged);
  const std::optional<std::uint64_t> acknowledged = acknowledged_bytes(ended->fd);
  acknowledged_at_end_.store(acknowledged ? static_cast<std::int64_t>(*acknowledged) : -1);
  records.reset();
  {
    std::lock_guard lock(conn_mutex);
    if (conn == ended) {
      conn.reset();
      sock.store(NO_SOCKET);
    }
  }
  if (how == ConnectionEnd::stalled) {
    // Told before the drop: a send still under way fails with it, so whoever
    // hears of that failure has heard of the stall first and knows the reason.
    // The descriptor is closed when send_image lets go of it too.
    with_view([](UpgradeView& v) { v.connection_ended(ConnectionEnd::stalled); });
    ended->abandon();
    return;
  }
  ended.reset();
  with_view([how](UpgradeView& v) { v.connection_ended(how); });
}

int AppUpgrade::recv_pass(std::stop_token stop) {
  if (!reading) {
    {
      std::lock_guard lock(conn_mutex);
      if (!waiting.empty()) {
        reading = std::move(waiting.front());
        waiting.pop_front();
      }
    }
    records.reset();
    result_seen = false;
    if (!reading) {
      platform::sleep_for(stop, std::chrono::milliseconds(IDLE_SLEEP_MS));
      return -1;
    }
  }
  // Closed from outside: whatever the device still sends is nobody's business,
  // and reading it would keep the connection, and the device, from ending.
  if (reading->abandoned.load()) {
    end_reading(ConnectionEnd::closed);
    return -1;
  }
  if (!platform::wait_readable(reading->fd, RECORD_WAIT_MS)) {
    if (!stalled()) return 0;
    end_reading(ConnectionEnd::stalled);
    return -1;
  }

  // TCP may split a record anywhere: gather it over as many reads as it takes.
  const ssize_t n = platform::recv_some(reading->fd, records.space(), records.room());
  if (n <= 0) {
    end_reading(n < 0 && errno == ECONNRESET ? ConnectionEnd::reset : ConnectionEnd::closed);
    return -1;
  }
  reading->watch.alive();
  if (records.took(static_cast<std::size_t>(n))) show_record();
  return 0;
}

void AppUpgrade::recv_thread(AppUpgrade* self, std::stop_token stop) {
  while (!stop.stop_requested()) self->recv_pass(stop);
}
