#pragma once
// ketra devices: the devices this site is known to have, those that did not
// answer the last search among them, and forgetting one.

#include <string>

namespace CLI {
class App;
}

namespace cli {

struct DevicesOptions {
  bool missing = false;  // only those that did not answer the last search
  bool json = false;
  std::string forget;   // a device to forget: its IP, ID or MAC; empty: none
  std::string history;  // the journal whose devices these are; empty: $KETRA_HISTORY or the user's own
};

int run_devices(const DevicesOptions& options);

// Declares `ketra devices` on app, with a callback that runs it and leaves
// its exit code in exit_code.
void add_devices_command(CLI::App& app, int& exit_code);

}  // namespace cli
