#pragma once
// Where a search request must go to reach every attached network: a limited
// broadcast (255.255.255.255) leaves through the interface of the default route
// only, so the request also goes out once per interface, to that interface's
// own broadcast address.

#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

struct BroadcastTarget {
  std::string interface;
  sockaddr_in address;  // the interface's broadcast address, port 8400
  // The networks of the interface's IPv4 addresses, host byte order: hosts
  // on its link, which a broadcast out of it reaches.
  struct Network {
    std::uint32_t address = 0;  // host bits clear
    std::uint32_t mask = 0;
  };
  std::vector<Network> networks;
};

struct BroadcastTargets {
  std::vector<BroadcastTarget> targets;
  std::string error;  // set when the named interface cannot be used
};

// One target per up, broadcast-capable IPv4 interface other than loopback, in
// the order of the list; only the interface called only_interface when that is
// not empty. An interface without a broadcast address gets 255.255.255.255.
BroadcastTargets broadcast_targets(const ifaddrs* list, const std::string& only_interface);

// The same over the interfaces that the calling thread sees (getifaddrs lists
// those of its network namespace).
BroadcastTargets local_broadcast_targets(const std::string& only_interface);
