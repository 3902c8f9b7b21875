#pragma once
// ketra check: loads an image and checks its CRC-32 as the dialog does.

#include <string>

namespace CLI {
class App;
}

namespace cli {

struct CheckOptions {
  std::string image;
  bool json = false;
};

int run_check(const CheckOptions& options);

// Declares `ketra check` on app, its options and their checks, with a callback that runs it and
// leaves its exit code in exit_code.
void add_check_command(CLI::App& app, int& exit_code);

}  // namespace cli
