#include "tests/ui/ui_test_support.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <optional>
#include <vector>

#include "platform/message_box.h"
#include "tests/support/child_process.h"
#include "tests/support/image_file.h"
#include "upgrade/crc32.h"

namespace ui_test {

MessageBoxCapture::MessageBoxCapture() {
  platform::set_message_box_handler([this](const std::string& text) {
    std::lock_guard lock(mutex_);
    texts_.push_back(text);
  });
}

MessageBoxCapture::~MessageBoxCapture() { platform::set_message_box_handler({}); }

std::vector<std::string> MessageBoxCapture::texts() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

bool write_image(const QString& path, std::uint32_t body_len, bool crc_ok) {
  std::vector<std::uint8_t> body(body_len);
  for (std::uint32_t i = 0; i < body_len; ++i) body[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::uint32_t crc = Crc32Update(0, body.data(), static_cast<std::int32_t>(body_len));
  if (!crc_ok) crc ^= 0x1;
  return test_support::write_file(path.toStdString(), test_support::image_bytes(body, body_len, crc));
}

namespace {

std::vector<std::string> sim_options(const QString& address, const QStringList& options) {
  std::vector<std::string> all{"--bind", address.toStdString(), "--port", "9800", "--no-discovery"};
  for (const QString& o : options) all.push_back(o.toStdString());
  return all;
}

}  // namespace

SimDevice::SimDevice(const QString& address, const QStringList& options)
    : process_(sim_options(address, options)) {}

bool SimDevice::wait_for_log(const QString& text, int timeout_ms) const {
  return process_.wait_for_log(text.toStdString(), std::chrono::milliseconds(timeout_ms));
}

int run_self(const std::vector<std::string>& args, std::string* error_output) {
  std::vector<std::string> all{QCoreApplication::applicationFilePath().toStdString()};
  all.insert(all.end(), args.begin(), args.end());
  test_support::ChildProcess self(std::move(all));
  if (!self.started()) return -1;
  // Bounded so that a copy that hangs fails the test instead of stalling it.
  const std::optional<int> code = self.wait(std::chrono::minutes(2));
  if (error_output) *error_output = self.err();
  return code && self.exited_normally() ? *code : -1;
}

UdpPeer::UdpPeer(const char* address) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr(address);
  a.sin_port = 0;
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

UdpPeer::~UdpPeer() {
  if (fd_ >= 0) ::close(fd_);
}

std::string UdpPeer::receive(int timeout_ms, sockaddr_in* from) const {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return {};
  char buf[4096];
  sockaddr_in sender{};
  socklen_t len = sizeof sender;
  const ssize_t n =
      ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&sender), &len);
  if (n < 0) return {};
  if (from) *from = sender;
  return std::string(buf, static_cast<std::size_t>(n));
}

void UdpPeer::send_to(const sockaddr_in& to, const std::string& datagram) const {
  ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
}

std::uint16_t free_udp_port() {
  UdpPeer probe("127.0.0.1");
  return probe.port();
}

}  // namespace ui_test
