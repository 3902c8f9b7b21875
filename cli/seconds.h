#pragma once
// Durations given on the command line in seconds, possibly fractional.

#include <chrono>
#include <cmath>

namespace cli {

inline std::chrono::milliseconds to_milliseconds(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

}  // namespace cli
