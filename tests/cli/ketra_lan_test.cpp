// `ketra search` and `ketra upgrade --all` where they must broadcast: on a
// private LAN of network namespaces, never on the machine's own network.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <ctime>
#include <map>

#include "tests/cli/ketra_fixture.h"
#include "tests/support/device_sim_process.h"
#include "tests/support/private_lan.h"
#include "tests/support/text_file.h"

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
                                   "--no-upgrade", "--bind", "0.0.0.0"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

nlohmann::json device(const char* id, const char* ip, const char* mac) {
  return {{"id", id}, {"ip", ip}, {"mac", mac}};
}

nlohmann::json device(const PrivateLan::Device& d) { return {{"id", d.id}, {"ip", d.ip}, {"mac", d.mac}}; }

// The summary's entry of a device found by a search, upgraded and rebooted.
nlohmann::json upgraded(const PrivateLan::Device& d) {
  return {{"ip", d.ip},       {"id", d.id},      {"result", "success"}, {"reason", "none"},
          {"detail", "reboot sent"}, {"attempts", 1}, {"verdict", "succeeded"}};
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<nlohmann::json> sorted(const nlohmann::json& list) {
  std::vector<nlohmann::json> out(list.begin(), list.end());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.dump() < b.dump(); });
  return out;
}

// Another program on the devices' port in the tool's namespace: a bound UDP
// socket, or -1.
int hold_search_port_in_tool(PrivateLan& lan) {
  return lan.run_in_tool([] {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8400);
    return ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? s : -1;
  });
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
  // The tool's namespace has one interface: two requests, to 255.255.255.255
  // and to the LAN's own broadcast address, each answered twice, and still
  // every distinct answer once.
  for (const auto& sim : sims) {
    const std::string log = sim->out();
    std::size_t requests = 0;
    for (std::size_t at = log.find("discovery: request from"); at != std::string::npos;
         at = log.find("discovery: request from", at + 1)) {
      ++requests;
    }
    EXPECT_EQ(requests, 2u) << log;
  }
}

TEST(KetraLan, RefusesWhenItCannotListenTheInterfaceIsUnknownOrTheTargetsClash) {
  REQUIRE_LAN();
  PrivateLan lan(PrivateLan::without_sims(1));
  ASSERT_TRUE(lan.ok()) << lan.error();

  {
    cli_test::TempDir dir;
    const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(100));
    ChildProcess both(ketra_in(lan, {"upgrade", image, "--ip", "10.1.1.1", "--all"}));
    EXPECT_EQ(both.wait(60s), std::optional<int>(2)) << both.err();
  }

  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(100));
  // Named on the command line, so shown as a terminal may show it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"search", "--interface", "nosuch0\x1b[2J", "--wait", "0"},
        std::vector<std::string>{"upgrade", image, "--all", "--interface", "nosuch0\x1b[2J", "--wait", "0"}}) {
    SCOPED_TRACE(args[0]);
    ChildProcess ketra(ketra_in(lan, args));
    EXPECT_EQ(ketra.wait(60s), std::optional<int>(2)) << ketra.err();
    EXPECT_NE(ketra.err().find("no network interface 'nosuch0?[2J'"), std::string::npos) << ketra.err();
  }

  // Someone else holds port 8400 in the tool's namespace.
  const int holder = hold_search_port_in_tool(lan);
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
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(50000));
  PrivateLan lan(2, {"--burn-ms", "50"});
  ASSERT_TRUE(lan.ok()) << lan.error();

  ChildProcess ketra(ketra_in(lan, {"upgrade", image, "--all", "--wait", "2", "--reboot", "--json"}));
  const std::optional<int> code = ketra.wait(120s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << ketra.err();
  nlohmann::json expected = nlohmann::json::array();
  for (const auto& d : lan.devices()) expected.push_back(upgraded(d));
  EXPECT_EQ(sorted(nlohmann::json::parse(ketra.out(), nullptr, false)), sorted(expected)) << ketra.out();
  // Said before the devices' lines, and how it all ended.
  EXPECT_NE(ketra.err().find("2 answers to the search, 2 devices to upgrade\n"), std::string::npos) << ketra.err();
  EXPECT_LT(ketra.err().find("to upgrade\n"), ketra.err().find(": Success (reboot sent)\n")) << ketra.err();
  EXPECT_NE(ketra.err().find("2 succeeded, 0 failed\n"), std::string::npos) << ketra.err();
  for (std::size_t i = 0; i < lan.devices().size(); ++i) {
    EXPECT_TRUE(lan.wait_for_log(i, "reboot: command received", 10s)) << lan.device_log(i);
  }
}

TEST(KetraLan, SearchFindsADeviceOnAFactoryAddressOfAnotherSubnet) {
  REQUIRE_LAN();
  PrivateLan::Options options;
  options.devices = 1;
  options.factory_devices = 1;
  options.sim_args = {"--no-upgrade"};
  PrivateLan lan(options);
  ASSERT_TRUE(lan.ok()) << lan.error();
  const nlohmann::json both = {device(lan.devices()[0]), device(lan.devices()[1])};
  // Only the limited broadcast reaches it: also through the one interface named.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"search", "--json", "--wait", "1"},
        std::vector<std::string>{"search", "--json", "--wait", "1", "--interface", "eth0"}}) {
    SCOPED_TRACE(args.size());
    ChildProcess search(ketra_in(lan, args));
    ASSERT_EQ(search.wait(60s), std::optional<int>(0)) << search.err();
    EXPECT_EQ(sorted(nlohmann::json::parse(search.out(), nullptr, false)), sorted(both)) << search.out();
  }
}

// A history of the test's own for a while: XDG_STATE_HOME of this process
// (and of every ketra it starts) points into a fresh folder.
class OwnHistory {
 public:
  OwnHistory() : before_(std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "") {
    ::setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
  }
  ~OwnHistory() { ::setenv("XDG_STATE_HOME", before_.c_str(), 1); }
  std::string journal() const { return dir_.path("ketra/history.jsonl"); }

 private:
  cli_test::TempDir dir_;
  std::string before_;
};

TEST(KetraLan, SkipDoneLeavesOutOnlyDevicesThatRunThisVeryImage) {
  REQUIRE_LAN();
  cli_test::TempDir dir;
  const std::string first = test_support::write_image(dir.path("first.img"), test_support::pattern(50000));
  const std::string second = test_support::write_image(dir.path("second.img"), test_support::pattern(60000));
  const OwnHistory history;
  PrivateLan lan(2, {"--burn-ms", "50"});
  ASSERT_TRUE(lan.ok()) << lan.error();
  const auto images_received = [&] {
    return lan.count_in_log(0, "received trailer") + lan.count_in_log(1, "received trailer");
  };
  const auto upgrade = [&](const std::string& image) {
    ChildProcess ketra(ketra_in(lan, {"upgrade", image, "--all", "--wait", "1", "--skip-done", "--json"}));
    EXPECT_EQ(ketra.wait(120s), std::optional<int>(0)) << ketra.err();
    std::vector<std::string> results;
    for (const auto& entry : nlohmann::json::parse(ketra.out(), nullptr, false)) results.push_back(entry["result"]);
    return std::make_pair(results, ketra.err());
  };

  // Nothing recorded yet: both get the image.
  EXPECT_EQ(upgrade(first).first, (std::vector<std::string>{"success", "success"}));
  EXPECT_EQ(images_received(), 2u);
  // The same image again: both left out, nothing sent, and that is a success.
  const auto [again, said] = upgrade(first);
  EXPECT_EQ(again, (std::vector<std::string>{"skipped", "skipped"}));
  EXPECT_NE(said.find("0 succeeded, 0 failed, 2 skipped (done before)"), std::string::npos) << said;
  EXPECT_EQ(images_received(), 2u);
  // Another image: both get it.
  EXPECT_EQ(upgrade(second).first, (std::vector<std::string>{"success", "success"}));
  EXPECT_EQ(images_received(), 4u);

  // A power cut mid-line and a line of garbage: skipped with a warning, and
  // what the rest of the journal says still holds.
  {
    std::ofstream journal(history.journal(), std::ios::app);
    journal << "garbage, not a record\n{\"v\":1,\"program\":\"ket";
  }
  const auto [third, warned] = upgrade(second);
  EXPECT_EQ(third, (std::vector<std::string>{"skipped", "skipped"}));
  EXPECT_NE(warned.find("could not be read and were skipped"), std::string::npos) << warned;

  ChildProcess listing(ketra_in(lan, {"history", "--json"}));
  ASSERT_EQ(listing.wait(30s), std::optional<int>(0)) << listing.err();
  EXPECT_NE(listing.err().find("could not be read and were skipped"), std::string::npos) << listing.err();
  const nlohmann::json records = nlohmann::json::parse(listing.out(), nullptr, false);
  ASSERT_EQ(records.size(), 4u) << listing.out();
  // Newest first: the second image's two, then the first's; every device by
  // the id and mac its search gave.
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i]["image"]["name"], i < 2 ? "second.img" : "first.img");
    EXPECT_EQ(records[i]["result"], "success");
    EXPECT_EQ(records[i]["program"], "ketra");
    const auto d = std::find_if(lan.devices().begin(), lan.devices().end(),
                                [&](const PrivateLan::Device& dev) { return dev.ip == records[i]["ip"]; });
    ASSERT_NE(d, lan.devices().end());
    EXPECT_EQ(records[i]["id"], d->id);
    EXPECT_EQ(records[i]["mac"], d->mac);
  }
}

TEST(KetraLan, RangeFindsADeviceBehindARouterThatNoBroadcastReaches) {
  REQUIRE_LAN();
  PrivateLan::Options options;
  options.devices = 1;
  options.routed_devices = 1;
  // Each answer a second late: long enough to fall after the last request.
  options.sim_args = {"--no-upgrade", "--answer-delay-ms", "1000"};
  PrivateLan lan(options);
  ASSERT_TRUE(lan.ok()) << lan.error();
  const PrivateLan::Device& local = lan.devices()[0];
  const PrivateLan::Device& remote = lan.devices()[1];
  const std::string lan_range = lan.tool_ip().substr(0, lan.tool_ip().rfind('.')) + ".0/24";

  ChildProcess plain(ketra_in(lan, {"search", "--json", "--wait", "1.5"}));
  ASSERT_EQ(plain.wait(60s), std::optional<int>(0)) << plain.err();
  EXPECT_EQ(nlohmann::json::parse(plain.out(), nullptr, false), nlohmann::json::array({device(local)}))
      << plain.out();
  EXPECT_EQ(lan.count_in_log(1, "discovery: request from"), 0u) << lan.device_log(1);

  // The LAN's own range hears the broadcast; only the remote one is asked one
  // by one. Its device is asked first and answers a second later: found only
  // because the wait counts from the last request (1.3 s), not from the start.
  ChildProcess ranged(ketra_in(lan, {"search", "--json", "--range", lan.remote_subnet(), "--range", lan_range,
                                     "--rate", "200", "--wait", "0.5"}));
  ASSERT_EQ(ranged.wait(60s), std::optional<int>(0)) << ranged.err();
  EXPECT_EQ(sorted(nlohmann::json::parse(ranged.out(), nullptr, false)),
            sorted(nlohmann::json::array({device(local), device(remote)})))
      << ranged.out() << ranged.err();
  EXPECT_NE(ranged.err().find("254 addresses on the network of eth0 hear its broadcast, not asked one by one; "
                              "asking 254 addresses one by one, 200 per second"),
            std::string::npos)
      << ranged.err();
  // Piped, the asking says how it went.
  EXPECT_NE(ranged.err().find("ketra search: asked 254 addresses in "), std::string::npos) << ranged.err();
  // One request, from the port the answers must come back to.
  EXPECT_EQ(lan.count_in_log(1, "discovery: request from"), 1u) << lan.device_log(1);
  EXPECT_EQ(lan.count_in_log(1, "discovery: request from " + lan.tool_ip() + ":8400 bytes=60"), 1u)
      << lan.device_log(1);
}

// A sweep takes the time its first estimate says, on the link and behind a
// router alike, and says how it goes when its output is piped: the hosts on
// the link hear its broadcast, which no neighbour table has to take; those
// behind the router are asked one by one at the rate given.
TEST(KetraLan, ASweepTakesTheTimeItsEstimateSays) {
  REQUIRE_LAN();
  PrivateLan::Options options;
  options.devices = 1;
  options.routed_devices = 1;
  options.sim_args = {"--no-upgrade"};
  PrivateLan lan(options);
  ASSERT_TRUE(lan.ok()) << lan.error();
  // The tool's link as a /20 (4094 hosts) around its /24.
  std::uint32_t tool = 0;
  ASSERT_EQ(::inet_pton(AF_INET, lan.tool_ip().c_str(), &tool), 1);
  in_addr network{htonl(ntohl(tool) & 0xFFFFF000u)};
  char text[INET_ADDRSTRLEN];
  const std::string on_link = std::string(::inet_ntop(AF_INET, &network, text, sizeof text)) + "/20";
  // In another /24 of that /20 than the tool's own, whose .254 is the
  // router's: with the router's address on the tool too, the route through
  // the router would lead back to the tool, which would look up every routed
  // host on its own wire.
  in_addr second{htonl(((ntohl(tool) ^ 0x800u) & 0xFFFFFF00u) | 0x0Au)};
  const std::string second_ip = ::inet_ntop(AF_INET, &second, text, sizeof text);
  ASSERT_EQ(lan.run_command_in_tool({"ip", "addr", "add", second_ip + "/20", "dev", "eth0"}), 0);
  // Behind the router: its /24 in a /20 of its own.
  const std::string remote = lan.remote_subnet();
  std::uint32_t remote_net = 0;
  ASSERT_EQ(::inet_pton(AF_INET, remote.substr(0, remote.find('/')).c_str(), &remote_net), 1);
  in_addr remote_20{htonl(ntohl(remote_net) & 0xFFFFF000u)};
  const std::string routed = std::string(::inet_ntop(AF_INET, &remote_20, text, sizeof text)) + "/20";
  ASSERT_EQ(lan.run_command_in_tool({"ip", "route", "add", routed, "via", lan.router_ip()}), 0);

  const struct {
    std::string range;
    const char* rate;
    const char* notice;
  } cases[] = {
      {on_link, "1000", "4094 addresses on the network of eth0 hear its broadcast"},
      {routed, "2000", "asking 4094 addresses one by one, 2000 per second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const auto started = std::chrono::steady_clock::now();
    ChildProcess sweep(ketra_in(lan, {"search", "--json", "--range", c.range, "--rate", c.rate, "--wait", "3"}));
    ASSERT_EQ(sweep.wait(120s), std::optional<int>(0)) << sweep.err();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_NE(sweep.err().find(c.notice), std::string::npos) << sweep.err();
    std::smatch estimate;
    const std::string err = sweep.err();
    ASSERT_TRUE(std::regex_search(err, estimate, std::regex("about ([0-9]+) s in all"))) << err;
    const double said = std::stod(estimate[1]);
    EXPECT_NEAR(took, said, 0.2 * said) << err;
    // Found, whichever way it was asked.
    EXPECT_NE(sweep.out().find("ketra-sim-"), std::string::npos) << sweep.out();
  }
}

TEST(KetraLan, DevicesBehindARouterAreUpgradedFromARangedSearchOrItsJson) {
  REQUIRE_LAN();
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(50000));
  PrivateLan::Options options;
  options.devices = 0;
  options.routed_devices = 1;
  options.sim_args = {"--burn-ms", "50"};
  PrivateLan lan(options);
  ASSERT_TRUE(lan.ok()) << lan.error();
  const nlohmann::json expected = nlohmann::json::array({upgraded(lan.devices()[0])});

  ChildProcess all(ketra_in(lan, {"upgrade", image, "--all", "--range", lan.remote_subnet(), "--rate", "2000",
                                  "--wait", "1", "--reboot", "--json"}));
  ASSERT_EQ(all.wait(120s), std::optional<int>(0)) << all.err();
  EXPECT_EQ(nlohmann::json::parse(all.out(), nullptr, false), expected) << all.out();
  EXPECT_TRUE(lan.wait_for_log(0, "reboot: command received", 10s)) << lan.device_log(0);

  // The same in two steps: the search's JSON saved, the upgrade reading it.
  ChildProcess search(ketra_in(lan, {"search", "--range", lan.remote_subnet(), "--rate", "2000", "--wait", "1",
                                     "--json"}));
  ASSERT_EQ(search.wait(60s), std::optional<int>(0)) << search.err();
  const std::string site = dir.path("site.json");
  {
    std::ofstream(site) << search.out();
  }
  ChildProcess from(ketra_in(lan, {"upgrade", image, "--from", site, "--reboot", "--json"}));
  ASSERT_EQ(from.wait(120s), std::optional<int>(0)) << from.err();
  EXPECT_EQ(nlohmann::json::parse(from.out(), nullptr, false), expected) << from.out();
  EXPECT_EQ(lan.count_in_log(0, "reboot: command received"), 2u) << lan.device_log(0);
}

// The simulator in the LAN's tool namespace, on every address there: it takes
// connections to any loopback address of the namespace, one device each.
std::vector<std::string> many_devices_in(const PrivateLan& lan, std::vector<std::string> args) {
  std::vector<std::string> argv = {"ip", "netns", "exec", lan.tool_netns(), test_support::device_sim_path(),
                                   "--bind", "0.0.0.0", "--no-discovery"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

TEST(KetraLan, SixtyDevicesUnderALimitOfFortyOpenFilesAllSucceed) {
  REQUIRE_LAN();
  PrivateLan lan(PrivateLan::without_sims(0));
  ASSERT_TRUE(lan.ok()) << lan.error();
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(50000));
  ChildProcess devices(many_devices_in(lan, {"--burn-ms", "200"}));
  ASSERT_TRUE(devices.wait_for_output("ready:", 20s)) << devices.out() << devices.err();
  const std::string list = dir.path("devices.txt");
  {
    std::ofstream out(list);
    for (int i = 1; i <= 60; ++i) out << "127.0.2." << i << "\n";
  }

  // A hard limit of 40 too: raising the soft limit cannot help, fewer at once must.
  ChildProcess ketra({"ip", "netns", "exec", lan.tool_netns(), "sh", "-c", "ulimit -n 40 && exec \"$0\" \"$@\"",
                      cli_test::ketra_path(), "upgrade", image, "--from", list, "--jobs", "60", "--json"});
  ASSERT_EQ(ketra.wait(120s), std::optional<int>(0)) << ketra.err();
  const nlohmann::json summary = nlohmann::json::parse(ketra.out(), nullptr, false);
  ASSERT_EQ(summary.size(), 60u) << ketra.out();
  for (const nlohmann::json& device : summary) EXPECT_EQ(device["result"], "success") << device;
  const std::string err = ketra.err();
  EXPECT_EQ(count_of(err, "at a time instead of 60: the limit of open files (40) leaves no room for more"), 1u)
      << err;
}

// A device on the LAN that reboots for as long as it is told, and answers a
// search before and after (not during).
std::vector<std::string> rebooting_sim_in(const PrivateLan& lan, std::size_t device, const char* downtime_ms) {
  const PrivateLan::Device& d = lan.devices()[device];
  return {"ip", "netns", "exec", d.netns, test_support::device_sim_path(), "--bind", "0.0.0.0", "--id", d.id,
          "--ip", d.ip, "--mac", d.mac, "--burn-ms", "50", "--reboot-downtime-ms", downtime_ms};
}

TEST(KetraLan, ConfirmTellsADeviceThatCameBackFromOneThatDidNot) {
  REQUIRE_LAN();
  PrivateLan lan(PrivateLan::without_sims(3));
  ASSERT_TRUE(lan.ok()) << lan.error();
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(50000));
  ChildProcess comes_back(rebooting_sim_in(lan, 0, "1500"));
  ChildProcess stays_down(rebooting_sim_in(lan, 1, "-1"));
  ChildProcess also_back(rebooting_sim_in(lan, 2, "1500"));
  ASSERT_TRUE(comes_back.wait_for_output("ready:", 20s) && stays_down.wait_for_output("ready:", 20s) &&
              also_back.wait_for_output("ready:", 20s));
  const std::string back_ip = lan.devices()[0].ip, down_ip = lan.devices()[1].ip;
  const std::string also_ip = lan.devices()[2].ip;

  // Two that come back at the same moment: both are told before the summary.
  ChildProcess two(ketra_in(lan, {"upgrade", image, "--ip", back_ip, "--ip", also_ip, "--reboot", "--confirm",
                                  "10"}));
  ASSERT_EQ(two.wait(60s), std::optional<int>(0)) << two.out() << two.err();
  const std::string shown = two.out();
  const std::size_t summary_at = shown.find("Summary:");
  ASSERT_NE(summary_at, std::string::npos) << shown;
  for (const std::string& ip : {back_ip, also_ip}) {
    EXPECT_LT(shown.find(ip + ": Success (reboot sent, back after "), summary_at) << shown;
    EXPECT_NE(shown.find(ip + "  Success (reboot sent, back after "), std::string::npos) << shown;
  }
  EXPECT_EQ(shown.find(": Success", summary_at), std::string::npos) << shown;

  ChildProcess both(ketra_in(lan, {"upgrade", image, "--ip", back_ip, "--ip", down_ip, "--reboot", "--confirm",
                                   "4", "--json"}));
  ASSERT_EQ(both.wait(60s), std::optional<int>(1)) << both.out() << both.err();
  const nlohmann::json summary = nlohmann::json::parse(both.out(), nullptr, false);
  ASSERT_EQ(summary.size(), 2u) << both.out();
  EXPECT_EQ(summary[0]["result"], "success");
  EXPECT_EQ(summary[0]["confirmed"], true);
  // It was down for 1.5 s from the moment it had the command.
  EXPECT_GE(summary[0]["back_after_s"].get<double>(), 1.5) << summary[0];
  EXPECT_LE(summary[0]["back_after_s"].get<double>(), 4.0) << summary[0];
  EXPECT_EQ(summary[1]["result"], "success");
  EXPECT_EQ(summary[1]["confirmed"], false);
  EXPECT_TRUE(summary[1]["back_after_s"].is_null());
  EXPECT_NE(both.err().find("1 succeeded, 0 failed, 1 did not come back"), std::string::npos) << both.err();
  // Its own line says the same as the counts: not a success.
  EXPECT_NE(both.err().find(down_ip + ": Did not come back (it reported success; reboot sent, no answer within 4 s)"),
            std::string::npos)
      << both.err();
  EXPECT_EQ(both.err().find(down_ip + ": Success"), std::string::npos) << both.err();
  // It was asked, again and again, to the end.
  EXPECT_GE(count_of(stays_down.out(), "discovery: down, no answer to " + lan.tool_ip() + ":8400"), 3u)
      << stays_down.out();

  // With the devices' port held, nothing is sent.
  const int holder = hold_search_port_in_tool(lan);
  ASSERT_GE(holder, 0);
  const auto connections = [&] { return count_of(comes_back.out(), "received trailer"); };
  const std::size_t before = connections();
  ChildProcess held(ketra_in(lan, {"upgrade", image, "--ip", back_ip, "--reboot", "--confirm", "5"}));
  const std::optional<int> code = held.wait(60s);
  ::close(holder);
  EXPECT_EQ(code, std::optional<int>(2)) << held.err();
  EXPECT_NE(held.err().find("UDP port 8400 is held by another program"), std::string::npos) << held.err();
  EXPECT_NE(held.err().find("nothing was sent"), std::string::npos) << held.err();
  EXPECT_EQ(connections(), before) << comes_back.out();
}

// 0.0.0.0 is this computer: whatever listens on its port 9800 would get the
// image. In a namespace of the test's own, where the listener is the test's.
TEST(KetraLan, AnAddressThatMeansThisComputerIsRefusedAndNothingIsSent) {
  REQUIRE_LAN();
  PrivateLan lan(PrivateLan::without_sims(0));
  ASSERT_TRUE(lan.ok()) << lan.error();
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(100));
  const int listener = lan.run_in_tool([] {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(9800);
    return ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(s, 4) == 0 ? s : -1;
  });
  ASSERT_GE(listener, 0);
  const std::string list = dir.path("devices.txt");
  {
    std::ofstream(list) << "127.0.0.1\n0.0.0.0\n";
  }
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"upgrade", image, "--ip", "0.0.0.0"}, "'0.0.0.0' means this computer"},
      {{"upgrade", image, "--ip", "255.255.255.255"}, "'255.255.255.255' is the broadcast address"},
      {{"upgrade", image, "--from", list}, "line 2: '0.0.0.0' means this computer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    ChildProcess ketra(ketra_in(lan, c.args));
    EXPECT_EQ(ketra.wait(60s), std::optional<int>(2)) << ketra.out() << ketra.err();
    EXPECT_NE(ketra.err().find(c.says), std::string::npos) << ketra.err();
  }
  pollfd knock{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&knock, 1, 200), 0) << "a connection reached the listener";
  ::close(listener);
}

// Refused before anything is sent; run inside the LAN all the same, since a
// search that slipped through would broadcast.
TEST(KetraLan, BadRangesAndRatesAreRefusedSayingWhy) {
  REQUIRE_LAN();
  PrivateLan lan(PrivateLan::without_sims(0));
  ASSERT_TRUE(lan.ok()) << lan.error();
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(100));
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"search", "--range", "10.0.0.0/8"}, "larger than a /16"},
      {{"search", "--range", "10.1.0.0/16", "--range", "10.0.0.0/15"}, "larger than a /16"},
      {{"upgrade", image, "--all", "--range", "10.0.0.0/12"}, "larger than a /16"},
      {{"search", "--range", "10.1.2.3/24"}, "10.1.2.0/24"},
      {{"search", "--range", "10.1.2.3"}, "10.1.2.3/32"},
      {{"search", "--range", "10.1.2.0/33"}, "a.b.c.d/n"},
      {{"search", "--range", "239.1.2.0/24"}, "no device addresses"},
      {{"search", "--range", "10.1.2.0/24", "--rate", "0"}, "--rate"},
      {{"search", "--range", "10.1.2.0/24", "--rate", "100001"}, "--rate"},
      {{"search", "--range", "10.1.2.0/24", "--rate", "nan"}, "not a number of requests per second"},
      {{"search", "--rate", "10"}, "--range"},
      {{"search", "--wait", "-1"}, "must be \u2265 0, not -1"},
      {{"upgrade", image, "--all", "--from", "-"}, "--all"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ChildProcess ketra(ketra_in(lan, c.args));
    EXPECT_EQ(ketra.wait(60s), std::optional<int>(2)) << ketra.out() << ketra.err();
    EXPECT_NE(ketra.err().find(c.says), std::string::npos) << ketra.err();
  }
}

// Answers that come in faster than ketra reads them: the ones it had to drop
// are counted, and every answer is either listed or counted.
TEST(KetraLan, SearchSaysHowManyAnswersItCouldNotTake) {
  REQUIRE_LAN();
  PrivateLan lan(PrivateLan::without_sims(1));
  ASSERT_TRUE(lan.ok()) << lan.error();
  // Stands in for a device, to learn when ketra has its port and has asked.
  int device = -1;
  lan.run_in_netns(lan.devices()[0].netns, [&] {
    device = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in port{};
    port.sin_family = AF_INET;
    port.sin_port = htons(8400);
    ASSERT_EQ(::bind(device, reinterpret_cast<sockaddr*>(&port), sizeof port), 0);
  });

  std::optional<ChildProcess> ketra;
  {
    // Started from inside, so that its pid is ketra's own (no ip netns exec).
    const PrivateLan::ThreadInNetns inside(lan.tool_netns());
    ketra.emplace(std::vector<std::string>{cli_test::ketra_path(), "search", "--json", "--wait", "5"});
  }
  pollfd asked{device, POLLIN, 0};
  ASSERT_EQ(::poll(&asked, 1, 30000), 1) << ketra->err();
  ::close(device);

  // Frozen, ketra reads nothing: its buffer fills and the kernel drops the rest.
  // It holds tens of megabytes: more than that is sent.
  ASSERT_EQ(::kill(ketra->pid(), SIGSTOP), 0);
  constexpr int FLOOD = 80000;
  lan.run_in_tool([&] {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(8400);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string padding(1800, ' ');
    for (int i = 0; i < FLOOD; ++i) {
      const std::string answer = "<event><active>search</active><type>ack</type><id>flood-" + std::to_string(i) +
                                 "</id><ip>10.9.9.9</ip><mac>m</mac>" + padding + "</event>";
      ::sendto(s, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ::close(s);
  });
  ASSERT_EQ(::kill(ketra->pid(), SIGCONT), 0);

  ASSERT_EQ(ketra->wait(60s), std::optional<int>(0)) << ketra->err();
  const nlohmann::json listed = nlohmann::json::parse(ketra->out(), nullptr, false);
  ASSERT_TRUE(listed.is_array()) << "the JSON stays the plain array: " << ketra->out().substr(0, 200);
  std::smatch lost;
  const std::string err = ketra->err();
  ASSERT_TRUE(std::regex_search(err, lost, std::regex("ketra search: (\\d+) answers could not be taken")))
      << err;
  EXPECT_GT(std::stol(lost[1]), 0);
  EXPECT_EQ(static_cast<long>(listed.size()) + std::stol(lost[1]), FLOOD) << err;
}

}  // namespace

namespace {

// The site remembered: ten devices upgraded, three of them switched off, and
// every command that looks at the site says which, without counting them as
// failed.
TEST(KetraLan, KnownDevicesThatDoNotAnswerAreNamedAsMissingNeverAsFailed) {
  REQUIRE_LAN();
  cli_test::TempDir dir;
  const std::string first = test_support::write_image(dir.path("first.img"), test_support::pattern(30000));
  const std::string second = test_support::write_image(dir.path("second.img"), test_support::pattern(40000));
  const OwnHistory history;
  PrivateLan lan(10, {"--burn-ms", "20"});
  ASSERT_TRUE(lan.ok()) << lan.error();
  const auto ketra = [&](std::vector<std::string> args, int expected = 0) {
    ChildProcess run(ketra_in(lan, std::move(args)));
    EXPECT_EQ(run.wait(120s), std::optional<int>(expected)) << run.err();
    return std::make_pair(run.out(), run.err());
  };
  ketra({"upgrade", first, "--all", "--wait", "1", "--json"});
  for (const std::size_t off : {7u, 8u, 9u}) lan.stop_device(off);

  const auto [found, search_said] = ketra({"search", "--wait", "1", "--json"});
  EXPECT_EQ(nlohmann::json::parse(found, nullptr, false).size(), 7u);
  EXPECT_NE(search_said.find("3 known devices did not answer: ketra-sim-"), std::string::npos) << search_said;

  // Those three, each with the image it last received and how that ended.
  const auto [missing_json, missing_said] = ketra({"devices", "--missing", "--json"});
  const nlohmann::json missing = nlohmann::json::parse(missing_json, nullptr, false);
  ASSERT_EQ(missing.size(), 3u) << missing_json;
  std::vector<std::string> missing_ips;
  for (const auto& d : missing) {
    missing_ips.push_back(d["ip"]);
    EXPECT_EQ(d["answered_last_search"], false);
    EXPECT_EQ(d["last_image"]["name"], "first.img");
    EXPECT_EQ(d["last_image"]["verdict"], "succeeded");
  }
  std::sort(missing_ips.begin(), missing_ips.end());
  std::vector<std::string> off_ips = {lan.devices()[7].ip, lan.devices()[8].ip, lan.devices()[9].ip};
  std::sort(off_ips.begin(), off_ips.end());
  EXPECT_EQ(missing_ips, off_ips);
  // All ten on a terminal's table, three of them missing.
  const auto [table, table_said] = ketra({"devices"});
  EXPECT_EQ(count_of(table, "\n"), 11u) << table;
  EXPECT_EQ(count_of(table, "missing"), 3u) << table;
  EXPECT_EQ(count_of(table, "first.img (succeeded)"), 10u) << table;
  EXPECT_NE(table_said.find("10 known, 3 did not answer the last search"), std::string::npos) << table_said;

  // The next image: the seven are upgraded, the three named, and the run is
  // judged as if they were not there.
  const auto [summary_json, upgrade_said] = ketra({"upgrade", second, "--all", "--wait", "1", "--json"});
  const nlohmann::json summary = nlohmann::json::parse(summary_json, nullptr, false);
  ASSERT_EQ(summary.size(), 10u) << summary_json;
  std::size_t succeeded = 0, named_missing = 0;
  for (const auto& entry : summary) {
    if (entry.value("verdict", "") == "succeeded") ++succeeded;
    if (entry["reason"] == "missing") {
      ++named_missing;
      EXPECT_EQ(entry["result"], "skipped");
      EXPECT_EQ(entry["attempts"], 0);
      EXPECT_TRUE(entry["last_seen"].is_string());
    }
  }
  EXPECT_EQ(succeeded, 7u);
  EXPECT_EQ(named_missing, 3u);
  EXPECT_NE(upgrade_said.find("7 succeeded, 0 failed"), std::string::npos) << upgrade_said;
  EXPECT_NE(upgrade_said.find("3 known devices did not answer"), std::string::npos) << upgrade_said;

  // One taken off the site for good is forgotten; the others stay missing.
  ketra({"devices", "--forget", lan.devices()[9].mac});
  ketra({"devices", "--forget", "no-such-device"}, 1);
  EXPECT_EQ(nlohmann::json::parse(ketra({"devices", "--missing", "--json"}).first, nullptr, false).size(), 2u);
  // One switched on again answers the next search and is no longer missing.
  lan.start_device(8);
  ketra({"search", "--wait", "1"});
  const nlohmann::json still = nlohmann::json::parse(ketra({"devices", "--missing", "--json"}).first, nullptr, false);
  ASSERT_EQ(still.size(), 1u);
  EXPECT_EQ(still[0]["ip"], lan.devices()[7].ip);
}

// A store that must not be trusted is said, left as it is, and never stops
// a search or an upgrade.
TEST(KetraLan, AnUnusableStoreOfDevicesIsSaidAndTheWorkGoesOn) {
  REQUIRE_LAN();
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(30000));
  const OwnHistory history;
  PrivateLan lan(1, {"--burn-ms", "20"});
  ASSERT_TRUE(lan.ok()) << lan.error();
  const std::string store = history.journal().substr(0, history.journal().rfind('/')) + "/devices.sqlite";
  ASSERT_EQ(::mkdir(store.substr(0, store.rfind('/')).c_str(), 0700), 0);
  const struct {
    const char* what;
    std::function<void()> make;
    const char* said;
  } cases[] = {
      {"garbage", [&] { test_support::write_text(store, std::string(4096, 'z')); }, "is damaged or not a database"},
      {"a link", [&] { ASSERT_EQ(::symlink(dir.path("elsewhere").c_str(), store.c_str()), 0); },
       "is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(store.c_str());
    c.make();
    ChildProcess search(ketra_in(lan, {"search", "--wait", "1", "--json"}));
    ASSERT_EQ(search.wait(60s), std::optional<int>(0)) << search.err();
    EXPECT_EQ(nlohmann::json::parse(search.out(), nullptr, false).size(), 1u);
    EXPECT_NE(search.err().find(c.said), std::string::npos) << search.err();
    ChildProcess upgrade(ketra_in(lan, {"upgrade", image, "--all", "--wait", "1"}));
    ASSERT_EQ(upgrade.wait(60s), std::optional<int>(0)) << upgrade.err();
    EXPECT_EQ(count_of(upgrade.err(), c.said), 1u) << "said once: " << upgrade.err();
    ChildProcess devices(ketra_in(lan, {"devices"}));
    EXPECT_EQ(devices.wait(60s), std::optional<int>(2));
    EXPECT_NE(devices.err().find(c.said), std::string::npos) << devices.err();
  }
  EXPECT_EQ(test_support::read_text(dir.path("elsewhere")), "") << "nothing written where the link pointed";
  EXPECT_NE(::access(dir.path("elsewhere").c_str(), F_OK), 0);
}

}  // namespace

namespace {

// HH:MM:SS of the local time this far from now.
std::string local_clock(std::chrono::seconds from_now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + from_now);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &tm);
  return text;
}

// The lines of a file, each parsed as JSON (discarded where it is not).
std::vector<nlohmann::json> json_lines(const std::string& path, std::size_t* broken) {
  std::vector<nlohmann::json> out;
  std::ifstream in(path);
  *broken = 0;
  for (std::string line; std::getline(in, line);) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      ++*broken;
      continue;
    }
    out.push_back(std::move(j));
  }
  return out;
}

// Empty when text is the Prometheus text format as node_exporter's textfile
// collector reads it: HELP and TYPE before a metric's samples, names and
// labels well formed, every value a number; else the first line at fault.
std::string prometheus_problem(const std::string& text) {
  static const std::regex help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .+)");
  static const std::regex type(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (gauge|counter))");
  static const std::regex sample(
      R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*"(,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*")*\})? (-?[0-9]+(\.[0-9]+)?))");
  std::set<std::string> typed;
  std::istringstream in(text);
  std::size_t samples = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, help)) continue;
    if (std::regex_match(line, m, type)) {
      typed.insert(m[1]);
      continue;
    }
    if (!std::regex_match(line, m, sample) || !typed.count(m[1])) return line;
    ++samples;
  }
  if (samples == 0) return "(no sample)";
  return text.empty() || text.back() != '\n' ? "(no newline at the end)" : "";
}

// A window that opens a few seconds after the start and closes while the
// second device burns: nothing is sent before it opens, the third device is
// never started, the second is never cut, and the run says the rest waits
// for the next window.
TEST(KetraLan, DevicesStartOnlyInsideTheWindowAndNoneIsCutWhenItCloses) {
  REQUIRE_LAN();
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(20000));
  const OwnHistory history;
  PrivateLan lan(3, {"--burn-ms", "3000"});
  ASSERT_TRUE(lan.ok()) << lan.error();
  const std::string window = local_clock(4s) + "-" + local_clock(8s);
  const auto asked = std::chrono::steady_clock::now();
  ChildProcess ketra(ketra_in(lan, {"upgrade", image, "--all", "--wait", "1", "--jobs", "1", "--window", window,
                                    "--json", "--events", dir.path("events.jsonl")}));
  ASSERT_TRUE(lan.wait_for_log(0, "received trailer", 30s) || lan.wait_for_log(1, "received trailer", 1s) ||
              lan.wait_for_log(2, "received trailer", 1s));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 3s) << "sent before the window opened";
  ASSERT_EQ(ketra.wait(60s), std::optional<int>(4)) << ketra.err();
  EXPECT_NE(ketra.err().find("no maintenance window is open: waiting until"), std::string::npos) << ketra.err();
  EXPECT_NE(ketra.err().find("1 device left for the next window"), std::string::npos) << ketra.err();
  std::map<std::string, std::string> verdicts;
  for (const auto& entry : nlohmann::json::parse(ketra.out(), nullptr, false)) {
    verdicts[entry["ip"]] = entry.value("verdict", "");
  }
  std::size_t received = 0;
  for (std::size_t d = 0; d < 3; ++d) received += lan.count_in_log(d, "received trailer");
  EXPECT_EQ(received, 2u) << "one device started after the window closed";
  std::size_t succeeded = 0, not_started = 0;
  for (const auto& [ip, verdict] : verdicts) {
    succeeded += verdict == "succeeded";
    not_started += verdict == "not_started";
  }
  EXPECT_EQ(succeeded, 2u) << ketra.out() << " (the one burning when the window closed must finish)";
  EXPECT_EQ(not_started, 1u);
  std::size_t broken = 0;
  const std::vector<nlohmann::json> events = json_lines(dir.path("events.jsonl"), &broken);
  EXPECT_EQ(broken, 0u);
  const auto has = [&events](const char* event) {
    return std::any_of(events.begin(), events.end(), [event](const nlohmann::json& e) { return e["event"] == event; });
  };
  EXPECT_TRUE(has("waiting_for_window"));
  EXPECT_TRUE(has("starting_ended"));
  EXPECT_EQ(events.back()["event"], "run_ended");
  EXPECT_EQ(events.back()["exit_code"], 4);
}

// With --persist, three known devices that are away when the run starts are
// waited for and upgraded once each as soon as they answer again; a device
// that hung up after the whole image is never sent it again.
TEST(KetraLan, APersistentRunTakesTheDevicesThatComeBackAndNeverSendsAWholeImageTwice) {
  REQUIRE_LAN();
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(20000));
  const OwnHistory history;
  PrivateLan::Options options;
  options.devices = 5;
  options.sim_args = {"--burn-ms", "50"};
  options.device_args[4] = {"--hang-up-burning"};
  PrivateLan lan(options);
  ASSERT_TRUE(lan.ok()) << lan.error();
  // The site knows all five; three are switched off before the night's run.
  ChildProcess first(ketra_in(lan, {"search", "--wait", "1"}));
  ASSERT_EQ(first.wait(60s), std::optional<int>(0)) << first.err();
  for (const std::size_t off : {0u, 1u, 2u}) lan.stop_device(off);
  ChildProcess ketra(ketra_in(lan, {"upgrade", image, "--all", "--wait", "1", "--persist", "2m", "--search-every", "1",
                                    "--json", "--metrics", dir.path("site.prom"), "--events", dir.path("events.jsonl")}));
  ASSERT_TRUE(lan.wait_for_log(3, "received trailer", 30s));
  std::this_thread::sleep_for(2s);
  for (const std::size_t on : {0u, 1u, 2u}) lan.start_device(on);
  // Whatever the moment, the metrics are whole and well formed.
  std::size_t looked = 0;
  while (ketra.running() && looked < 400) {
    const std::string metrics = test_support::read_text(dir.path("site.prom"));
    if (!metrics.empty()) {
      EXPECT_EQ(prometheus_problem(metrics), "") << metrics;
      ++looked;
    }
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(ketra.wait(150s), std::optional<int>(1)) << ketra.err();  // the one that hung up is unknown
  for (std::size_t d = 0; d < 5; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(lan.count_in_log(d, "received trailer"), 1u) << "each device is sent the image once";
  }
  std::map<std::string, std::string> verdict;
  for (const auto& entry : nlohmann::json::parse(ketra.out(), nullptr, false)) verdict[entry["id"]] = entry["verdict"];
  for (const std::size_t d : {0u, 1u, 2u, 3u}) EXPECT_EQ(verdict[lan.devices()[d].id], "succeeded") << ketra.out();
  EXPECT_EQ(verdict[lan.devices()[4].id], "unknown");
  EXPECT_NE(ketra.err().find("3 devices known to the site did not answer: waited for"), std::string::npos)
      << ketra.err();
  EXPECT_NE(ketra.err().find("answered again"), std::string::npos) << ketra.err();
  EXPECT_GT(looked, 0u);
  // The plan names the devices waited for; each, when it answers again, is
  // named whole in its events from then on.
  std::size_t broken = 0;
  const std::vector<nlohmann::json> events = json_lines(dir.path("events.jsonl"), &broken);
  EXPECT_EQ(broken, 0u);
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.front()["event"], "run_started");
  for (std::size_t d = 0; d < 5; ++d) {
    SCOPED_TRACE(d);
    const PrivateLan::Device& device = lan.devices()[d];
    const auto named = [&](const nlohmann::json& e) {
      return e["ip"] == device.ip && e["id"] == device.id && e["mac"] == device.mac;
    };
    const nlohmann::json& planned = events.front()["devices"];
    const auto in_plan = std::find_if(planned.begin(), planned.end(), named);
    ASSERT_NE(in_plan, planned.end()) << planned;
    EXPECT_EQ((*in_plan)["waited_for"], d < 3);
    const auto steps = [&](const char* step) {
      return std::count_if(events.begin(), events.end(), [&](const nlohmann::json& e) {
        return e["event"] == "device" && e["step"] == step && named(e["device"]);
      });
    };
    EXPECT_EQ(steps("answered_again"), d < 3 ? 1 : 0);
    EXPECT_EQ(steps("settled"), 1);
  }
  const std::string last = test_support::read_text(dir.path("site.prom"));
  EXPECT_NE(last.find("ketra_upgrade_devices{state=\"succeeded\"} 4"), std::string::npos) << last;
  EXPECT_NE(last.find("ketra_upgrade_running 0"), std::string::npos) << last;
}

// The events of a run that halts: JSON on every line, the halt among them.
TEST(KetraLan, TheEventsOfARunThatHaltsAreWholeLinesAndTellTheHalt) {
  REQUIRE_LAN();
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(20000));
  const OwnHistory history;
  PrivateLan::Options options;
  options.devices = 4;
  options.sim_args = {"--burn-ms", "20", "--fail-burn"};
  PrivateLan lan(options);
  ASSERT_TRUE(lan.ok()) << lan.error();
  const std::string events_path = dir.path("events.jsonl");
  ChildProcess ketra(ketra_in(lan, {"upgrade", image, "--all", "--wait", "1", "--waves", "1", "--max-failures", "0",
                                    "--events", events_path}));
  ASSERT_EQ(ketra.wait(60s), std::optional<int>(3)) << ketra.err();
  std::size_t broken = 0;
  const std::vector<nlohmann::json> events = json_lines(events_path, &broken);
  EXPECT_EQ(broken, 0u);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["event"], "run_started");
  EXPECT_EQ(events.front()["v"], 1);
  EXPECT_EQ(events.front()["devices"].size(), 4u);
  const auto halt = std::find_if(events.begin(), events.end(), [](const nlohmann::json& e) { return e["event"] == "halted"; });
  ASSERT_NE(halt, events.end());
  EXPECT_EQ((*halt)["failed"], 1);
  EXPECT_EQ((*halt)["limit"], 0);
  std::size_t settled = 0, failed = 0;
  for (const auto& e : events) {
    if (e["event"] != "device" || e["step"] != "settled") continue;
    ++settled;
    failed += e["verdict"] == "failed";
  }
  EXPECT_EQ(settled, 4u);
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(events.back()["event"], "run_ended");
  EXPECT_EQ(events.back()["counts"]["not_started"], 3);
  EXPECT_EQ(events.back()["exit_code"], 3);
}

}  // namespace
