/*
 * Picks an id, IP and MAC from the machine's interfaces in two passes over the getifaddrs list,
 * because each entry there carries one address of one family. The first pass settles the IPv4
 * address and remembers the interface name, which the second uses to find the MAC. Whatever is not
 * found keeps its default.
 */
#include "tools/device_sim/device_identity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

DeviceIdentity own_identity() {
  DeviceIdentity identity{"ketra-sim-0", "0.0.0.0", "00:00:00:00:00:00"};
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return identity;

  std::string name;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    identity.ip = text;
    identity.id = "ketra-sim-" + std::to_string(ntohl(in->sin_addr.s_addr) & 0xff);
    name = i->ifa_name;
    break;
  }
  // The link-layer entry of the same interface holds its MAC; reading it this way
  // (rather than from /sys) gives the namespace's own view.
  for (ifaddrs* i = list; i && !name.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET || name != i->ifa_name) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
    if (ll->sll_halen != 6) continue;
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0], ll->sll_addr[1],
                  ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
    identity.mac = text;
    break;
  }
  ::freeifaddrs(list);
  return identity;
}
