#pragma once
// The device's reboot, as the network sees it: after the reboot command it is
// gone for a while (it takes no connection and answers no search), then back.
// The upgrade side starts it; both sides ask whether the device is down.
// Safe from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>

class RebootDowntime {
 public:
  // ms: how long the device stays down after a reboot command; 0 not at all,
  // negative for ever (a device that never comes back).
  explicit RebootDowntime(int ms) : ms_(ms) {}

  // The reboot command arrived.
  void reboot();
  bool down() const;

 private:
  static std::int64_t now_ms();

  const int ms_;
  // Until when the device is down (steady clock, ms); 0 up; INT64_MAX for ever.
  std::atomic<std::int64_t> down_until_{0};
};
