#pragma once
// A device played by the test itself on loopback, for the cases where the exact
// bytes or the exact moment of a fault matter: it accepts one connection and runs
// a script on it in a thread of its own, then closes it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"
#include "upgrade/image_cmd.h"

class FakeDevice {
 public:
  using Script = std::function<void(int fd)>;

  FakeDevice() : listener_(test_support::listen_on_loopback(4, &port_)) {}
  ~FakeDevice() {
    wait_done();
    ::close(listener_);
  }

  std::uint16_t port() const { return port_; }

  void serve(Script script) {
    wait_done();
    worker_ = std::thread([this, script = std::move(script)] {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 10000) != 1) return;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      timeval limit{10, 0};  // a broken tool fails the test instead of hanging it
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      script(fd);
      ::close(fd);
    });
  }

  void wait_done() {
    if (worker_.joinable()) worker_.join();
  }

  // Reads n bytes, or fewer when the tool closes first.
  static std::vector<std::uint8_t> read_exactly(int fd, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::recv(fd, bytes.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    bytes.resize(got);
    return bytes;
  }

  static std::vector<std::uint8_t> read_to_end(int fd) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    ssize_t r;
    while ((r = ::recv(fd, buffer, sizeof buffer, 0)) > 0) bytes.insert(bytes.end(), buffer, buffer + r);
    return bytes;
  }

  static std::vector<std::uint8_t> record(std::int32_t type, std::int32_t value) {
    std::vector<std::uint8_t> bytes(IMAGE_CMD_SIZE, 0xEE);  // the tail is not the tool's business
    for (int i = 0; i < 4; ++i) {
      bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(type) >> (8 * i));
      bytes[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
    return bytes;
  }

  static void send_bytes(int fd, const std::vector<std::uint8_t>& bytes, std::size_t len = SIZE_MAX) {
    len = std::min(len, bytes.size());
    for (std::size_t sent = 0; sent < len;) {
      const ssize_t r = ::send(fd, bytes.data() + sent, len - sent, MSG_NOSIGNAL);
      if (r <= 0) return;
      sent += static_cast<std::size_t>(r);
    }
  }

 private:
  std::uint16_t port_ = 0;  // set while listener_ is made: declared first
  int listener_ = -1;
  std::thread worker_;
};
