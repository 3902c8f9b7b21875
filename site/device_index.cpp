/*
 * Sorts device positions into three hash maps, so that matching a record needs no scan.
 */
#include "site/device_index.h"

namespace site::detail {

void named_key(std::string& out, std::string_view id, std::string_view mac) {
  // The length marks where the ID ends: "ab" with "c" gives 2:abc, "a" with "bc" 1:abc.
  out.assign(std::to_string(id.size()));
  out += ':';
  out += id;
  out += mac;
}

DeviceIndex::DeviceIndex(const std::vector<DeviceKey>& devices) {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const DeviceKey& d = devices[i];
    by_ip_[d.ip].push_back(i);
    if (d.named()) {
      named_key(key_, *d.id, *d.mac);
      by_name_[key_].push_back(i);
    } else {
      unnamed_by_ip_[d.ip].push_back(i);
    }
  }
}

}  // namespace site::detail
