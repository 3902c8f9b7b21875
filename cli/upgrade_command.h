#pragma once
// ketra upgrade: one image to many devices at once.

#include <string>
#include <vector>

#include "cli/address_range.h"
#include "cli/request_pacing.h"
#include "upgrade/app_upgrade.h"

namespace cli {

struct UpgradeOptions {
  std::string image;
  std::vector<std::string> ips;  // --ip, in the order given
  bool all = false;              // every device that answers a search
  double wait_seconds = 3;       // how long --all listens for answers
  std::vector<AddressRange> ranges;    // --all also asks these address by address
  double rate = DEFAULT_REQUEST_RATE;  // requests per second to them
  bool reboot = false;
  bool json = false;
  double stall_timeout_seconds = DEFAULT_STALL_TIMEOUT_MS / 1000.0;
};

int run_upgrade(const UpgradeOptions& options);

}  // namespace cli
