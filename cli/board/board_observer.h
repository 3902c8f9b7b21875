#pragma once
// The run's events on the board, and a wake-up for the main thread when the
// run is over.

#include <cstddef>
#include <mutex>
#include <optional>

#include "cli/board/progress_board.h"
#include "fleet/observer.h"
#include "platform/wakeup.h"

namespace cli {

class BoardObserver final : public fleet::FleetObserver {
 public:
  BoardObserver(ProgressBoard& board, platform::Wakeup& over);

  void connecting(std::size_t device, int attempt) override;
  void progress(std::size_t device, fleet::Phase phase, int percent) override;
  void attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt) override;
  void rebooting(std::size_t device) override;
  void settled(std::size_t device, const fleet::DeviceOutcome& outcome) override;
  void wave_started(std::size_t wave, std::size_t waves) override;
  void halted(std::size_t failed, std::size_t limit) override;
  void waiting_for_window(fleet::WallClock::time_point opens) override;
  void starting_ended(fleet::StartGate::State why, std::size_t left) override;
  void waited_for(std::size_t device, fleet::WallClock::time_point next_try) override;
  void answered_again(std::size_t device, const std::string& ip) override;
  void history_not_kept(const site::AppendResult& why) override;
  void devices_not_kept(const site::StoreStatus& why) override;
  void run_over() override;

  // Why the history could not take a record, if it could not: said once the
  // board is done, so it never breaks into the lines being redrawn.
  std::optional<site::AppendResult> history_problem() const;
  // Likewise why the site's known devices could not take what one received.
  std::optional<site::StoreStatus> devices_problem() const;

 private:
  ProgressBoard& board_;
  platform::Wakeup& over_;
  mutable std::mutex mutex_;
  std::optional<site::AppendResult> history_problem_;
  std::optional<site::StoreStatus> devices_problem_;
};

}  // namespace cli
