/*
 * Turns a getifaddrs list into one broadcast destination per usable interface, together with the
 * networks on its link. broadcast_targets filters the entries in one walk and merges further
 * addresses of an interface into its first target. Only when a named interface yields no target is
 * the list walked again, by unsuitable_because, to word the reason. local_broadcast_targets
 * fetches the list from the system and frees it once the result is built.
 */
#include "discovery/broadcast_targets.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "discovery/device_search.h"

namespace {

// An interface without an address can be listed with a null ifa_addr, so the pointer is tested
// before the family.
bool is_ipv4(const ifaddrs* entry) {
  return entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET;
}

// Why a named interface cannot carry the request.
std::string unsuitable_because(const ifaddrs* list, const std::string& name) {
  bool named = false;
  bool ipv4 = false;
  bool up = false;
  bool loopback = false;
  bool broadcast = false;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name || name != entry->ifa_name) continue;
    named = true;
    if (!is_ipv4(entry)) continue;
    ipv4 = true;
    // Flags add up over all IPv4 entries of the name, so each check below asks whether any entry
    // had the flag.
    up = up || (entry->ifa_flags & IFF_UP);
    loopback = loopback || (entry->ifa_flags & IFF_LOOPBACK);
    broadcast = broadcast || (entry->ifa_flags & IFF_BROADCAST);
  }
  const std::string quoted = "'" + name + "'";
  if (!named) {
    return "there is no network interface " + quoted +
           "; list the interfaces with 'ip -brief address' and pass one of them";
  }
  if (!ipv4) return "interface " + quoted + " has no IPv4 address; give it one or pick another";
  if (loopback) return "interface " + quoted + " is the loopback interface; pick a network interface";
  if (!up) return "interface " + quoted + " is down; bring it up ('ip link set " + name + " up')";
  if (!broadcast) return "interface " + quoted + " cannot broadcast (point-to-point?); pick another";
  // Reached when up and broadcast were both seen, but not together on one entry.
  return "interface " + quoted + " has no up, broadcast-capable IPv4 address; pick another";
}

}  // namespace

BroadcastTargets broadcast_targets(const ifaddrs* list, const std::string& only_interface) {
  BroadcastTargets result;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name || !is_ipv4(entry)) continue;
    const unsigned flags = entry->ifa_flags;
    if (!(flags & IFF_UP) || (flags & IFF_LOOPBACK) || !(flags & IFF_BROADCAST)) continue;
    if (!only_interface.empty() && only_interface != entry->ifa_name) continue;
    // The networks of its addresses: hosts on its link.
    BroadcastTarget::Network network;
    if (const sockaddr* netmask = entry->ifa_netmask; netmask && netmask->sa_family == AF_INET) {
      network.mask = ntohl(reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr.s_addr);
      network.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr) & network.mask;
    }
    // An interface with several IPv4 addresses is listed once per address; one
    // request per interface is enough.
    const auto seen = std::find_if(result.targets.begin(), result.targets.end(),
                                   [&](const BroadcastTarget& t) { return t.interface == entry->ifa_name; });
    if (seen != result.targets.end()) {
      if (network.mask != 0) seen->networks.push_back(network);
      continue;
    }

    // The first usable entry of an interface decides where its request goes; later ones only add
    // networks.
    BroadcastTarget target{entry->ifa_name, {}, {}};
    if (network.mask != 0) target.networks.push_back(network);
    target.address.sin_family = AF_INET;
    target.address.sin_port = htons(DISCOVERY_PORT);
    const sockaddr* broadcast = entry->ifa_broadaddr;
    if (broadcast && broadcast->sa_family == AF_INET) {
      target.address.sin_addr = reinterpret_cast<const sockaddr_in*>(broadcast)->sin_addr;
    } else {
      target.address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    }
    result.targets.push_back(target);
  }
  // Finding no target is an error only for a named interface; otherwise the result is simply
  // empty.
  if (!only_interface.empty() && result.targets.empty()) {
    result.error = unsuitable_because(list, only_interface);
  }
  return result;
}

BroadcastTargets local_broadcast_targets(const std::string& only_interface) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    BroadcastTargets result;
    result.error = std::string("cannot list the network interfaces: ") + std::strerror(errno);
    return result;
  }
  // The result copies names and addresses out of the list, so it stays valid after the list is
  // freed.
  BroadcastTargets result = broadcast_targets(list, only_interface);
  ::freeifaddrs(list);
  return result;
}
