#pragma once
// The devices that answered a search, collected the way the dialog's list does
// it: one entry per distinct (id, ip, mac), compared exactly, newest first.

#include <mutex>
#include <string>
#include <vector>

#include "discovery/device_sink.h"

namespace cli {

struct FoundDevice {
  std::string id;
  std::string ip;
  std::string mac;
  bool operator==(const FoundDevice&) const = default;
};

class DeviceList final : public DeviceSink {
 public:
  // Called on the discovery thread.
  void AddDevice(const char* id, const char* ip, const char* mac) override;
  std::vector<FoundDevice> newest_first() const;

 private:
  mutable std::mutex mutex_;
  std::vector<FoundDevice> in_arrival_order_;
};

}  // namespace cli
