#pragma once
// One search: send the request on every suitable interface (and, with ranges,
// to each of their addresses), collect the answers for a while, stop. Shared
// by `ketra search` and `ketra upgrade --all`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/address_range.h"
#include "cli/device_list.h"
#include "cli/request_pacing.h"

namespace cli {

struct DiscoveryRequest {
  // How long to listen after the last request went out.
  std::chrono::milliseconds wait{3000};
  std::string only_interface;  // empty: every suitable interface
  std::vector<AddressRange> ranges;
  double rate = DEFAULT_REQUEST_RATE;  // requests per second to the ranges' hosts
  std::string who = "ketra";           // what notices on standard error start with
  // Waits until the time given: false when the search is to end at once (a
  // signal came). Empty: a plain sleep.
  std::function<bool(std::chrono::steady_clock::time_point)> pause_until;
};

struct DiscoveryResult {
  std::vector<FoundDevice> devices;  // newest first
  std::string error;                 // set when the search could not run at all
  std::uint64_t answers_lost = 0;    // dropped by the kernel: the list may be short
  bool interrupted = false;          // pause_until cut it short; devices is empty
};

DiscoveryResult discover_devices(const DiscoveryRequest& request);

// The warning for answers_lost, or empty when none were lost.
std::string lost_answers_text(std::uint64_t answers_lost);

}  // namespace cli
