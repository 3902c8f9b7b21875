#pragma once
// ketra search: lists the devices that answer a search.

#include <string>
#include <vector>

#include "cli/address_range.h"
#include "cli/request_pacing.h"

namespace cli {

struct SearchOptions {
  double wait_seconds = 3;  // after the last request
  std::string interface;    // empty: every suitable interface
  std::vector<AddressRange> ranges;    // also asked address by address
  double rate = DEFAULT_REQUEST_RATE;  // requests per second to those addresses
  bool json = false;
};

int run_search(const SearchOptions& options);

}  // namespace cli
