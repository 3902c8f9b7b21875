// send_image of a 256 MiB image to a receiver on loopback, next to a raw socket
// sending the same bytes from memory to the same kind of receiver, in turns, best
// of several rounds: prints both rates and "ratio send_vs_raw_socket <v>".

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "tests/support/image_file.h"
#include "tests/support/loopback_listener.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/load_image.h"

namespace {

// 256 MiB is 268,435,456 bytes, which still fits the 32-bit type.
constexpr std::uint32_t BODY = 256u << 20;
constexpr int ROUNDS = 8;

// Accepts one connection, reads everything until the peer is done or `expect`
// bytes came, and notes when the last byte arrived.
class Receiver {
 public:
  // The socket is listening and port_ is set before the thread starts, so a client may connect as
  // soon as the constructor returns: the backlog holds the connection until accept() takes it.
  explicit Receiver(std::size_t expect) : expect_(expect) {
    listener_ = test_support::listen_on_loopback(1, &port_);
    thread_ = std::thread([this] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      std::vector<std::uint8_t> buffer(1 << 20);
      std::size_t got = 0;
      while (got < expect_) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // Zero means the peer closed and a negative result is an error; either one ends the count
        // early, so received() can be less than expect_.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      done_ = std::chrono::steady_clock::now();
      received_ = got;
      ::close(fd);
    });
  }
  ~Receiver() {
    // After finish() the thread is no longer joinable, and joining it again would throw.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }
  // Waits for the last byte; returns when it arrived.
  std::chrono::steady_clock::time_point finish() {
    // The thread writes done_ and received_ without a lock. Joining it makes both readable here,
    // so received() belongs after finish(), and finish() can be called once only.
    thread_.join();
    return done_;
  }
  std::size_t received() const { return received_; }

 private:
  std::size_t expect_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::chrono::steady_clock::time_point done_;
  std::size_t received_ = 0;
};

std::string write_image(const std::vector<std::uint8_t>& body) {
  // mkstemp() writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/ketra-bench-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return "";
  ::close(fd);
  return test_support::write_image(path, body);
}

double seconds_since(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main() {
  AppUpgrade upgrade;
  Image image;
  {
    std::vector<std::uint8_t> body(BODY);
    // Multiplying by 131 alone would repeat every 256 bytes; the shifted term adds one for each
    // further 8 KiB. Byte 1 is 131, byte 2 is 262 cut to 6, and byte 8192 is 1 where byte 0 is 0.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 131 + (i >> 13));
    const std::string path = write_image(body);
    const int loaded = load_image(path.c_str(), image);
    ::unlink(path.c_str());
    if (loaded != 0) {
      std::fprintf(stderr, "cannot load the benchmark image\n");
      return 1;
    }
  }
  // The trailer travels as well as the body, so a receiver expecting BODY alone would stop before
  // the last bytes.
  const std::size_t total = IMAGE_TRAILER_SIZE + BODY;

  double best_tool = 1e9, best_raw = 1e9;
  for (int round = 0; round < ROUNDS; ++round) {
    {
      Receiver receiver(total);
      if (upgrade.connect("127.0.0.1", receiver.port()) != 0) return 1;
      // The clock starts once the connection is up, so connecting is not part of the rate.
      const auto start = std::chrono::steady_clock::now();
      if (upgrade.send_image(image) != 0) return 1;
      // A send can return while bytes still wait in socket buffers, so the time runs to the
      // receiver's last byte.
      const auto end = receiver.finish();
      if (receiver.received() != total) return 1;
      best_tool = std::min(best_tool, seconds_since(start, end));
    }
    {
      Receiver receiver(total);
      const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in addr = platform::ipv4_address("127.0.0.1", receiver.port());
      if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return 1;
      const auto start = std::chrono::steady_clock::now();
      ::send(s, image.trailer().bytes, IMAGE_TRAILER_SIZE, MSG_NOSIGNAL);
      for (std::size_t sent = 0; sent < BODY;) {
        // A stream socket may take only part of what it is offered, so the loop goes on from the
        // bytes already taken.
        const ssize_t n = ::send(s, image.body() + sent, BODY - sent, MSG_NOSIGNAL);
        if (n <= 0) return 1;
        sent += static_cast<std::size_t>(n);
      }
      const auto end = receiver.finish();
      ::close(s);
      best_raw = std::min(best_raw, seconds_since(start, end));
    }
  }
  upgrade.disconnect();
  std::printf("send_image  %6.2f GB/s\n", total / best_tool / 1e9);
  std::printf("raw socket  %6.2f GB/s\n", total / best_raw / 1e9);
  // Times are the inverse of rates, so raw time over tool time is tool rate over raw rate: 0.100 s
  // raw against 0.125 s gives 0.800.
  std::printf("ratio send_vs_raw_socket %.3f\n", best_raw / best_tool);
  return 0;
}
