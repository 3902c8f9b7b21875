#pragma once
// ketra check: loads an image and checks its CRC-32 as the dialog does.

#include <string>

namespace cli {

struct CheckOptions {
  std::string image;
  bool json = false;
};

int run_check(const CheckOptions& options);

}  // namespace cli
