#pragma once
// One search on every suitable interface: send the request, collect the answers
// for a while, stop. Shared by `ketra search` and `ketra upgrade --all`.

#include <chrono>
#include <string>
#include <vector>

#include "cli/device_list.h"

namespace cli {

struct DiscoveryResult {
  std::vector<FoundDevice> devices;  // newest first
  std::string error;                 // set when the search could not run at all
};

DiscoveryResult discover_devices(std::chrono::milliseconds wait, const std::string& only_interface);

}  // namespace cli
