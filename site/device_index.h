#pragma once
// The rule of device_identity.h for many devices at once: which of a set of
// devices a record is about, found by hashing instead of comparing the record
// with each. Internal to the history's queries.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "site/device_identity.h"

namespace site::detail {

// One text for an ID and a MAC together, unambiguous whatever bytes they hold.
void named_key(std::string& out, std::string_view id, std::string_view mac);

// An ID and a MAC when both are given and not empty.
inline bool named(const std::optional<std::string_view>& id, const std::optional<std::string_view>& mac) {
  return id && mac && !id->empty() && !mac->empty();
}

class DeviceIndex {
 public:
  explicit DeviceIndex(const std::vector<DeviceKey>& devices);

  // Calls each(i) for every device i the record is about, once each: a
  // device is found either by its ID and MAC or by its IP, never both.
  template <class Each>
  void for_each_match(std::string_view ip, std::optional<std::string_view> id, std::optional<std::string_view> mac,
                      Each&& each) {
    auto all = [&](const std::unordered_map<std::string, std::vector<std::size_t>>& map, const std::string& key) {
      if (const auto found = map.find(key); found != map.end()) {
        for (const std::size_t i : found->second) each(i);
      }
    };
    ip_.assign(ip);
    if (named(id, mac)) {
      named_key(key_, *id, *mac);
      all(by_name_, key_);
      all(unnamed_by_ip_, ip_);
    } else {
      all(by_ip_, ip_);
    }
  }

 private:
  std::unordered_map<std::string, std::vector<std::size_t>> by_name_;        // named devices
  std::unordered_map<std::string, std::vector<std::size_t>> unnamed_by_ip_;  // devices without both
  std::unordered_map<std::string, std::vector<std::size_t>> by_ip_;          // every device
  std::string key_, ip_;  // reused, so a lookup allocates nothing once they are large enough
};

}  // namespace site::detail
