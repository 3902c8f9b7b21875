#include "discovery/found_devices.h"

namespace discovery {

void FoundDevices::AddDevice(const char* id, const char* ip, const char* mac) {
  FoundDevice device{id ? id : "", ip ? ip : "", mac ? mac : ""};
  // The texts end at their first NUL byte, so NUL can separate them in one key.
  std::string key = device.id;
  key.push_back('\0');
  key += device.ip;
  key.push_back('\0');
  key += device.mac;
  std::lock_guard lock(mutex_);
  // A repeated answer keeps the place of the first one, as in the dialog.
  if (!seen_.insert(std::move(key)).second) return;
  in_arrival_order_.push_back(std::move(device));
}

std::vector<FoundDevice> FoundDevices::newest_first() const {
  std::lock_guard lock(mutex_);
  return {in_arrival_order_.rbegin(), in_arrival_order_.rend()};
}

}  // namespace discovery
