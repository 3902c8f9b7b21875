// The discovery service and the simulated devices on a private LAN of network
// namespaces: the real port 8400 and the real broadcast, kept inside the LAN.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_search.h"
#include "tests/support/private_lan.h"
#include "tests/support/recording_sink.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using ketra::test::PrivateLan;

namespace {

// The 60 bytes of the search request, as the simulator logs them.
const char* const REQUEST_HEX =
    "3c6576656e743e0a093c6163746976653e7365617263683c2f6163746976653e0a093c747970653e7265713c2f74"
    "7970653e0a3c2f6576656e743e0a";

std::vector<Device> sorted(std::vector<Device> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<Device> expected_devices(const PrivateLan& lan) {
  std::vector<Device> out;
  for (const auto& d : lan.devices()) out.push_back({d.id, d.ip, d.mac});
  return sorted(out);
}

// One request to 255.255.255.255, so each simulator answers exactly once; sent
// from inside the LAN, as every request of these tests is.
void send_one_request(PrivateLan& lan, DeviceSearch& search) {
  lan.run_in_tool([&] { search.send_search_to(platform::ipv4_address("255.255.255.255", DISCOVERY_PORT)); });
}

#define REQUIRE_LAN()                                                              \
  do {                                                                             \
    if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why; \
  } while (0)

}  // namespace

TEST(DiscoveryLan, BroadcastRequestArrivesExactlyAndEveryDeviceIsFound) {
  REQUIRE_LAN();
  PrivateLan lan(3);
  ASSERT_TRUE(lan.ok()) << lan.error();

  RecordingSink sink;
  DeviceSearch search;  // port 8400, 255.255.255.255: safe only inside the LAN
  ASSERT_EQ(lan.run_in_tool([&] { return search.start(&sink); }), 0);
  ASSERT_EQ(search.bind_error(), 0);
  // It looks up the interfaces of the namespace it runs in.
  lan.run_in_tool([&] { search.send_search(); });

  // To 255.255.255.255 and to the one interface's broadcast address: every
  // device hears the request twice and answers twice.
  ASSERT_TRUE(sink.wait_for(6)) << "found " << sink.count();
  const std::vector<Device> once = expected_devices(lan);
  std::vector<Device> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(sorted(sink.devices()), sorted(twice));
  const std::string arrived =
      "discovery: request from " + lan.tool_ip() + ":8400 bytes=60 hex=" + REQUEST_HEX;
  for (std::size_t i = 0; i < lan.devices().size(); ++i) {
    EXPECT_TRUE(lan.wait_for_log(i, "discovery: answered", 5s));
    EXPECT_EQ(lan.count_in_log(i, arrived), 2u) << lan.device_log(i);
  }

  // One given address gets the same request, once.
  sockaddr_in subnet{};
  subnet.sin_family = AF_INET;
  subnet.sin_port = htons(DISCOVERY_PORT);
  subnet.sin_addr.s_addr = inet_addr(lan.broadcast_ip().c_str());
  lan.run_in_tool([&] { search.send_search_to(subnet); });
  ASSERT_TRUE(sink.wait_for(9));
  EXPECT_EQ(lan.count_in_log(0, arrived), 3u);
  search.stop();
}

TEST(DiscoveryLan, SearchReachesTheSubnetOfAnInterfaceWithoutTheDefaultRoute) {
  REQUIRE_LAN();
  PrivateLan::Options options;
  options.devices = 1;
  options.second_devices = 1;
  PrivateLan lan(options);
  ASSERT_TRUE(lan.ok()) << lan.error();

  RecordingSink sink;
  DeviceSearch search;
  lan.run_in_tool([&] {
    search.start(&sink);
    search.send_search();
  });
  ASSERT_TRUE(sink.wait_for(3)) << "found " << sink.count();
  std::vector<Device> unique = sink.devices();
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(unique, expected_devices(lan));

  // The LAN device by the limited and by its subnet's broadcast, the device
  // behind eth1 by its subnet's alone, each from the address of the interface
  // that reaches it.
  const auto request_from = [](const std::string& ip) {
    return "discovery: request from " + ip + ":8400 bytes=60 hex=" + REQUEST_HEX;
  };
  ASSERT_TRUE(lan.wait_for_log(1, "discovery: answered", 5s));
  EXPECT_EQ(lan.count_in_log(0, request_from(lan.tool_ip())), 2u) << lan.device_log(0);
  EXPECT_EQ(lan.count_in_log(1, request_from(lan.second_ip())), 1u) << lan.device_log(1);
  EXPECT_EQ(lan.count_in_log(1, "discovery: request from"), 1u) << lan.device_log(1);
  search.stop();
}

TEST(DiscoveryLan, SimulatorsAnswerAsTheirInterfaceWhenNotTold) {
  REQUIRE_LAN();
  PrivateLan::Options options;
  options.devices = 2;
  options.pass_identity = false;
  PrivateLan lan(options);
  ASSERT_TRUE(lan.ok()) << lan.error();

  RecordingSink sink;
  DeviceSearch search;
  lan.run_in_tool([&] { search.start(&sink); });
  send_one_request(lan, search);
  ASSERT_TRUE(sink.wait_for(2));
  EXPECT_EQ(sorted(sink.devices()), expected_devices(lan));
  search.stop();
}

TEST(DiscoveryLan, SimulatorAnswerOptions) {
  REQUIRE_LAN();
  struct Case {
    const char* what;
    std::vector<std::string> sim_args;
    std::vector<Device> answers;  // what one device's answers bring, in order
  };
  const Case cases[] = {
      {"each answer twice", {"--answer-times", "2", "--id", "twice", "--ip", "1.1.1.1", "--mac", "m"},
       {{"twice", "1.1.1.1", "m"}, {"twice", "1.1.1.1", "m"}}},
      {"a burst of distinct devices",
       {"--burst", "3", "--id", "b", "--ip", "1.1.1.1", "--mac", "02:00:00:00:00:00"},
       {{"b-1", "1.1.1.1", "02:00:00:00:00:01"},
        {"b-2", "1.1.1.1", "02:00:00:00:00:02"},
        {"b-3", "1.1.1.1", "02:00:00:00:00:03"}}},
      {"a raw answer after a delay",
       {"--answer-delay-ms", "50", "--answer-raw",
        "<event><type>ack</type><active>search</active><id>raw</id></event>"},
       {{"raw", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateLan::Options options;
    options.pass_identity = false;
    options.sim_args = c.sim_args;
    PrivateLan lan(options);
    ASSERT_TRUE(lan.ok()) << lan.error();
    RecordingSink sink;
    DeviceSearch search;
    lan.run_in_tool([&] { search.start(&sink); });
    send_one_request(lan, search);
    ASSERT_TRUE(sink.wait_for(c.answers.size()));
    ASSERT_TRUE(lan.wait_for_log(0, "discovery: answered", 5s));
    search.stop();
    EXPECT_EQ(sink.devices(), c.answers);
  }
}

TEST(DiscoveryLan, SimulatorIgnoresAnswersAndOtherDatagrams) {
  REQUIRE_LAN();
  PrivateLan lan(1);
  ASSERT_TRUE(lan.ok()) << lan.error();
  const std::string device = lan.devices()[0].ip;
  lan.run_in_tool([&] {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(DISCOVERY_PORT);
    to.sin_addr.s_addr = inet_addr(device.c_str());
    for (const std::string text :
         {"<event><active>search</active><type>ack</type><id>x</id></event>",
          "<event><active>Search</active><type>req</type></event>", "junk"}) {
      ::sendto(s, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ::close(s);
  });
  test_support::wait_until([&] { return lan.count_in_log(0, "discovery: ignored") >= 3; }, 5s);
  EXPECT_EQ(lan.count_in_log(0, "discovery: ignored"), 3u) << lan.device_log(0);
  EXPECT_EQ(lan.count_in_log(0, "discovery: answered"), 0u) << lan.device_log(0);
}
