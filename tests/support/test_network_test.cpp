// The tests' own addresses and ports: each one given out to one holder at a
// time, within a process and across processes, and usable for what tests do
// with them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/unique_fd.h"
#include "tests/support/test_network.h"

using namespace std::chrono_literals;
using test_support::TestAddress;
using test_support::TestPort;

namespace {

// Whether a socket of this type binds address:port.
bool binds(const std::string& address, std::uint16_t port, int type) {
  const platform::UniqueFd s(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return s && ::bind(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

// What claiming ip says, from a process of its own: empty when it got it.
std::string claimed_in_a_child(const std::string& ip) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string said;
    try {
      TestAddress::claim(ip);
    } catch (const std::runtime_error& e) {
      said = e.what();
    }
    [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  return said;
}

}  // namespace

TEST(TestNetwork, FreshAddressesAreTheirOwnAndListenOnTheDevicesPort) {
  const std::vector<TestAddress> addresses = test_support::test_addresses(50);
  std::set<std::string> seen;
  for (const TestAddress& a : addresses) {
    EXPECT_EQ(a.ip().rfind("127.77.", 0), 0u) << a.ip();
    EXPECT_TRUE(seen.insert(a.ip()).second) << a.ip() << " given out twice";
    EXPECT_TRUE(binds(a.ip(), 9800, SOCK_STREAM)) << a.ip();
  }
}

TEST(TestNetwork, AnAddressGivenOutAlreadyIsRefusedSayingWhoHasIt) {
  std::optional<TestAddress> held = TestAddress();
  const std::string ip = held->ip();
  // Within this process and from another one alike.
  try {
    TestAddress::claim(ip);
    ADD_FAILURE() << ip << " was given out twice";
  } catch (const std::runtime_error& e) {
    const std::string said = e.what();
    EXPECT_NE(said.find(ip + " is given out already, to pid " + std::to_string(::getpid())), std::string::npos)
        << said;
    EXPECT_NE(said.find("TestNetwork.AnAddressGivenOutAlreadyIsRefusedSayingWhoHasIt"), std::string::npos) << said;
  }
  EXPECT_NE(claimed_in_a_child(ip).find("is given out already"), std::string::npos);

  // Let go, it may be claimed; an address that is not loopback is no test's.
  held.reset();
  EXPECT_EQ(claimed_in_a_child(ip), "");
  EXPECT_THROW(TestAddress::claim("10.0.0.1"), std::runtime_error);
}

TEST(TestNetwork, AClaimWithAWaitGetsTheAddressOnceItsHolderLetsGo) {
  std::optional<TestAddress> held = TestAddress();
  const std::string ip = held->ip();
  std::thread letting_go([&] {
    std::this_thread::sleep_for(200ms);  // the holder's own work
    held.reset();
  });
  const TestAddress claimed = TestAddress::claim(ip, 30s);
  letting_go.join();
  EXPECT_EQ(claimed.ip(), ip);
}

TEST(TestNetwork, PortsAreFreeForBothKindsAndNeverTwice) {
  const TestPort one, two;
  EXPECT_NE(one.number(), two.number());
  for (const TestPort* port : {&one, &two}) {
    EXPECT_GE(port->number(), 20000);
    EXPECT_LT(port->number(), 32768);  // below the system's own
    EXPECT_TRUE(binds("0.0.0.0", *port, SOCK_DGRAM)) << port->number();
    EXPECT_TRUE(binds("0.0.0.0", *port, SOCK_STREAM)) << port->number();
  }
}

TEST(TestNetwork, ABookGivesEachNameItsOwnAddress) {
  test_support::AddressBook book;
  const std::string good = book["good"];
  EXPECT_EQ(book["good"], good);
  EXPECT_NE(book["failing"], good);
}
