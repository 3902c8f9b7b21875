// Which interfaces a search request is sent through, over a hand-made
// interface list: the host's own list would make the test depend on the machine.
#include "discovery/broadcast_targets.h"
#include "discovery/sweep.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Builds a linked list of the kind getifaddrs returns, without asking the system. Each node points
// at the name and addresses stored in its own entry, so the list must outlive any use of head(),
// and a copy's nodes would still point into the original.
class InterfaceList {
 public:
  // broadcast, netmask: empty for none.
  InterfaceList& add(const char* name, unsigned flags, const char* address, const char* broadcast = "",
                     const char* netmask = "") {
    Entry& e = entries_.emplace_back();
    e.name = name;
    e.addr.sin_family = AF_INET;
    inet_pton(AF_INET, address, &e.addr.sin_addr);
    // Taken after the name is assigned, since assigning may move the text; a short name can live
    // inside the string object itself, so the entry must stay put too.
    e.node.ifa_name = e.name.data();
    e.node.ifa_flags = flags;
    e.node.ifa_addr = reinterpret_cast<sockaddr*>(&e.addr);
    if (*netmask) {
      e.netmask.sin_family = AF_INET;
      inet_pton(AF_INET, netmask, &e.netmask.sin_addr);
      e.node.ifa_netmask = reinterpret_cast<sockaddr*>(&e.netmask);
    }
    // Without a broadcast text the pointer stays null, which is how an interface that can
    // broadcast but gives no address is made.
    if (*broadcast) {
      e.broadcast.sin_family = AF_INET;
      inet_pton(AF_INET, broadcast, &e.broadcast.sin_addr);
      e.node.ifa_broadaddr = reinterpret_cast<sockaddr*>(&e.broadcast);
    }
    return *this;
  }
  // An IPv6 or link-layer entry: a name without an IPv4 address.
  InterfaceList& add_other(const char* name, unsigned flags) {
    Entry& e = entries_.emplace_back();
    e.name = name;
    // Only the family is filled in; it alone marks the entry as not IPv4.
    e.addr.sin_family = AF_INET6;
    e.node.ifa_name = e.name.data();
    e.node.ifa_flags = flags;
    e.node.ifa_addr = reinterpret_cast<sockaddr*>(&e.addr);
    return *this;
  }
  // Links the nodes afresh on each call, so entries added since the last call are included. An
  // empty list gives null.
  const ifaddrs* head() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      entries_[i].node.ifa_next = i + 1 < entries_.size() ? &entries_[i + 1].node : nullptr;
    }
    return entries_.empty() ? nullptr : &entries_.front().node;
  }

 private:
  struct Entry {
    std::string name;
    sockaddr_in addr{};
    sockaddr_in broadcast{};
    sockaddr_in netmask{};
    ifaddrs node{};
  };
  // A vector would move its entries as it grows, leaving the pointers inside the nodes aimed at
  // freed storage.
  std::deque<Entry> entries_;  // stable addresses
};

constexpr unsigned UP_BROADCAST = IFF_UP | IFF_BROADCAST;

std::vector<std::string> described(const BroadcastTargets& result) {
  std::vector<std::string> out;
  for (const auto& t : result.targets) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &t.address.sin_addr, text, sizeof text);
    out.push_back(t.interface + " " + text + ":" + std::to_string(ntohs(t.address.sin_port)));
  }
  return out;
}

InterfaceList typical_host() {
  InterfaceList list;
  list.add("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1")
      .add("eth0", UP_BROADCAST, "192.168.1.20", "192.168.1.255")
      .add("eth0", UP_BROADCAST, "10.9.0.20", "10.9.255.255")  // a second address
      .add_other("eth0", UP_BROADCAST)
      .add("wlan0", IFF_BROADCAST, "172.16.0.5", "172.16.255.255")  // down
      .add("tun0", IFF_UP | IFF_POINTOPOINT, "10.8.0.2")
      .add("eth1", UP_BROADCAST, "192.168.7.1");  // broadcast-capable, no address given
  // Returning by value keeps the node pointers good: if the list is moved at all, a moved deque
  // hands over its elements where they lie.
  return list;
}

TEST(BroadcastTargets, OneRequestPerUpBroadcastInterfaceToItsOwnBroadcastAddress) {
  InterfaceList list = typical_host();
  const BroadcastTargets result = broadcast_targets(list.head(), "");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(described(result),
            (std::vector<std::string>{"eth0 192.168.1.255:8400", "eth1 255.255.255.255:8400"}));
}

TEST(BroadcastTargets, OneInterfaceHostSendsExactlyOneRequest) {
  InterfaceList list;
  list.add("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1").add("eth0", UP_BROADCAST, "10.0.0.5", "10.0.0.255");
  EXPECT_EQ(described(broadcast_targets(list.head(), "")),
            (std::vector<std::string>{"eth0 10.0.0.255:8400"}));
}

TEST(BroadcastTargets, NamedInterfaceIsTheOnlyOneOrAClearError) {
  struct Case {
    const char* name;
    std::vector<std::string> targets;
    const char* error_part;  // empty: no error
  };
  // Unlike a search with no name given, naming an unsuitable interface is an error that says why:
  // wlan0 lacks IFF_UP, and tun0 is up but lacks IFF_BROADCAST.
  const Case cases[] = {
      {"eth1", {"eth1 255.255.255.255:8400"}, ""},
      {"eth9", {}, "there is no network interface 'eth9'"},
      {"wlan0", {}, "is down"},
      {"lo", {}, "loopback"},
      {"tun0", {}, "cannot broadcast"},
      {"Eth0", {}, "no network interface 'Eth0'"},  // names are exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterfaceList list = typical_host();
    const BroadcastTargets result = broadcast_targets(list.head(), c.name);
    EXPECT_EQ(described(result), c.targets);
    // An empty error_part demands an empty error. Searching for it as a substring would match any
    // message.
    if (*c.error_part) {
      EXPECT_NE(result.error.find(c.error_part), std::string::npos) << result.error;
    } else {
      EXPECT_EQ(result.error, "");
    }
  }
}

TEST(BroadcastTargets, NoSuitableInterfaceGivesNoTargetAndNoError) {
  InterfaceList list;
  list.add("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1");
  const BroadcastTargets result = broadcast_targets(list.head(), "");
  EXPECT_TRUE(result.targets.empty());
  EXPECT_EQ(result.error, "");
  // A null head stands for a host with no interfaces at all.
  EXPECT_TRUE(broadcast_targets(nullptr, "").targets.empty());
}

// A ranged search asks one by one only the hosts no link of the search holds:
// those on a network of an interface it goes out by hear that interface's
// broadcast (asking each would fill the neighbour table with addresses nobody
// has).
TEST(SweepPlan, HostsOnALinkHearItsBroadcastOnlyTheOthersAreAskedOneByOne) {
  InterfaceList list;
  list.add("eth0", UP_BROADCAST, "192.168.1.20", "192.168.1.255", "255.255.255.0")
      .add("eth0", UP_BROADCAST, "10.9.0.20", "10.9.255.255", "255.255.0.0")  // a second address
      .add("eth1", UP_BROADCAST, "172.16.4.1", "172.16.4.255", "255.255.255.0");
  const BroadcastTargets targets = broadcast_targets(list.head(), "");
  // A /20 has 4096 - 2 = 4094 hosts. The /24 inside it takes away all 256 of its addresses, since
  // its .0 and .255 are ordinary hosts of the /20, leaving 3838 to ask. Searched as a /24 itself,
  // it has only 254 hosts. Asked and on_link together make up the range's hosts.
  const struct {
    const char* range;
    std::uint64_t asked, on_link;
    std::vector<std::string> links;
  } cases[] = {
      {"192.168.0.0/20", 4094 - 256, 256, {"eth0"}},  // its /24 inside a /20
      {"192.168.1.0/24", 0, 254, {"eth0"}},
      {"10.9.3.0/24", 0, 254, {"eth0"}},              // the second address's network
      {"172.16.0.0/20", 4094 - 256, 256, {"eth1"}},
      {"10.200.0.0/16", 65534, 0, {}},                // behind a router
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const discovery::SweepPlan plan =
        discovery::plan_sweep({*discovery::parse_range(c.range).range}, 1000, targets);
    EXPECT_EQ(plan.hosts, c.asked);
    EXPECT_EQ(plan.on_link, c.on_link);
    EXPECT_EQ(plan.links, c.links);
    EXPECT_EQ(discovery::count_of(plan.asked), c.asked);
    // Rounded up, so a last partial take counts: 3838 hosts make 4 takes, 65,534 make 66, and none
    // make 0.
    EXPECT_EQ(plan.takes.count(), static_cast<long>((c.asked + 999) / 1000));
  }
}

}  // namespace
