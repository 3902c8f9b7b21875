#pragma once
// Options that every side of the simulated device shares.

#include <string>

struct SimConfig {
  std::string bind = "0.0.0.0";  // address to listen on
  std::string ready_file;        // where to write the real ports once listening
};
