#pragma once
// Options that every side of the simulated device shares.

#include <string>

struct SimConfig {
  // Loopback unless told otherwise: on a shared network a simulator that
  // listens everywhere is found by colleagues' searches and takes their upgrades.
  std::string bind = "127.0.0.1";
  std::string ready_file;        // where to write the real ports once listening
};
