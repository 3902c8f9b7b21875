// `ketra search` and `ketra upgrade --all` where they must broadcast: on a
// private LAN of network namespaces, never on the machine's own network.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/cli/ketra_fixture.h"
#include "tests/support/device_sim_process.h"
#include "tests/support/private_lan.h"

using namespace std::chrono_literals;
using test_support::ChildProcess;
using ketra::test::PrivateLan;

namespace {

#define REQUIRE_LAN()                                                                     \
  do {                                                                                    \
    if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why; \
  } while (0)

// ketra with its arguments, run in the LAN's tool namespace.
std::vector<std::string> ketra_in(const PrivateLan& lan, std::vector<std::string> args) {
  std::vector<std::string> argv = {"ip", "netns", "exec", lan.tool_netns(), cli_test::ketra_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A simulated device in the namespace of one of the LAN's devices.
std::vector<std::string> sim_in(const PrivateLan& lan, std::size_t device, std::vector<std::string> args) {
  std::vector<std::string> argv = {"ip", "netns", "exec", lan.devices()[device].netns, test_support::device_sim_path(),
                                   "--no-upgrade"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

nlohmann::json device(const char* id, const char* ip, const char* mac) {
  return {{"id", id}, {"ip", ip}, {"mac", mac}};
}

std::vector<nlohmann::json> sorted(const nlohmann::json& list) {
  std::vector<nlohmann::json> out(list.begin(), list.end());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.dump() < b.dump(); });
  return out;
}

TEST(KetraLan, SearchListsEachDistinctAnswerOnceComparingExactly) {
  REQUIRE_LAN();
  PrivateLan lan(PrivateLan::without_sims(4));
  ASSERT_TRUE(lan.ok()) << lan.error();
  // Every device answers twice; two of them are the same device, two differ from
  // it only in the case of the id or of the mac.
  const std::vector<std::vector<std::string>> answers = {
      {"--id", "Lamp-1", "--ip", "10.1.2.3", "--mac", "aa:bb:cc:00:00:01"},
      {"--id", "Lamp-1", "--ip", "10.1.2.3", "--mac", "aa:bb:cc:00:00:01"},
      {"--id", "LAMP-1", "--ip", "10.1.2.3", "--mac", "aa:bb:cc:00:00:01"},
      {"--id", "Lamp-1", "--ip", "10.1.2.3", "--mac", "AA:BB:CC:00:00:01"},
  };
  std::vector<std::unique_ptr<ChildProcess>> sims;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    std::vector<std::string> args = answers[i];
    args.insert(args.end(), {"--answer-times", "2"});
    sims.push_back(std::make_unique<ChildProcess>(sim_in(lan, i, args)));
    ASSERT_TRUE(sims.back()->wait_for_output("ready:", 20s)) << sims.back()->err();
  }

  ChildProcess search(ketra_in(lan, {"search", "--json", "--wait", "2"}));
  const std::optional<int> code = search.wait(60s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << search.err();
  const nlohmann::json found = nlohmann::json::parse(search.out(), nullptr, false);
  EXPECT_EQ(sorted(found), sorted(nlohmann::json{
                               device("Lamp-1", "10.1.2.3", "aa:bb:cc:00:00:01"),
                               device("LAMP-1", "10.1.2.3", "aa:bb:cc:00:00:01"),
                               device("Lamp-1", "10.1.2.3", "AA:BB:CC:00:00:01"),
                           }))
      << search.out();
  // The tool's namespace has one interface: one request, so every answer above
  // came twice because the device sent it twice, not because it was asked twice.
  for (const auto& sim : sims) {
    const std::string log = sim->out();
    std::size_t requests = 0;
    for (std::size_t at = log.find("discovery: request from"); at != std::string::npos;
         at = log.find("discovery: request from", at + 1)) {
      ++requests;
    }
    EXPECT_EQ(requests, 1u) << log;
  }
}

TEST(KetraLan, RefusesWhenItCannotListenTheInterfaceIsUnknownOrTheTargetsClash) {
  REQUIRE_LAN();
  PrivateLan lan(PrivateLan::without_sims(1));
  ASSERT_TRUE(lan.ok()) << lan.error();

  {
    cli_test::TempDir dir;
    const std::string image = cli_test::write_image(dir.path("fw.img"), cli_test::pattern_body(100));
    ChildProcess both(ketra_in(lan, {"upgrade", image, "--ip", "10.1.1.1", "--all"}));
    EXPECT_EQ(both.wait(60s), std::optional<int>(2)) << both.err();
  }

  const cli_test::KetraRun unknown = [&] {
    ChildProcess ketra(ketra_in(lan, {"search", "--interface", "nosuch0", "--wait", "0"}));
    const std::optional<int> code = ketra.wait(60s);
    return cli_test::KetraRun{code.value_or(-1), ketra.out(), ketra.err()};
  }();
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("no network interface 'nosuch0'"), std::string::npos) << unknown.err;

  // Someone else holds port 8400 in the tool's namespace.
  const int holder = lan.run_in_tool([] {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8400);
    return ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? s : -1;
  });
  ASSERT_GE(holder, 0);
  ChildProcess ketra(ketra_in(lan, {"search", "--wait", "0"}));
  const std::optional<int> code = ketra.wait(60s);
  ::close(holder);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 2);
  EXPECT_NE(ketra.err().find("UDP port 8400"), std::string::npos) << ketra.err();
  EXPECT_NE(ketra.err().find("another program"), std::string::npos) << ketra.err();
}

TEST(KetraLan, UpgradeAllUpgradesEveryDeviceThatAnswersAndReboots) {
  REQUIRE_LAN();
  cli_test::TempDir dir;
  const std::string image = cli_test::write_image(dir.path("fw.img"), cli_test::pattern_body(50000));
  PrivateLan lan(2, {"--burn-ms", "50"});
  ASSERT_TRUE(lan.ok()) << lan.error();

  ChildProcess ketra(ketra_in(lan, {"upgrade", image, "--all", "--wait", "2", "--reboot", "--json"}));
  const std::optional<int> code = ketra.wait(120s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << ketra.err();
  nlohmann::json expected = nlohmann::json::array();
  for (const auto& d : lan.devices()) expected.push_back({{"ip", d.ip}, {"result", "success"}, {"detail", "reboot sent"}});
  EXPECT_EQ(sorted(nlohmann::json::parse(ketra.out(), nullptr, false)), sorted(expected)) << ketra.out();
  for (std::size_t i = 0; i < lan.devices().size(); ++i) {
    EXPECT_TRUE(lan.wait_for_log(i, "reboot: command received", 10s)) << lan.device_log(i);
  }
}

}  // namespace
