#pragma once
// One run of `ketra upgrade` over its devices: the batch that upgrades them a
// bounded number at a time, the live board, the check that rebooted devices
// came back, and the main thread's wait for all of it, which Ctrl-C or SIGTERM
// cuts short: nothing more is started, open connections are dropped, and
// every device still ends with a state the summary can report.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/device_outcome.h"
#include "cli/device_upgrade.h"
#include "cli/progress_board.h"
#include "cli/reboot_watch.h"
#include "cli/signal_wait.h"
#include "cli/upgrade_batch.h"
#include "cli/wakeup.h"

namespace cli {

struct Target {
  std::string ip;
  std::optional<std::string> id;  // when a search named it
};

struct RunPlan {
  std::vector<Target> targets;
  UpgradeSettings settings;
  int retries = 0;
  std::chrono::milliseconds retry_pause{std::chrono::seconds(2)};
  // With --confirm: how long a rebooted device has to come back.
  std::optional<std::chrono::milliseconds> confirm_within;
  std::FILE* progress_out = stdout;
  ProgressBoard::Style board_style;
};

class UpgradeRun final : public BatchListener {
 public:
  UpgradeRun(RunPlan plan, SignalWait& signals);
  ~UpgradeRun();
  UpgradeRun(const UpgradeRun&) = delete;
  UpgradeRun& operator=(const UpgradeRun&) = delete;

  // With confirm_within: takes UDP port 8400 for the devices' answers, before
  // anything is sent. Empty when ready, else why not.
  std::string prepare();
  // Upgrades every target, jobs at a time, or as many as there was time for
  // before a signal; the outcomes are in the order of the targets. Call once.
  std::vector<DeviceOutcome> run(std::size_t jobs);

 private:
  void waiting_to_retry(std::size_t row, int next_attempt) override;
  void device_done(std::size_t row, const AttemptOutcome& last, int attempts) override;
  void batch_done() override;
  void came_back_or_not(std::size_t row, const DeviceOutcome::Return& how);
  bool finished() const;
  void stop_now(int signal);
  std::vector<DeviceOutcome> outcomes() const;

  const RunPlan plan_;
  SignalWait& signals_;
  Wakeup wakeup_;
  bool stopping_ = false;  // main thread only
  std::unique_ptr<ProgressBoard> board_;
  std::unique_ptr<RebootWatch> watch_;
  std::unique_ptr<UpgradeBatch> batch_;
};

}  // namespace cli
