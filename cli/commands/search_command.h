#pragma once
// ketra search: lists the devices that answer a search.

#include <string>
#include <vector>

#include "discovery/address_range.h"
#include "discovery/request_pacing.h"

namespace CLI {
class App;
}

namespace cli {

struct SearchOptions {
  double wait_seconds = 3;  // after the last request
  std::string interface;    // empty: every suitable interface
  std::vector<discovery::AddressRange> ranges;    // also asked address by address
  double rate = discovery::DEFAULT_REQUEST_RATE;  // requests per second to those addresses
  bool json = false;
  std::string history;  // the answers are remembered beside this history; empty: $KETRA_HISTORY or the user's own
};

int run_search(const SearchOptions& options);

// Declares `ketra search` on app, its options and their checks, with a callback that runs it and
// leaves its exit code in exit_code.
void add_search_command(CLI::App& app, int& exit_code);

}  // namespace cli
