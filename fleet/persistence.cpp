#include "fleet/persistence.h"

#include <algorithm>
#include <cmath>

namespace fleet {

std::chrono::milliseconds backoff_pause(const Backoff& b, int tries, double random) {
  // Doubling from the first, the exponent bounded so that it cannot overflow.
  const double base = static_cast<double>(b.first.count()) * std::pow(2.0, std::clamp(tries - 1, 0, 30));
  const double bounded = std::min(base, static_cast<double>(b.longest.count()));
  const double factor = 1.0 + b.jitter * (2.0 * std::clamp(random, 0.0, 1.0) - 1.0);
  return std::chrono::milliseconds(std::llround(bounded * factor));
}

}  // namespace fleet
