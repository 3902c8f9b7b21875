// `ketra upgrade` against simulated devices on loopback addresses, run as the
// real binary: outcomes per device, the summary, overlap and its bound, retries,
// the reboot command, and Ctrl-C.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/cli/ketra_fixture.h"
#include "tests/support/fake_device.h"
#include "tests/support/test_network.h"
#include "tests/support/wait.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/crc32.h"

using namespace std::chrono_literals;
using cli_test::LoopbackSim;
using test_support::TestAddress;

namespace {

constexpr std::size_t BODY_LEN = 200000;

class KetraUpgrade : public ::testing::Test {
 protected:
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(BODY_LEN));
};

// verdict: as the result says unless given ("stopped", "not_started").
nlohmann::json entry(const std::string& ip, const char* result, const char* reason, const std::string& detail,
                     int attempts = 1, const char* verdict = nullptr) {
  if (!verdict) {
    verdict = std::string(result) == "success" ? "succeeded" : std::string(result) == "unknown" ? "unknown" : "failed";
  }
  return {{"ip", ip},         {"id", nullptr},    {"result", result},  {"reason", reason},
          {"detail", detail}, {"attempts", attempts}, {"verdict", verdict}};
}

// A device that takes the whole image, says it is burning, and hangs up.
class HangUpWhileBurning : public test_support::FakeDevice {
 public:
  explicit HangUpWhileBurning(const std::string& ip) : FakeDevice(ip, UPGRADE_PORT) {
    serve([](int fd) {
      read_exactly(fd, IMAGE_TRAILER_SIZE + BODY_LEN);
      send_record(fd, STATUS_BURNING, 50);
    });
  }
};

TEST_F(KetraUpgrade, EveryKindOfEndingIsSummarisedAndOnlySuccessGetsTheReboot) {
  const TestAddress good_ip, failing_ip, nobody_ip, silent_ip, hangs_up_ip, burning_ip;
  LoopbackSim good(good_ip, {"--burn-ms", "100"});
  LoopbackSim failing(failing_ip, {"--burn-ms", "100", "--fail-burn"});
  // nobody_ip: nothing listens there.
  LoopbackSim silent(silent_ip, {"--silent"});
  LoopbackSim hangs_up(hangs_up_ip, {"--close-after", "1000"});
  HangUpWhileBurning burning(burning_ip);
  ASSERT_TRUE(good.ready() && failing.ready() && silent.ready() && hangs_up.ready()) << good.log();
  ASSERT_TRUE(burning.listening());

  const cli_test::KetraRun run = cli_test::run_ketra(
      {"upgrade", image, "--ip", good_ip, "--ip", failing_ip, "--ip", nobody_ip, "--ip", silent_ip,
       "--ip", hangs_up_ip, "--ip", burning_ip, "--reboot", "--json", "--stall-timeout", "1"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const nlohmann::json expected = {
      entry(good_ip, "success", "none", "reboot sent"),
      entry(failing_ip, "failure", "reported_failure", "the device reported failure"),
      entry(nobody_ip, "error", "connect_refused", "connect refused"),
      // It took the whole image and said nothing more: it may be writing it.
      entry(silent_ip, "unknown", "silent_after_image", "device silent for 1 s after the whole image was sent"),
      entry(hangs_up_ip, "error", "lost_while_sending", "connection lost while Sending"),
      entry(burning_ip, "unknown", "lost_after_image", "connection lost while Burning"),
  };
  EXPECT_EQ(nlohmann::json::parse(run.out, nullptr, false), expected) << run.out << run.err;

  EXPECT_TRUE(good.wait_for_log("reboot: command received")) << good.log();
  ASSERT_TRUE(failing.wait_for_log("closed")) << failing.log();
  EXPECT_EQ(failing.log().find("reboot"), std::string::npos) << failing.log();
}

TEST_F(KetraUpgrade, DevicesThatKeepTheConnectionAfterSuccessAreDoneWithoutReboot) {
  const TestAddress first_ip, second_ip;
  // They would wait ten minutes for a reboot command before hanging up.
  LoopbackSim first(first_ip, {"--burn-ms", "50", "--reboot-wait-ms", "600000"});
  LoopbackSim second(second_ip, {"--burn-ms", "50", "--reboot-wait-ms", "600000"});
  ASSERT_TRUE(first.ready() && second.ready());

  const cli_test::KetraRun run = cli_test::run_ketra({"upgrade", image, "--ip", first_ip, "--ip", second_ip});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // Not a terminal: a line per device as it ends (in either order), the
  // overall line, then the summary; no phases, no escape sequences.
  const std::size_t summary_at = run.out.find("Summary:\n");
  ASSERT_NE(summary_at, std::string::npos) << run.out;
  const std::string progress = run.out.substr(0, summary_at);
  const std::string one = first_ip.ip() + ": Success\n", two = second_ip.ip() + ": Success\n";
  EXPECT_TRUE(progress.rfind(one + two, 0) == 0 || progress.rfind(two + one, 0) == 0) << progress;
  EXPECT_EQ(progress.find("2 of 2 done, 0 failed, 0:0"), one.size() + two.size()) << progress;
  EXPECT_EQ(std::count(progress.begin(), progress.end(), '\n'), 3) << progress;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  const std::string summary = run.out.substr(summary_at);
  EXPECT_EQ(summary, "Summary:\n" + first_ip.ip() + "  Success\n" + second_ip.ip() + "  Success\n2 succeeded, 0 failed\n");
  for (LoopbackSim* sim : {&first, &second}) {
    EXPECT_TRUE(sim->wait_for_log("body received " + std::to_string(BODY_LEN) + " bytes crc ok")) << sim->log();
    EXPECT_EQ(sim->log().find("reboot"), std::string::npos) << sim->log();
  }
}

TEST_F(KetraUpgrade, DevicesAreUpgradedAtTheSameTime) {
  const TestAddress silent_ip, good_ip;
  // The first device never answers and is given ten minutes; had the devices
  // been taken in turn, the second could not finish before the first ends.
  LoopbackSim silent(silent_ip, {"--silent"});
  LoopbackSim good(good_ip, {"--burn-ms", "50"});
  ASSERT_TRUE(silent.ready() && good.ready());

  test_support::ChildProcess ketra({cli_test::ketra_path(), "upgrade", image, "--ip", silent_ip, "--ip", good_ip,
                                "--json", "--stall-timeout", "600"});
  ASSERT_TRUE(good.wait_for_log("sent STATUS_RESULT 1", 60s)) << good.log() << ketra.err();
  ASSERT_TRUE(ketra.running());
  ASSERT_TRUE(silent.wait_for_log("body received")) << silent.log();

  silent.stop();  // its connection drops
  const std::optional<int> code = ketra.wait(60s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  // It had taken the whole image when it went: the result is unknown.
  const nlohmann::json expected = {
      entry(silent_ip, "unknown", "lost_after_image", "connection lost after the whole image was sent"),
      entry(good_ip, "success", "none", ""),
  };
  EXPECT_EQ(nlohmann::json::parse(ketra.out(), nullptr, false), expected) << ketra.out() << ketra.err();
}

TEST_F(KetraUpgrade, AResultBeforeTheWholeImageEndsTheDevice) {
  const TestAddress device_ip;
  // The device turns the image down after its trailer and takes no more of it,
  // but keeps the connection; more than the sockets buffer is still to go.
  const std::string big = test_support::write_image(dir.path("big.img"), test_support::pattern(16u << 20));
  std::atomic<bool> released{false};
  test_support::FakeDevice device(device_ip, UPGRADE_PORT);
  ASSERT_TRUE(device.listening());
  device.serve([&](int fd) {
    test_support::FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE);
    test_support::FakeDevice::send_record(fd, STATUS_RESULT, 0);
    test_support::wait_until([&] { return released.load(); }, 60s);
  });

  const cli_test::KetraRun run = cli_test::run_ketra({"upgrade", big, "--ip", device_ip, "--json"}, 30s);
  released = true;
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out, nullptr, false),
            nlohmann::json::array({entry(device_ip, "failure", "reported_failure", "the device reported failure")}))
      << run.out << run.err;
}

// Devices that count how many of them are in the middle of an upgrade at once.
class CountedDevices {
 public:
  explicit CountedDevices(const std::vector<std::string>& ips) {
    for (const std::string& ip : ips) {
      devices_.push_back(std::make_unique<test_support::FakeDevice>(ip, UPGRADE_PORT));
      devices_.back()->serve([this](int fd) {
        const int now = ++busy_;
        int most = most_.load();
        while (now > most && !most_.compare_exchange_weak(most, now)) {
        }
        test_support::FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE + BODY_LEN);
        std::this_thread::sleep_for(150ms);  // long enough for a third to start, were it allowed
        // Done before the result goes out: only then may ketra take the next.
        --busy_;
        test_support::FakeDevice::send_record(fd, STATUS_RESULT, 1);
      });
    }
  }
  bool listening() const {
    return std::all_of(devices_.begin(), devices_.end(), [](const auto& d) { return d->listening(); });
  }
  int most_at_once() const { return most_.load(); }

 private:
  std::atomic<int> busy_{0};
  std::atomic<int> most_{0};
  std::vector<std::unique_ptr<test_support::FakeDevice>> devices_;
};

TEST_F(KetraUpgrade, JobsBoundsTheDevicesInProgress) {
  const std::vector<TestAddress> addresses = test_support::test_addresses(6);
  std::vector<std::string> ips;
  std::vector<std::string> args{"upgrade", image, "--jobs", "2"};
  for (const TestAddress& ip : addresses) {
    ips.push_back(ip);
    args.insert(args.end(), {"--ip", ip});
  }
  CountedDevices devices(ips);
  ASSERT_TRUE(devices.listening());
  const cli_test::KetraRun run = cli_test::run_ketra(args);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(devices.most_at_once(), 2);
  EXPECT_NE(run.out.find("6 succeeded, 0 failed\n"), std::string::npos) << run.out;
}

TEST_F(KetraUpgrade, OnlyADeviceThatNeverGotTheWholeImageIsTriedAgain) {
  const TestAddress flaky_ip, failing_ip, burning_ip;
  // Hangs up in the middle of the first attempt, takes the second.
  test_support::FakeDevice flaky(flaky_ip, UPGRADE_PORT);
  ASSERT_TRUE(flaky.listening());
  flaky.set_receive_buffer(4096);  // so that its side never takes in the whole image unread
  flaky.serve([](int fd) { test_support::FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE + 1000); });
  std::thread second([&] {
    flaky.serve([](int fd) {
      test_support::FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE + BODY_LEN);
      test_support::FakeDevice::send_record(fd, STATUS_RESULT, 1);
    });
  });
  LoopbackSim failing(failing_ip, {"--burn-ms", "50", "--fail-burn"});
  // Takes the whole image, says it is burning, and hangs up: it may be
  // writing, so it must never get the image again.
  LoopbackSim burning(burning_ip, {"--hang-up-burning"});
  ASSERT_TRUE(failing.ready() && burning.ready());

  const cli_test::KetraRun run = cli_test::run_ketra({"upgrade", image, "--ip", flaky_ip, "--ip", failing_ip,
                                                      "--ip", burning_ip, "--retries", "2", "--json"});
  second.join();
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const nlohmann::json expected = {
      entry(flaky_ip, "success", "none", "", 2),
      entry(failing_ip, "failure", "reported_failure", "the device reported failure", 1),
      entry(burning_ip, "unknown", "lost_after_image", "connection lost while Burning", 1),
  };
  EXPECT_EQ(nlohmann::json::parse(run.out, nullptr, false), expected) << run.out << run.err;
  // The retry has a line of its own when it happens, and the device's line says it took two.
  EXPECT_NE(run.err.find(flaky_ip.ip() + ": Error: connection lost while Sending; trying again (attempt 2 of 3)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(flaky_ip.ip() + ": Success (2 attempts)\n"), std::string::npos) << run.err;
  for (LoopbackSim* once : {&failing, &burning}) {
    const std::string log = once->log();
    EXPECT_EQ(log.find("received trailer", log.find("received trailer") + 1), std::string::npos) << log;
  }
  EXPECT_NE(run.err.find("result unknown: the device took the whole image"), std::string::npos) << run.err;
}

// The established TCP connections of this namespace (/proc/net/tcp): each
// end as "AABBCCDD:PPPP", and the bytes on their way out and waiting to be read.
struct TcpConnection {
  std::string local, remote;
  unsigned long outgoing = 0, unread = 0;
};
std::vector<TcpConnection> established_connections() {
  std::vector<TcpConnection> out;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    if (state != "01") continue;
    const std::size_t colon = queues.find(':');
    out.push_back({local, remote, std::stoul(queues.substr(0, colon), nullptr, 16),
                   std::stoul(queues.substr(colon + 1), nullptr, 16)});
  }
  return out;
}

// ip:port as /proc/net/tcp writes an end; empty for no address.
std::string tcp_endpoint(const std::string& ip, int port) {
  in_addr address{};
  if (::inet_pton(AF_INET, ip.c_str(), &address) != 1) return {};
  char endpoint[32];
  std::snprintf(endpoint, sizeof endpoint, "%08X:%04X", address.s_addr, static_cast<unsigned>(port));
  return endpoint;
}

// Whether the connection to ip:port has had every byte it sent acknowledged
// (its sender's queue is empty). False while there is none.
bool all_acknowledged_to(const std::string& ip, int port) {
  const std::string endpoint = tcp_endpoint(ip, port);
  for (const TcpConnection& c : established_connections()) {
    if (c.remote == endpoint) return c.outgoing == 0;
  }
  return false;
}

// A device that takes in every byte and then resets the connection, saying
// nothing: the reset throws nothing of the image away, so it is never sent
// again, however many retries are allowed. One that resets before its side
// could take in the rest is tried again.
TEST_F(KetraUpgrade, AResetAfterEveryByteWasTakenInIsNeverTriedAgain) {
  const TestAddress whole_ip, short_ip;
  std::atomic<int> whole_connections{0}, short_connections{0};
  const auto reset = [](int fd) {
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  };
  cli_test::KetraRun run;
  {
    test_support::FakeDevice whole(whole_ip, UPGRADE_PORT), short_one(short_ip, UPGRADE_PORT);
    ASSERT_TRUE(whole.listening() && short_one.listening());
    whole.serve_every([&](int fd) {
      ++whole_connections;
      test_support::FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE + BODY_LEN);
      // Every byte acknowledged before the reset goes out: a reset's own
      // acknowledgement counts for nothing.
      EXPECT_TRUE(test_support::wait_until([&] { return all_acknowledged_to(whole_ip, UPGRADE_PORT); }, 10s));
      reset(fd);
    });
    // Its kernel acknowledges what it holds, read or not: kept small, that
    // stays far below the whole image.
    short_one.set_receive_buffer(4096);
    short_one.serve_every([&](int fd) {
      ++short_connections;
      test_support::FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE + 1000);
      reset(fd);
    });
    run = cli_test::run_ketra({"upgrade", image, "--ip", whole_ip, "--ip", short_ip, "--retries", "2", "--json"});
  }
  EXPECT_EQ(whole_connections.load(), 1) << run.err;
  EXPECT_EQ(short_connections.load(), 3) << run.err;
  const nlohmann::json summary = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(summary.is_array()) << run.out << run.err;
  EXPECT_EQ(summary[0]["result"], "unknown") << run.out;
  EXPECT_EQ(summary[0]["reason"], "lost_after_image") << run.out;
  EXPECT_EQ(summary[1]["result"], "error") << run.out;
  EXPECT_EQ(summary[1]["attempts"], 3) << run.out;
}

// Devices played here that each take the image and report a result, all on
// the upgrade port of addresses of their own.
class ResultDevices {
 public:
  ResultDevices(std::size_t n, bool succeed) : addresses_(test_support::test_addresses(n)) {
    for (const TestAddress& a : addresses_) {
      devices_.push_back(std::make_unique<test_support::FakeDevice>(a, UPGRADE_PORT));
      devices_.back()->serve_every([this, succeed](int fd) {
        ++uploads;
        test_support::FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE + BODY_LEN);
        test_support::FakeDevice::send_record(fd, STATUS_BURNING, 0);
        std::this_thread::sleep_for(20ms);  // so that devices overlap
        test_support::FakeDevice::send_record(fd, STATUS_RESULT, succeed ? 1 : 0);
      });
    }
  }
  std::vector<std::string> ip_args() const {
    std::vector<std::string> args;
    for (const TestAddress& a : addresses_) args.insert(args.end(), {"--ip", a.ip()});
    return args;
  }
  std::atomic<int> uploads{0};

 private:
  std::vector<TestAddress> addresses_;
  std::vector<std::unique_ptr<test_support::FakeDevice>> devices_;
};

// A bad image on a whole site: the run halts once more devices failed than
// allowed, starts none after that, and says how many were never started.
TEST_F(KetraUpgrade, TooManyFailuresHaltTheRunWithExitCodeThree) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    int most_uploads;  // the failures it takes, and those still in progress then
    int never_started;  // at least
    const char* live;   // the line of the halt as it happened
  } cases[] = {
      {"8 at a time, 2 allowed", {"--jobs", "8", "--max-failures", "2"}, 10, 30,
       "halted: 3 devices did not succeed, more than the 2 allowed; no more devices are started"},
      {"waves of 2, then 5; none allowed", {"--waves", "2,5", "--max-failures", "0"}, 2, 38,
       "halted: 1 device did not succeed, more than the 0 allowed"},
      {"a share of all", {"--jobs", "4", "--max-failures", "5%"}, 6, 34,  // 5 % of 40: 2
       "halted: 3 devices did not succeed, more than the 2 allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResultDevices devices(40, false);
    std::vector<std::string> args{"upgrade", image, "--json"};
    for (const std::string& a : devices.ip_args()) args.push_back(a);
    args.insert(args.end(), c.options.begin(), c.options.end());
    const cli_test::KetraRun run = cli_test::run_ketra(args);
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_LE(devices.uploads.load(), c.most_uploads);
    const nlohmann::json summary = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(summary.is_array()) << run.out;
    int never = 0;
    for (const nlohmann::json& row : summary) {
      const bool waited = row["reason"] == "not_started";
      never += waited ? 1 : 0;
      EXPECT_EQ(row.value("halted", false), waited) << row.dump();
      if (waited) {
        EXPECT_GT(row["halt"]["failed"].get<int>(), row["halt"]["limit"].get<int>()) << row.dump();
      }
    }
    EXPECT_GE(never, c.never_started);
    EXPECT_EQ(never + devices.uploads.load(), 40);
    EXPECT_NE(run.err.find("ketra upgrade: halted: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.live), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::to_string(never) + " devices were never started"), std::string::npos) << run.err;
  }
}

// Every attempt of a run is recorded with the run's name, which the run
// says at its end, and its wave; ketra history --run lists that run alone.
TEST_F(KetraUpgrade, TheHistoryKnowsEachAttemptsRunAndWave) {
  ResultDevices devices(3, true);
  std::vector<std::string> args{"upgrade", image, "--waves", "1,2"};
  for (const std::string& a : devices.ip_args()) args.push_back(a);
  const cli_test::KetraRun first = cli_test::run_ketra(args);
  const cli_test::KetraRun second = cli_test::run_ketra(args);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(second.exit_code, 0) << second.err;
  const auto run_name = [](const std::string& err) {
    const std::string said = "ketra upgrade: recorded as run ";
    const std::size_t at = err.find(said);
    return at == std::string::npos ? std::string() : err.substr(at + said.size(), 16);
  };
  const std::string name = run_name(first.err);
  ASSERT_EQ(name.size(), 16u) << first.err;
  EXPECT_NE(run_name(second.err), name) << "two runs, two names";

  const cli_test::KetraRun listed = cli_test::run_ketra({"history", "--run", name, "--json"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  const nlohmann::json records = nlohmann::json::parse(listed.out, nullptr, false);
  ASSERT_TRUE(records.is_array() && records.size() == 3) << listed.out;
  std::vector<int> waves;
  for (const nlohmann::json& r : records) {
    EXPECT_EQ(r["run"], name);
    waves.push_back(r["wave"]);
  }
  std::sort(waves.begin(), waves.end());
  EXPECT_EQ(waves, (std::vector<int>{1, 2, 2}));
}

TEST_F(KetraUpgrade, AGoodImageInWavesReachesEveryDevice) {
  ResultDevices devices(40, true);
  std::vector<std::string> args{"upgrade", image, "--json", "--waves", "3,10,100%", "--max-failures", "0"};
  for (const std::string& a : devices.ip_args()) args.push_back(a);
  const cli_test::KetraRun run = cli_test::run_ketra(args);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(devices.uploads.load(), 40);
  // The log says each wave as it begins: 3, 10, then the other 27.
  const std::size_t one = run.err.find("wave 1 of 3\n"), two = run.err.find("wave 2 of 3\n"),
                    three = run.err.find("wave 3 of 3\n");
  EXPECT_TRUE(one != std::string::npos && two != std::string::npos && three != std::string::npos) << run.err;
  EXPECT_TRUE(one < two && two < three) << run.err;
}

// Devices left out by name, as ketra history --device names them: by IP on
// the command line, by ID and by MAC in a file. They are never contacted and
// are listed as skipped, and the others are upgraded.
TEST_F(KetraUpgrade, ExcludedDevicesAreNeverContacted) {
  const std::vector<TestAddress> ips = test_support::test_addresses(4);
  std::vector<std::unique_ptr<test_support::FakeDevice>> devices;
  std::atomic<int> contacted[4] = {};
  nlohmann::json site = nlohmann::json::array();
  for (int k = 0; k < 4; ++k) {
    devices.push_back(std::make_unique<test_support::FakeDevice>(ips[k], UPGRADE_PORT));
    devices.back()->serve_every([&contacted, k](int fd) {
      ++contacted[k];
      test_support::FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE + BODY_LEN);
      test_support::FakeDevice::send_record(fd, STATUS_RESULT, 1);
    });
    site.push_back({{"id", "lamp-" + std::to_string(k)}, {"ip", ips[k].ip()}, {"mac", "02:00:00:00:00:0" + std::to_string(k)}});
  }
  std::ofstream(dir.path("site.json")) << site.dump();
  std::ofstream(dir.path("left-out.txt")) << "# by id and by mac\n\nlamp-1\n  02:00:00:00:00:02 \n";
  const cli_test::KetraRun run =
      cli_test::run_ketra({"upgrade", image, "--from", dir.path("site.json"), "--exclude", ips[0].ip(),
                           "--exclude-from", dir.path("left-out.txt"), "--json"});
  devices.clear();  // every connection is over
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(contacted[0].load() + contacted[1].load() + contacted[2].load(), 0);
  EXPECT_EQ(contacted[3].load(), 1);
  const nlohmann::json summary = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(summary.is_array()) << run.out;
  int excluded = 0;
  for (const nlohmann::json& row : summary) {
    if (row["reason"] == "excluded") {
      ++excluded;
      EXPECT_EQ(row["result"], "skipped");
      EXPECT_EQ(row["attempts"], 0);
      EXPECT_NE(row["ip"], ips[3].ip());
    }
  }
  EXPECT_EQ(excluded, 3) << run.out;
  EXPECT_NE(run.err.find("3 devices excluded: never contacted"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 succeeded, 0 failed, 3 excluded"), std::string::npos) << run.err;

  const cli_test::KetraRun missing =
      cli_test::run_ketra({"upgrade", image, "--ip", ips[3].ip(), "--exclude-from", dir.path("none.txt")});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("none.txt: No such file or directory; nothing was sent"), std::string::npos)
      << missing.err;
}

// A dry run shows the plan, each device with its wave and those left out,
// and contacts no device at all.
TEST_F(KetraUpgrade, ADryRunShowsThePlanAndContactsNoDevice) {
  const std::vector<TestAddress> ips = test_support::test_addresses(5);
  std::atomic<int> contacted{0};
  std::vector<std::unique_ptr<test_support::FakeDevice>> devices;
  std::vector<std::string> args{"upgrade", image, "--dry-run", "--waves", "1,2", "--max-failures", "1",
                                "--exclude", ips[4].ip()};
  for (const TestAddress& ip : ips) {
    devices.push_back(std::make_unique<test_support::FakeDevice>(ip, UPGRADE_PORT));
    devices.back()->serve_every([&contacted](int) { ++contacted; });
    args.insert(args.end(), {"--ip", ip.ip()});
  }
  const cli_test::KetraRun text = cli_test::run_ketra(args);
  args.push_back("--json");
  const cli_test::KetraRun json = cli_test::run_ketra(args);
  devices.clear();
  EXPECT_EQ(contacted.load(), 0);

  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("Plan: 4 devices with " + image + " in 3 waves (1, 2, 1); halt once more than 1 fail\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  wave 1  " + ips[0].ip()), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  wave 3  " + ips[3].ip()), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Left out:\n  " + ips[4].ip() + "  Skipped (excluded"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Nothing was sent (--dry-run)."), std::string::npos) << text.out;

  EXPECT_EQ(json.exit_code, 0) << json.err;
  const nlohmann::json plan = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(plan.is_array() && plan.size() == 5) << json.out;
  const int waves[] = {1, 2, 2, 3};
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(plan[d]["ip"], ips[d].ip());
    EXPECT_EQ(plan[d]["wave"], waves[d]);
  }
  EXPECT_EQ(plan[4]["ip"], ips[4].ip());
  EXPECT_EQ(plan[4]["reason"], "excluded");
  EXPECT_TRUE(plan[4]["wave"].is_null());
}

TEST_F(KetraUpgrade, TwoRunsAtOnceLeaveOnlyWholeLinesInTheHistory) {
  const std::vector<TestAddress> addresses = test_support::test_addresses(8);
  std::vector<std::unique_ptr<LoopbackSim>> sims;
  std::vector<std::string> args{"upgrade", image, "--jobs", "8"};
  for (const TestAddress& ip : addresses) {
    sims.push_back(std::make_unique<LoopbackSim>(ip, std::vector<std::string>{"--burn-ms", "20"}));
    ASSERT_TRUE(sims.back()->ready()) << sims.back()->log();
    args.insert(args.end(), {"--ip", ip});
  }
  const std::string journal = cli_test::folders().journal();
  std::ifstream before_file(journal);
  std::size_t before = 0;
  for (std::string line; std::getline(before_file, line);) ++before;

  args.insert(args.begin(), cli_test::ketra_path());
  test_support::ChildProcess one(args), two(args);
  EXPECT_EQ(one.wait(60s), std::optional<int>(0)) << one.err();
  EXPECT_EQ(two.wait(60s), std::optional<int>(0)) << two.err();

  std::ifstream after(journal, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<nlohmann::json> ours;
  std::size_t at = 0, number = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    if (number++ < before) continue;
    const nlohmann::json record = nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
    ASSERT_TRUE(record.is_object()) << text.substr(at, end - at);
    ours.push_back(record);
  }
  // Sixteen attempts, each a whole line of its own.
  ASSERT_EQ(ours.size(), 16u);
  for (const nlohmann::json& r : ours) EXPECT_EQ(r["result"], "success");
}

// Whether every byte sent from ip:port over TCP has been read by whoever it
// went to: no connection of this namespace from that address has data on
// its way or data waiting to be read at the other end (/proc/net/tcp). False
// while there is no such connection.
bool all_read_from(const std::string& ip, int port) {
  const std::string endpoint = tcp_endpoint(ip, port);
  bool connected = false;
  for (const TcpConnection& c : established_connections()) {
    if (c.local == endpoint) {
      connected = true;
      if (c.outgoing != 0) return false;  // still on its way
    } else if (c.remote == endpoint && c.unread != 0) {
      return false;  // arrived, not read yet
    }
  }
  return connected;
}

TEST_F(KetraUpgrade, CtrlCOrSigtermLeavesASummarySayingWhatEachDeviceWasDoing) {
  const struct {
    int signal;
    int exit_code;
    bool json;
  } cases[] = {{SIGINT, 130, true}, {SIGTERM, 143, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const TestAddress burning_address, waiting_address;
    const std::string& burning_ip = burning_address.ip();
    const std::string& waiting_ip = waiting_address.ip();
    LoopbackSim burning(burning_ip, {"--burn-ms", "600000"});
    LoopbackSim waiting(waiting_ip, {"--burn-ms", "50"});
    ASSERT_TRUE(burning.ready() && waiting.ready());
    std::vector<std::string> args{cli_test::ketra_path(), "upgrade", image, "--ip", burning_ip, "--ip", waiting_ip,
                                  "--jobs", "1"};
    if (c.json) args.push_back("--json");
    test_support::ChildProcess ketra(args);
    // Burning, as ketra knows: the device said so, and ketra has read it.
    ASSERT_TRUE(burning.wait_for_log("sent STATUS_BURNING 0", 60s)) << burning.log() << ketra.err();
    ASSERT_TRUE(test_support::wait_until([&] { return all_read_from(burning_ip, UPGRADE_PORT); }, 20s));
    ASSERT_EQ(::kill(ketra.pid(), c.signal), 0);
    ASSERT_EQ(ketra.wait(20s), std::optional<int>(c.exit_code)) << ketra.out() << ketra.err();

    const std::string interrupted = "interrupted while Burning \u2014 it may still be writing; do not power it off";
    const std::string not_started = "not started: the run stopped before its turn";
    if (c.json) {
      const nlohmann::json expected = {entry(burning_ip, "error", "interrupted_after_image", interrupted, 1, "stopped"),
                                       entry(waiting_ip, "error", "not_started", not_started, 0, "not_started")};
      EXPECT_EQ(nlohmann::json::parse(ketra.out(), nullptr, false), expected) << ketra.out();
    } else {
      // Each line says first what the count line counts it as.
      EXPECT_NE(ketra.out().find(burning_ip + "  Stopped: " + interrupted + "\n"), std::string::npos) << ketra.out();
      EXPECT_NE(ketra.out().find(waiting_ip + "  Not started (the run stopped before its turn)\n"), std::string::npos)
          << ketra.out();
      EXPECT_NE(ketra.out().find("0 succeeded, 0 failed, 1 stopped, 1 not started\n"), std::string::npos)
          << ketra.out();
    }
    EXPECT_NE(ketra.err().find("do not power it off"), std::string::npos) << ketra.err();
    // The device in line was never reached.
    EXPECT_EQ(waiting.log().find("connection from"), std::string::npos) << waiting.log();
  }
}

TEST_F(KetraUpgrade, NothingIsSentWithAnImageThatFailsItsCheck) {
  const TestAddress device_ip;
  LoopbackSim device(device_ip);
  ASSERT_TRUE(device.ready());
  std::vector<std::uint8_t> body = test_support::pattern(BODY_LEN);
  const std::uint32_t crc = Crc32Update(0, body.data(), static_cast<std::int32_t>(body.size()));
  body[0] ^= 1;
  const std::string damaged = test_support::write_image(dir.path("damaged.img"), body, BODY_LEN, crc);

  for (const std::string& bad : {damaged, dir.path("missing.img")}) {
    const cli_test::KetraRun run = cli_test::run_ketra({"upgrade", bad, "--ip", device_ip});
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("nothing was sent"), std::string::npos) << run.err;
  }
  EXPECT_EQ(device.log().find("connection from"), std::string::npos) << device.log();
}

}  // namespace
