// The private LAN itself: a broadcast from the tool's namespace reaches every
// device namespace and never the machine's own, and nothing is left behind.
#include "tests/support/private_lan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using ketra::test::PrivateLan;

namespace {

// A UDP socket bound to 0.0.0.0:port (0: any) with broadcasting allowed.
int udp_socket(std::uint16_t port = 0) {
  // A socket belongs to the network namespace of the thread that creates it, so where this helper
  // is called decides which network the socket sees.
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  // With port 0 the system picks a free port, which port_of() can then read. A failed bind marks
  // the test as failed but still returns the socket.
  EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return s;
}

std::uint16_t port_of(int s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

std::string receive(int s, int timeout_ms) {
  pollfd p{s, POLLIN, 0};
  // A timeout gives an empty string, just as a failed read does, so the tests send non-empty texts
  // and take "" to mean that nothing came.
  if (::poll(&p, 1, timeout_ms) != 1) return {};
  char buf[256];
  const ssize_t n = ::recv(s, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, n) : std::string();
}

bool netns_exists(const std::string& name) {
  return ::access(("/run/netns/" + name).c_str(), F_OK) == 0;
}

// Every namespace of the machine whose name starts with prefix.
std::vector<std::string> netns_starting_with(const std::string& prefix) {
  std::vector<std::string> found;
  std::error_code ignored;
  // With the error code, a folder that is missing gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) found.push_back(name);
  }
  return found;
}

// Sends text to address:port from a socket in the tool's namespace.
void send_from_tool(PrivateLan& lan, const std::string& address, std::uint16_t port, const char* text) {
  // Only the creation has to happen inside the namespace. The sendto below runs on the test's own
  // thread, yet still leaves through the tool's interfaces.
  const int sender = lan.run_in_tool([] { return udp_socket(); });
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = inet_addr(address.c_str());
  EXPECT_EQ(::sendto(sender, text, std::strlen(text), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(std::strlen(text)))
      << address;
  ::close(sender);
}

}  // namespace

TEST(PrivateLan, BroadcastFromToolReachesEveryDeviceAndStaysInside) {
  if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  PrivateLan lan(PrivateLan::without_sims(2));
  ASSERT_TRUE(lan.ok()) << lan.error();

  // A socket in the machine's own namespace, on the port the devices listen on:
  // a leak out of the LAN would land here.
  const int outside = udp_socket();
  // Each namespace has its own set of ports, so the devices can bind this same number while the
  // outside socket holds it.
  const std::uint16_t port = port_of(outside);

  int listeners[2];
  for (int i = 0; i < 2; ++i) {
    // The listeners are bound before anything is sent, because a datagram that arrives at an
    // unbound port is dropped, not queued.
    lan.run_in_netns(lan.devices()[i].netns, [&] { listeners[i] = udp_socket(port); });
  }
  const int sender = lan.run_in_tool([] { return udp_socket(); });

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  ASSERT_EQ(::sendto(sender, "hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 5)
      << "the limited broadcast must leave by the LAN's default route";

  EXPECT_EQ(receive(listeners[0], 5000), "hello");
  EXPECT_EQ(receive(listeners[1], 5000), "hello");
  // This check comes after both devices have the datagram, so a leaked copy has had time to
  // arrive. Silence can only be shown by waiting, hence the short timeout.
  EXPECT_EQ(receive(outside, 200), "");
  for (int s : {outside, listeners[0], listeners[1], sender}) ::close(s);
}

TEST(PrivateLan, ToolCommandRunsInsideAndTeardownRemovesEveryNamespace) {
  if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> names;
  {
    PrivateLan lan(PrivateLan::without_sims(1));
    ASSERT_TRUE(lan.ok()) << lan.error();
    // These are copies, since the strings inside lan are gone once the block ends and the names
    // are needed after that.
    names = {lan.tool_netns(), lan.devices()[0].netns};
    for (auto& n : names) EXPECT_TRUE(netns_exists(n)) << n;

    std::string out;
    EXPECT_EQ(lan.run_command_in_tool({"ip", "-4", "-o", "addr", "show", "dev", "eth0"}, &out), 0);
    EXPECT_NE(out.find(lan.tool_ip() + "/24"), std::string::npos) << out;
    EXPECT_EQ(lan.run_command_in_tool({"sh", "-c", "exit 3"}), 3);
  }
  for (auto& n : names) EXPECT_FALSE(netns_exists(n)) << n;
}

TEST(PrivateLan, ThreadEntersTheToolNamespaceForAWhileAndComesBack) {
  if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  PrivateLan lan(PrivateLan::without_sims(1));
  ASSERT_TRUE(lan.ok()) << lan.error();
  // The tool's address exists only inside its namespace.
  const auto can_bind_tool_ip = [&] {
    // A new socket is made on each call, because an existing one would stay in the namespace it
    // was created in. The port is left at 0, so a port in use cannot make the bind fail.
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(lan.tool_ip().c_str());
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
  };
  EXPECT_FALSE(can_bind_tool_ip());
  {
    // The guard moves this very thread, so it needs a block of its own: the check after the block
    // relies on its destructor having run.
    auto inside = lan.enter_tool();
    EXPECT_TRUE(can_bind_tool_ip());
  }
  EXPECT_FALSE(can_bind_tool_ip());
  // Here the lambda runs on a fresh thread, and its bool is handed back through run_in_tool().
  EXPECT_TRUE(lan.run_in_tool(can_bind_tool_ip));
}

TEST(PrivateLan, SecondInterfaceIsReachedOnlyByItsOwnSubnetBroadcast) {
  if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  PrivateLan::Options options = PrivateLan::without_sims(1);
  options.second_devices = 1;
  PrivateLan lan(options);
  ASSERT_TRUE(lan.ok()) << lan.error();
  // This must stop the test on failure, as the lines below index both devices.
  ASSERT_EQ(lan.devices().size(), 2u);
  EXPECT_EQ(lan.devices()[0].segment, PrivateLan::Segment::lan);
  EXPECT_EQ(lan.devices()[1].segment, PrivateLan::Segment::second);
  EXPECT_NE(lan.devices()[0].id, lan.devices()[1].id);

  const int outside = udp_socket();
  const std::uint16_t port = port_of(outside);
  int on_lan = -1;
  int on_second = -1;
  lan.run_in_netns(lan.devices()[0].netns, [&] { on_lan = udp_socket(port); });
  lan.run_in_netns(lan.devices()[1].netns, [&] { on_second = udp_socket(port); });

  // The limited broadcast leaves by the default route only.
  send_from_tool(lan, "255.255.255.255", port, "limited");
  EXPECT_EQ(receive(on_lan, 5000), "limited");
  // This is sent only after the limited broadcast has arrived on the LAN. Had that one also
  // reached the second subnet, it would be first in the queue and the next receive would return
  // "limited".
  send_from_tool(lan, lan.second_broadcast_ip(), port, "second");
  EXPECT_EQ(receive(on_second, 5000), "second") << "the second subnet's own broadcast reaches it";
  // Nothing but "second" came to the second subnet, nothing at all outside.
  EXPECT_EQ(receive(on_second, 200), "");
  EXPECT_EQ(receive(outside, 200), "");
  for (int s : {outside, on_lan, on_second}) ::close(s);
}

TEST(PrivateLan, RouterCarriesUnicastToTheRemoteSubnetButNoBroadcast) {
  if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  std::string prefix;
  {
    PrivateLan::Options options = PrivateLan::without_sims(1);
    options.routed_devices = 1;
    PrivateLan lan(options);
    ASSERT_TRUE(lan.ok()) << lan.error();
    // Cutting the four letters of "tool" turns kt-<pid>-<n>-tool into kt-<pid>-<n>-, which all
    // namespaces of this LAN share and other LANs do not. It is kept outside the block for the
    // check after teardown.
    prefix = lan.tool_netns().substr(0, lan.tool_netns().size() - std::strlen("tool"));
    ASSERT_EQ(lan.devices().size(), 2u);
    const PrivateLan::Device& remote = lan.devices()[1];
    EXPECT_EQ(remote.segment, PrivateLan::Segment::remote);
    const std::string remote_net = lan.remote_subnet().substr(0, lan.remote_subnet().rfind('.') + 1);
    EXPECT_EQ(remote.ip.rfind(remote_net, 0), 0u) << remote.ip << " in " << lan.remote_subnet();

    int on_remote = -1;
    lan.run_in_netns(remote.netns, [&] { on_remote = udp_socket(); });
    const std::uint16_t port = port_of(on_remote);
    send_from_tool(lan, "255.255.255.255", port, "limited");
    send_from_tool(lan, lan.broadcast_ip(), port, "subnet");
    send_from_tool(lan, remote.ip, port, "unicast");
    // Loopback and the veths keep the order: the broadcasts would be in front.
    EXPECT_EQ(receive(on_remote, 5000), "unicast");

    // And back: the remote device answers the tool through the router.
    const int tool_socket = lan.run_in_tool([] { return udp_socket(); });
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The tool's socket is bound to every address of its namespace, so the port alone has to be
    // looked up; the address comes from the LAN.
    to.sin_port = htons(port_of(tool_socket));
    to.sin_addr.s_addr = inet_addr(lan.tool_ip().c_str());
    ASSERT_EQ(::sendto(on_remote, "answer", 6, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 6);
    EXPECT_EQ(receive(tool_socket, 5000), "answer");
    ::close(tool_socket);
    ::close(on_remote);
    EXPECT_GE(netns_starting_with(prefix).size(), 6u) << "tool, LAN bridge, device, router, remote bridge, device";
  }
  // The prefix also covers the bridge and router namespaces, whose names the LAN does not hand
  // out, so one left behind would show up here.
  EXPECT_EQ(netns_starting_with(prefix), std::vector<std::string>{});
}

// A name that leads to the machine's own namespace (here one that root gave to
// the namespace this test started in) is never entered, however it is asked for: that would put a test's
// broadcast on the machine's network.
TEST(PrivateLan, TheMachinesOwnNamespaceIsNeverEnteredUnderAnyName) {
  if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  PrivateLan lan(PrivateLan::without_sims(1));
  ASSERT_TRUE(lan.ok()) << lan.error();
  const std::string name = "kt-" + std::to_string(::getpid()) + "-machine";
  ASSERT_EQ(std::system(("ip netns attach " + name + " " + std::to_string(::getpid())).c_str()), 0);
  struct Detach {
    std::string name;
    // Removes the name only; the namespace is this process's and stays.
    ~Detach() { (void)std::system(("ip netns del " + name).c_str()); }
  } detach{name};

  EXPECT_THROW(PrivateLan::ThreadInNetns{name}, std::runtime_error);
  bool ran = false;
  EXPECT_THROW(lan.run_in_netns(name, [&] { ran = true; }), std::runtime_error);
  EXPECT_FALSE(ran);
  // The LAN's own namespaces are entered as before.
  EXPECT_TRUE(lan.run_in_tool([] { return true; }));
}
