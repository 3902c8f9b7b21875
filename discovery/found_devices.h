#pragma once
// The devices that answered a search, collected the way the dialog's list does
// it: one entry per distinct (id, ip, mac), compared exactly, newest first.
// A set of the answers' exact bytes sits beside the list, so each answer costs
// the same however many came before it: a site of fifty thousand devices is
// read as fast as it answers.

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "discovery/device_sink.h"

namespace discovery {

struct FoundDevice {
  std::string id;
  std::string ip;
  std::string mac;
  bool operator==(const FoundDevice&) const = default;
};

class FoundDevices final : public DeviceSink {
 public:
  // Called on the discovery thread.
  void AddDevice(const char* id, const char* ip, const char* mac) override;
  std::vector<FoundDevice> newest_first() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::string> seen_;  // id, ip and mac joined by NUL bytes
  std::vector<FoundDevice> in_arrival_order_;
};

}  // namespace discovery
