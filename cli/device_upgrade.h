#pragma once
// One attempt at upgrading one device over its own connection, exactly as the
// dialog does it: connect, send trailer and body, follow the device's reports,
// reboot after a success when asked to. Unlike the dialog it must end by
// itself, so it decides when a device is done: when the connection ends (the
// connection itself drops a device that stays silent for too long), or when a
// result has arrived. Trying again, and how many at once, is UpgradeBatch's.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "cli/device_attempt.h"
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

class DeviceUpgrade final : public DeviceAttempt, public UpgradeView {
 public:
  // board may be null (nothing shown).
  DeviceUpgrade(std::string ip, const UpgradeSettings& settings, ProgressBoard* board, std::size_t row);
  ~DeviceUpgrade() override;
  DeviceUpgrade(const DeviceUpgrade&) = delete;
  DeviceUpgrade& operator=(const DeviceUpgrade&) = delete;

  // DeviceAttempt.
  AttemptOutcome run() override;
  void interrupt() override;

  // UpgradeView, called on the connection's receive thread.
  void show_status(const UpgradeStatus& status) override;
  bool reboot_ticked() override;
  void connection_ended(ConnectionEnd how) override;

 private:
  enum class Phase { connecting, sending, burning };
  using Clock = std::chrono::steady_clock;

  void wait_until_done(std::unique_lock<std::mutex>& lock);
  AttemptOutcome after_connection(std::unique_lock<std::mutex>& lock, bool closed_by_device);
  AttemptOutcome ended_with(AttemptOutcome outcome);
  std::string connect_failure() const;
  const char* phase_name() const;
  std::string interrupted_detail() const;
  void show(const std::string& phase, std::optional<int> percent = std::nullopt, Tone tone = Tone::plain);

  const std::string ip_;
  const UpgradeSettings settings_;
  ProgressBoard* const board_;
  const std::size_t row_;
  std::stop_source stop_;

  std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::connecting;
  bool interrupted_ = false;
  bool ended_ = false;
  bool send_failed_ = false;
  bool sent_all_ = false;
  bool stalled_ = false;
  bool has_result_ = false;
  bool success_ = false;
  std::optional<Clock::time_point> reboot_sent_at_;
  Clock::time_point waiting_since_;  // of the result or of the failed send

  // Last, so that its receive thread is gone before the state above.
  AppUpgrade upgrade_;
};

}  // namespace cli
