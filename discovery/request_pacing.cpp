/*
 * Converts a request rate into a period and derives each due time from the previous request.
 */
#include "discovery/request_pacing.h"

#include <cmath>

namespace discovery {

std::chrono::nanoseconds request_period(double rate) {
  const double ns = 1e9 / rate;
  return std::chrono::nanoseconds(ns < 1 ? 1 : std::llround(ns));
}

std::chrono::nanoseconds next_request_due(std::chrono::nanoseconds planned, std::chrono::nanoseconds sent,
                                          std::chrono::nanoseconds period) {
  // With a 1 ms period, 0.4 ms late keeps the plan; 0.6 ms late restarts it from sent.
  if (sent - planned > period / 2) return sent + period;
  return planned + period;
}

}  // namespace discovery
