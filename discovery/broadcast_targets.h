#pragma once
// Where `ketra search` sends its request: a limited broadcast leaves through one
// interface only, so the request goes out once per interface, to that
// interface's own broadcast address.

#include <ifaddrs.h>
#include <netinet/in.h>

#include <string>
#include <vector>

namespace cli {

struct BroadcastTarget {
  std::string interface;
  sockaddr_in address;  // the interface's broadcast address, port 8400
};

struct BroadcastTargets {
  std::vector<BroadcastTarget> targets;
  std::string error;  // set when the named interface cannot be used
};

// One target per up, broadcast-capable IPv4 interface other than loopback, in
// the order of the list; only the interface called only_interface when that is
// not empty. An interface without a broadcast address gets 255.255.255.255.
BroadcastTargets broadcast_targets(const ifaddrs* list, const std::string& only_interface);

// The same over the host's interfaces (getifaddrs).
BroadcastTargets local_broadcast_targets(const std::string& only_interface);

}  // namespace cli
