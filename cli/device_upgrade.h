#pragma once
// The upgrade of one device over its own connection, exactly as the dialog does
// it: connect, send trailer and body, follow the device's reports, reboot after
// a success when asked to. Unlike the dialog it must end by itself, so it
// decides when a device is done: when the connection ends (the connection
// itself drops a device that stays silent for too long), or when a result has
// arrived.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "cli/device_outcome.h"
#include "cli/progress_board.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/upgrade_view.h"

namespace cli {

struct UpgradeSettings {
  // The image, loaded and checked once; every device shares its body.
  Image image;
  bool reboot = false;
  // A device that shows no life for this long is given up.
  std::chrono::milliseconds stall_timeout{DEFAULT_STALL_TIMEOUT_MS};
  // After the reboot command (or a failed send) the device should close the
  // connection soon; this long at most.
  std::chrono::milliseconds close_grace{std::chrono::seconds(3)};
};

class DeviceUpgrade final : public UpgradeView {
 public:
  DeviceUpgrade(std::string ip, const UpgradeSettings& settings, ProgressBoard& board, std::size_t row);
  ~DeviceUpgrade();
  DeviceUpgrade(const DeviceUpgrade&) = delete;
  DeviceUpgrade& operator=(const DeviceUpgrade&) = delete;

  // The whole upgrade; returns when the device is done. Call once.
  DeviceOutcome run();

  // UpgradeView, called on the connection's receive thread.
  void show_status(const UpgradeStatus& status) override;
  bool reboot_ticked() override;
  void connection_ended(ConnectionEnd how) override;

 private:
  enum class Phase { sending, burning };
  using Clock = std::chrono::steady_clock;

  void wait_until_done(std::unique_lock<std::mutex>& lock);
  DeviceOutcome ended_with(DeviceOutcome::Result result, std::string detail);
  std::string connect_failure() const;
  const char* phase_name() const;

  const std::string ip_;
  const UpgradeSettings settings_;
  ProgressBoard& board_;
  const std::size_t row_;

  std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::sending;
  bool ended_ = false;
  bool send_failed_ = false;
  bool stalled_ = false;
  bool has_result_ = false;
  bool success_ = false;
  bool reboot_sent_ = false;
  Clock::time_point waiting_since_;  // of the result or of the failed send

  // Last, so that its receive thread is gone before the state above.
  AppUpgrade upgrade_;
};

}  // namespace cli
