#pragma once
// Whether a record of the history is about a given device. A device names
// itself with an ID and a MAC when it answers a search; its IP may change from
// one visit to the next (DHCP), and another device may have that IP by then.
// So two devices are the same when both have an ID and a MAC and those match;
// otherwise (a device given by address alone, say) when their IPs match.

#include <optional>
#include <string>

namespace site {

struct DeviceKey {
  std::string ip;
  std::optional<std::string> id;   // as a search gave it
  std::optional<std::string> mac;

  // Both an ID and a MAC, neither empty.
  bool named() const { return id && mac && !id->empty() && !mac->empty(); }
};

}  // namespace site
