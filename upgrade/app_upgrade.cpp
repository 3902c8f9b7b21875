#include "upgrade/app_upgrade.h"

#include <sys/socket.h>

#include <chrono>

#include "platform/message_box.h"

using platform::NO_SOCKET;

namespace {

std::int32_t word_at(const ImageCmd& cmd, std::size_t offset) {
  const std::uint8_t* p = cmd.bytes + offset;
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                   std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

constexpr int IDLE_SLEEP_MS = 100;
constexpr int RECORD_WAIT_MS = 80;

}  // namespace

struct AppUpgrade::Connection {
  explicit Connection(platform::Socket s) : fd(s) {}
  ~Connection() { platform::close_socket(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  const platform::Socket fd;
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

int AppUpgrade::connect(const char* ip, std::uint16_t port) {
  disconnect();  // a connection left over from an earlier upgrade

  const platform::Socket s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s == NO_SOCKET) {
    last_result.store(platform::ConnectResult::failed);
    return -1;
  }
  auto fresh = std::make_shared<Connection>(s);
  {
    // Visible to disconnect, so closing the dialog need not wait out a silent address.
    std::lock_guard lock(conn_mutex);
    connecting = fresh;
  }
  // The receive thread only sees the socket once it is connected, so a failed
  // attempt never looks like a connection that ended.
  auto result =
      platform::connect_with_timeout(s, platform::ipv4_address(ip, port), connect_timeout_ms.load());
  bool cancelled;
  {
    std::lock_guard lock(conn_mutex);
    cancelled = connecting != fresh;
    connecting.reset();
  }
  if (cancelled) result = platform::ConnectResult::failed;
  last_result.store(result);
  if (result != platform::ConnectResult::ok) {
    // Called off by disconnect: nobody is waiting for the news.
    if (!cancelled) platform::message_box("AppUpgrade::connect error!\n");
    return -1;
  }
  std::lock_guard lock(conn_mutex);
  waiting.push_back(fresh);
  conn = std::move(fresh);
  sock.store(s);
  return 0;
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
  if (old) ::shutdown(old->fd, SHUT_RDWR);
  if (attempt) ::shutdown(attempt->fd, SHUT_RDWR);
}

int AppUpgrade::send_image() {
  const ConnectionPtr c = current_connection();
  if (!c) return -1;
  const std::uint32_t image_len = trailer.image_len();
  // load_image refuses such images; never read past the body whatever happened.
  if (image_len > static_cast<std::uint32_t>(body_len)) return -1;

  if (platform::send_some(c->fd, trailer.bytes, IMAGE_TRAILER_SIZE) < 0) return -1;
  std::uint32_t sent = 0;
  while (sent < image_len) {
    const ssize_t n = platform::send_some(c->fd, body.get() + sent, image_len - sent);
    if (n < 0) return -1;
    sent += static_cast<std::uint32_t>(n);
  }
  return 0;
}

void AppUpgrade::send_reboot_on(const Connection& c) {
  ImageCmd cmd{};
  cmd.bytes[0] = static_cast<std::uint8_t>(CMD_REBOOT);
  platform::send_some(c.fd, cmd.bytes, IMAGE_CMD_SIZE);
}

void AppUpgrade::send_reboot() {
  if (const ConnectionPtr c = current_connection()) send_reboot_on(*c);
}

void AppUpgrade::show_record() {
  const std::int32_t type = word_at(image_cmd, 0);
  const std::int32_t value = word_at(image_cmd, 4);
  switch (type) {
    case STATUS_SENDING:
    case STATUS_BURNING: {
      const UpgradeStatus status{
          type == STATUS_SENDING ? UpgradePhase::sending : UpgradePhase::burning, value};
      with_view([&](UpgradeView& v) { v.show_status(status); });
      break;
    }
    case STATUS_RESULT:
      if (value != 0) {
        bool reboot = false;
        with_view([&](UpgradeView& v) {
          v.show_status({UpgradePhase::success, 0});
          reboot = v.reboot_ticked();
        });
        // Answer on the connection that reported the success.
        if (reboot) send_reboot_on(*reading);
      } else {
        with_view([](UpgradeView& v) { v.show_status({UpgradePhase::failure, 0}); });
      }
      break;
    default:
      break;  // not ours to understand
  }
}

void AppUpgrade::end_reading() {
  ConnectionPtr ended = std::move(reading);
  image_cmd_fill = 0;
  {
    std::lock_guard lock(conn_mutex);
    if (conn == ended) {
      conn.reset();
      sock.store(NO_SOCKET);
    }
  }
  ended.reset();  // closes it, unless send_image is still failing on it
  with_view([](UpgradeView& v) { v.connection_ended(ConnectionEnd::closed); });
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
    image_cmd_fill = 0;
    if (!reading) {
      platform::sleep_for(stop, std::chrono::milliseconds(IDLE_SLEEP_MS));
      return -1;
    }
  }
  if (!platform::wait_readable(reading->fd, RECORD_WAIT_MS)) return 0;

  // TCP may split a record anywhere: gather it over as many reads as it takes.
  const ssize_t n = platform::recv_some(reading->fd, image_cmd.bytes + image_cmd_fill,
                                        IMAGE_CMD_SIZE - image_cmd_fill);
  if (n <= 0) {
    end_reading();
    return -1;
  }
  image_cmd_fill += static_cast<std::size_t>(n);
  if (image_cmd_fill == IMAGE_CMD_SIZE) {
    image_cmd_fill = 0;
    show_record();
  }
  return 0;
}

int AppUpgrade::recv_status() { return recv_pass(std::stop_token{}); }

void AppUpgrade::recv_thread(AppUpgrade* self, std::stop_token stop) {
  while (!stop.stop_requested()) self->recv_pass(stop);
}
