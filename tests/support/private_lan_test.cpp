// The private LAN itself: a broadcast from the tool's namespace reaches every
// device namespace and never the machine's own, and nothing is left behind.
#include "tests/support/private_lan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

using ketra::test::PrivateLan;

namespace {

// A UDP socket bound to 0.0.0.0:port (0: any) with broadcasting allowed.
int udp_socket(std::uint16_t port = 0) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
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
  if (::poll(&p, 1, timeout_ms) != 1) return {};
  char buf[256];
  const ssize_t n = ::recv(s, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, n) : std::string();
}

bool netns_exists(const std::string& name) {
  return ::access(("/run/netns/" + name).c_str(), F_OK) == 0;
}

}  // namespace

TEST(PrivateLan, BroadcastFromToolReachesEveryDeviceAndStaysInside) {
  if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  PrivateLan lan(PrivateLan::without_sims(2));
  ASSERT_TRUE(lan.ok()) << lan.error();

  // A socket in the machine's own namespace, on the port the devices listen on:
  // a leak out of the LAN would land here.
  const int outside = udp_socket();
  const std::uint16_t port = port_of(outside);

  int listeners[2];
  for (int i = 0; i < 2; ++i) {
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
  EXPECT_EQ(receive(outside, 200), "");
  for (int s : {outside, listeners[0], listeners[1], sender}) ::close(s);
}

TEST(PrivateLan, ToolCommandRunsInsideAndTeardownRemovesEveryNamespace) {
  if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> names;
  {
    PrivateLan lan(PrivateLan::without_sims(1));
    ASSERT_TRUE(lan.ok()) << lan.error();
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
    auto inside = lan.enter_tool();
    EXPECT_TRUE(can_bind_tool_ip());
  }
  EXPECT_FALSE(can_bind_tool_ip());
  EXPECT_TRUE(lan.run_in_tool(can_bind_tool_ip));
}
