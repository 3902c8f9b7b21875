/*
 * Plays the device's side of a connection: a worker thread accepts on the listening socket and
 * hands each connection to the test's script, then closes it. There is one worker at a time, and a
 * new serve call first joins the one before. The static helpers are for use inside scripts, to
 * read and send whole blocks over partial transfers.
 */
#include "tests/support/fake_device.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/loopback_listener.h"

namespace test_support {

FakeDevice::FakeDevice(const std::string& address, std::uint16_t port)
    : listener_(listen_on(address.c_str(), port, 4, &port_)) {}

FakeDevice::~FakeDevice() {
  // Wakes a script still waiting for a connection that will never come.
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  // Joined before the close, so the worker cannot use a descriptor number that has since been
  // given to something else.
  wait_done();
  if (listener_ >= 0) ::close(listener_);
}

void FakeDevice::serve(Script script) {
  // Assigning to a thread that is still joinable would terminate the program.
  wait_done();
  worker_ = std::thread([this, script = std::move(script)] { serve_one(script, 10000); });
}

bool FakeDevice::serve_one(const Script& script, int wait_ms) {
  pollfd p{listener_, POLLIN, 0};
  if (::poll(&p, 1, wait_ms) != 1) return false;
  // After the shutdown in the destructor, accept fails.
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  // Bounds each recv in the script to 10 seconds, so a silent peer cannot hang the join.
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  script(fd);
  ::close(fd);
  return true;
}

// Accepted sockets inherit the listener's buffer size, so call this before the peer connects.
void FakeDevice::set_receive_buffer(int bytes) {
  ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void FakeDevice::serve_every(Script script) {
  wait_done();
  worker_ = std::thread([this, script = std::move(script)] {
    // With -1 the poll has no time limit; the loop ends when poll or accept fails, as after the
    // destructor's shutdown.
    while (serve_one(script, -1)) {
    }
  });
}

void FakeDevice::wait_done() {
  if (worker_.joinable()) worker_.join();
}

std::vector<std::uint8_t> FakeDevice::read_exactly(int fd, std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, bytes.data() + got, n - got, 0);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  // Shorter than n when the peer closed, failed or timed out, so callers check the size.
  bytes.resize(got);
  return bytes;
}

std::vector<std::uint8_t> FakeDevice::read_to_end(int fd) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[4096];
  ssize_t r;
  while ((r = ::recv(fd, buffer, sizeof buffer, 0)) > 0) bytes.insert(bytes.end(), buffer, buffer + r);
  return bytes;
}

std::vector<std::uint8_t> FakeDevice::record(std::int32_t type, std::int32_t value) {
  const ImageCmd cmd = ImageCmd::make(type, value);
  std::vector<std::uint8_t> bytes(cmd.bytes, cmd.bytes + IMAGE_CMD_SIZE);
  // Fills what follows the four value bytes with non-zero bytes, so a reader that wrongly depends
  // on them shows up.
  std::fill(bytes.begin() + ImageCmd::VALUE_OFFSET + 4, bytes.end(), 0xEE);
  return bytes;
}

bool FakeDevice::send_bytes(int fd, const std::vector<std::uint8_t>& bytes, std::size_t len) {
  // A len below the size sends a cut record; a larger one is capped.
  len = std::min(len, bytes.size());
  for (std::size_t sent = 0; sent < len;) {
    const ssize_t r = ::send(fd, bytes.data() + sent, len - sent, MSG_NOSIGNAL);
    if (r <= 0) return false;
    sent += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace test_support
