#pragma once
// How long a device that could not be reached waits before it is tried
// again, in a run that persists: about ten seconds after the first try,
// twice as long after each one after that, at most ten minutes, each pause
// a quarter longer or shorter at random, so that a site's devices that went
// away together are not all tried again in the same instant.

#include <chrono>

namespace fleet {

struct Backoff {
  std::chrono::milliseconds first{std::chrono::seconds(10)};
  std::chrono::milliseconds longest{std::chrono::minutes(10)};
  double jitter = 0.25;  // the share a pause may be longer or shorter
};

// The pause after `tries` tries (from 1); random: uniform in [0, 1).
std::chrono::milliseconds backoff_pause(const Backoff& backoff, int tries, double random);

}  // namespace fleet
