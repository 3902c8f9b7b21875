#pragma once
// ketra search: lists the devices that answer a search.

#include <string>
#include <vector>

#include "discovery/address_range.h"
#include "discovery/request_pacing.h"

namespace cli {

struct SearchOptions {
  double wait_seconds = 3;  // after the last request
  std::string interface;    // empty: every suitable interface
  std::vector<discovery::AddressRange> ranges;    // also asked address by address
  double rate = discovery::DEFAULT_REQUEST_RATE;  // requests per second to those addresses
  bool json = false;
};

int run_search(const SearchOptions& options);

}  // namespace cli
