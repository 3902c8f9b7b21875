/*
 * Turns a reboot command into one atomic deadline that callers compare with the clock. Nothing
 * resets it: the device is up again once the deadline has passed.
 */
#include "tools/device_sim/reboot_downtime.h"

#include <limits>

#include "tools/device_sim/sim_log.h"

std::int64_t RebootDowntime::now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void RebootDowntime::reboot() {
  if (ms_ == 0) return;
  if (ms_ < 0) {
    down_until_ = std::numeric_limits<std::int64_t>::max();
    sim_log("reboot: going down for good");
  } else {
    // With ms_ 500 at clock 10000 the device is down until 10500.
    down_until_ = now_ms() + ms_;
    sim_log("reboot: going down for %d ms", ms_);
  }
}

bool RebootDowntime::down() const {
  // Loaded once, so both tests below see the same deadline even if reboot() runs meanwhile.
  const std::int64_t until = down_until_.load();
  return until != 0 && now_ms() < until;
}
