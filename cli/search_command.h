#pragma once
// ketra search: lists the devices that answer a search.

#include <string>

namespace cli {

struct SearchOptions {
  double wait_seconds = 3;
  std::string interface;  // empty: every suitable interface
  bool json = false;
};

int run_search(const SearchOptions& options);

}  // namespace cli
