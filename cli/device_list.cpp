#include "cli/device_list.h"

#include <algorithm>

namespace cli {

void DeviceList::AddDevice(const char* id, const char* ip, const char* mac) {
  FoundDevice device{id ? id : "", ip ? ip : "", mac ? mac : ""};
  std::lock_guard lock(mutex_);
  // A repeated answer keeps the place of the first one, as in the dialog.
  if (std::find(in_arrival_order_.begin(), in_arrival_order_.end(), device) != in_arrival_order_.end()) {
    return;
  }
  in_arrival_order_.push_back(std::move(device));
}

std::vector<FoundDevice> DeviceList::newest_first() const {
  std::lock_guard lock(mutex_);
  return {in_arrival_order_.rbegin(), in_arrival_order_.rend()};
}

}  // namespace cli
