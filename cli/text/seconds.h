#pragma once
// Durations given on the command line in seconds, possibly fractional.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace cli {

// Anything beyond a few years is as good as forever; bounding it keeps the clock
// arithmetic from overflowing (and NaN from slipping through).
inline std::chrono::milliseconds to_milliseconds(double seconds) {
  constexpr double LONGEST = 1e8;
  if (!(seconds > 0)) return std::chrono::milliseconds(0);
  if (seconds > LONGEST) seconds = LONGEST;
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

// "120", "2.5": as a person would write them.
inline std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace cli
