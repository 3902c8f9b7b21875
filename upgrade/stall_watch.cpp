/*
 * Keeps the last sign of life as steady-clock milliseconds, so setting the system's wall clock
 * neither causes nor hides a stall.
 */
#include "upgrade/stall_watch.h"

#include <chrono>

#include "upgrade/acknowledged_bytes.h"

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void StallWatch::alive() { last_alive_ms_.store(now_ms()); }

void StallWatch::look_at_acknowledged(platform::Socket s) {
  // Older kernels simply give no such sign.
  const std::optional<std::uint64_t> acknowledged = acknowledged_bytes(s);
  // The exchange stores the new count whether or not it grew, so each look compares with the one
  // before.
  if (acknowledged && *acknowledged > acknowledged_.exchange(*acknowledged)) alive();
}

bool StallWatch::quiet_for_longer_than(std::int64_t bound_ms) const {
  return now_ms() - last_alive_ms_.load() > bound_ms;
}
