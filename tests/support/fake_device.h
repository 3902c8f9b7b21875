#pragma once
// A device played by the test itself, for the cases where the exact bytes or the
// exact moment of a fault matter: it accepts one connection at a time and runs a
// script on it in a thread of its own, then closes it. Its records are built
// with the tool's own ImageCmd, so both sides agree on the layout by
// construction and the tests speak of types and values, not bytes.
//
//   FakeDevice device;                               // 127.0.0.1, any port
//   device.serve([](int fd) {
//     FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE + 100);
//     FakeDevice::send_record(fd, STATUS_RESULT, 1);
//   });
//   upgrade.connect("127.0.0.1", device.port());

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "upgrade/image_cmd.h"

namespace test_support {

class FakeDevice {
 public:
  using Script = std::function<void(int fd)>;

  // Listens on address:port; port 0 lets the system pick.
  explicit FakeDevice(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  // Waits for a script still running; one still waiting for its connection
  // gives up at once.
  ~FakeDevice();
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  bool listening() const { return listener_ >= 0; }
  // Makes the receive buffers of the connections still to come this small,
  // so that the kernel can take in, and acknowledge, little more than the
  // script reads.
  void set_receive_buffer(int bytes);
  std::uint16_t port() const { return port_; }

  // Accepts the next connection (within 10 s) and runs script on it. A script
  // whose reads wait more than 10 s fails them, so a broken tool fails the test
  // instead of hanging it.
  void serve(Script script);
  // Runs script on every connection, one after the other, until destruction.
  void serve_every(Script script);
  // Waits until the script has run and the connection is closed.
  void wait_done();

  // Reads n bytes, or fewer when the tool closes first.
  static std::vector<std::uint8_t> read_exactly(int fd, std::size_t n);
  static std::vector<std::uint8_t> read_to_end(int fd);
  // A record as the device sends it; its 128 further bytes are not zeros, since
  // the tool has no business reading them.
  static std::vector<std::uint8_t> record(std::int32_t type, std::int32_t value);
  // The first len bytes (all by default); false when the tool is gone.
  static bool send_bytes(int fd, const std::vector<std::uint8_t>& bytes, std::size_t len = SIZE_MAX);
  static bool send_record(int fd, std::int32_t type, std::int32_t value) {
    return send_bytes(fd, record(type, value));
  }

 private:
  // Accepts one connection within wait_ms (-1: until the destructor) and
  // runs script on it; false when none came.
  bool serve_one(const Script& script, int wait_ms);

  std::uint16_t port_ = 0;  // set while listener_ is made: declared first
  int listener_ = -1;
  std::thread worker_;
};

}  // namespace test_support
