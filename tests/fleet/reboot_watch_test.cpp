// Which answers prove that a rebooted device came back: devices played on
// loopback addresses by UDP sockets that answer the watch's probes, or not,
// as each case says.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "fleet/reboot_watch.h"
#include "tests/support/test_network.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Played {
  const char* name;
  // When it starts answering, after the reboot command; negative: never.
  std::chrono::milliseconds answers_from;
  bool hung_up;             // closed its upgrade connection after the command
  const char* answers_as;   // the ip item in its answers; null: its own address
  bool back;
  double earliest_s, latest_s;  // when back
  std::string ip = {};      // its own address, given out to the test
};

int bound_socket(const std::string& ip, std::uint16_t port, std::uint16_t* got) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
  socklen_t len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(s);
    return -1;
  }
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  *got = ntohs(addr.sin_port);
  return s;
}

std::string answer(const std::string& ip) {
  return std::string("<event><active>search</active><type>ack</type><id>d</id><ip>") + ip +
         "</ip><mac>m</mac></event>";
}

// The dialog's way: its own search holds the port, sends the probes and hands
// over the sender of every answer it takes.
class SharedPort final : public fleet::SharedSearchPort {
 public:
  SharedPort() {
    std::uint16_t port = 0;
    sock_ = bound_socket("127.0.0.1", 0, &port);
  }
  ~SharedPort() {
    stop();
    ::close(sock_);
  }
  void listen_for(fleet::RebootWatch& watch) {
    reader_ = std::thread([this, &watch] {
      char buf[2048];
      while (!over_) {
        pollfd p{sock_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(sock_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0) watch.heard_from(from.sin_addr.s_addr);
      }
    });
  }
  void stop() {
    over_ = true;
    if (reader_.joinable()) reader_.join();
  }
  void send_probe(const sockaddr_in& to) override {
    ++probes;
    const std::string text = "<event><active>search</active><type>req</type></event>";
    ::sendto(sock_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  std::atomic<int> probes{0};

 private:
  int sock_ = -1;
  std::atomic<bool> over_{false};
  std::thread reader_;
};

class RebootWatchOn : public ::testing::TestWithParam<bool> {};

TEST_P(RebootWatchOn, OnlyAnAnswerAfterTheDeviceWentAwayCounts) {
  const bool shared_port = GetParam();
  std::vector<Played> devices = {
      {"answers throughout and keeps its connection: never went", 0ms, false, nullptr, false, 0, 0},
      {"answers throughout but hung up", 0ms, true, nullptr, true, 0, 0.8},
      {"missed probes, then answers", 900ms, false, nullptr, true, 0.9, 1.8},
      {"never answers", -1ms, true, nullptr, false, 0, 0},
      {"answers naming another address", 0ms, true, "10.9.9.9", true, 0, 0.8},
  };
  const std::vector<test_support::TestAddress> addresses = test_support::test_addresses(devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) devices[i].ip = addresses[i].ip();
  std::vector<int> socks;
  std::uint16_t port = 0;
  for (const Played& d : devices) {
    const int s = bound_socket(d.ip, port, &port);
    ASSERT_GE(s, 0) << d.ip;
    socks.push_back(s);
  }

  fleet::RebootWatch::Settings settings;
  // A probe a third of a second: a busy machine may hold up the played
  // devices' thread for a tenth, and an answer that late must not look like a
  // device gone away.
  settings.within = 3s;
  settings.probe_period = 300ms;
  settings.port = 0;
  settings.device_port = port;
  SharedPort shared;
  fleet::RebootWatch watch(settings, [](std::size_t, const fleet::DeviceOutcome::Return&) {},
                           shared_port ? &shared : nullptr);
  ASSERT_EQ(watch.start(), 0);
  if (shared_port) shared.listen_for(watch);

  const Clock::time_point rebooted = Clock::now();
  std::atomic<bool> over{false};
  std::thread played([&] {
    char buf[2048];
    while (!over) {
      std::vector<pollfd> fds;
      for (int s : socks) fds.push_back({s, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        if (::recvfrom(socks[i], buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) <= 0) continue;
        const Played& d = devices[i];
        if (d.answers_from < 0ms || Clock::now() - rebooted < d.answers_from) continue;
        const std::string text = answer(d.answers_as ? d.answers_as : d.ip);
        ::sendto(socks[i], text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    }
  });
  for (std::size_t row = 0; row < devices.size(); ++row) {
    watch.watch(row, devices[row].ip, fleet::RebootSent{rebooted, devices[row].hung_up});
  }
  const bool settled = test_support::wait_until([&] { return watch.settled(); }, 10s);
  over = true;
  played.join();
  shared.stop();
  if (shared_port) {
    EXPECT_GT(shared.probes.load(), 0);
  }
  for (int s : socks) ::close(s);
  ASSERT_TRUE(settled);

  const auto results = watch.results();
  for (std::size_t row = 0; row < devices.size(); ++row) {
    const Played& d = devices[row];
    SCOPED_TRACE(d.name);
    ASSERT_EQ(results.count(row), 1u);
    EXPECT_EQ(results.at(row).back, d.back);
    if (d.back) {
      EXPECT_GE(results.at(row).after_s, d.earliest_s);
      EXPECT_LE(results.at(row).after_s, d.latest_s);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OwnOrSharedPort, RebootWatchOn, ::testing::Bool());

TEST(RebootWatch, TellsWhyWhenThePortIsHeld) {
  std::uint16_t port = 0;
  const int holder = bound_socket("0.0.0.0", 0, &port);
  ASSERT_GE(holder, 0);
  fleet::RebootWatch::Settings settings;
  settings.port = port;
  fleet::RebootWatch watch(settings, [](std::size_t, const fleet::DeviceOutcome::Return&) {});
  const int error = watch.start();
  ::close(holder);
  EXPECT_EQ(error, EADDRINUSE);
}

}  // namespace
