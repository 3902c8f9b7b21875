/*
 * Turns wave sizes and a failure limit into whole numbers of devices. Each share is taken of all
 * the targets, not of those still left.
 */
#include "fleet/rollout.h"

#include <algorithm>
#include <cmath>


namespace fleet {

std::size_t DeviceCount::of(std::size_t total) const {
  if (!(value > 0)) return 0;
  // Capped while still a double, so that a huge count fits the cast.
  if (!percent) return static_cast<std::size_t>(std::min(std::floor(value), static_cast<double>(total)));
  const double share = std::floor(static_cast<double>(total) * std::min(value, 100.0) / 100.0);
  return std::max<std::size_t>(static_cast<std::size_t>(share), total > 0 ? 1 : 0);
}

std::size_t failure_limit(const DeviceCount& limit, std::size_t targets) {
  if (!(limit.value > 0)) return 0;
  if (!limit.percent) return static_cast<std::size_t>(std::floor(limit.value));
  return static_cast<std::size_t>(std::floor(static_cast<double>(targets) * std::min(limit.value, 100.0) / 100.0));
}

std::vector<std::size_t> wave_ends(const std::vector<DeviceCount>& sizes, std::size_t targets) {
  std::vector<std::size_t> ends;
  std::size_t end = 0;
  for (std::size_t i = 0; end < targets; ++i) {
    const DeviceCount& size = sizes.empty() ? DeviceCount{100, true} : sizes[std::min(i, sizes.size() - 1)];
    // At least 1, so the loop ends; at most what is left. Sizes 1 and 25% over 10 targets end at
    // 1, 3, 5, 7, 9, 10.
    end += std::clamp<std::size_t>(size.of(targets), 1, targets - end);
    ends.push_back(end);
  }
  return ends;
}

}  // namespace fleet
