/*
 * Passes a fleet run's events on to the progress board. Events the board has a matching call for
 * go straight through with their arguments unchanged; others are put into words here and handed
 * over as notes. A failure to keep history or devices is stored under the mutex instead of being
 * shown, and the run's end becomes a notify on the wake-up. Board and wake-up are held by
 * reference, so both must outlive the observer.
 */
#include "cli/board/board_observer.h"

#include "cli/text/printable.h"
#include "cli/text/unattended_text.h"
#include "cli/text/words.h"

namespace cli {

BoardObserver::BoardObserver(ProgressBoard& board, platform::Wakeup& over) : board_(board), over_(over) {}

void BoardObserver::connecting(std::size_t device, int attempt) { board_.connecting(device, attempt); }

void BoardObserver::progress(std::size_t device, fleet::Phase phase, int percent) {
  board_.progress(device, phase, percent);
}

void BoardObserver::attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt) {
  board_.attempt_ended(device, outcome, next_attempt);
}

void BoardObserver::rebooting(std::size_t device) { board_.rebooting(device); }

void BoardObserver::settled(std::size_t device, const fleet::DeviceOutcome& outcome) {
  board_.settled(device, outcome);
}

void BoardObserver::wave_started(std::size_t wave, std::size_t waves) { board_.wave_started(wave, waves); }

void BoardObserver::halted(std::size_t failed, std::size_t limit) { board_.halted(failed, limit); }

void BoardObserver::waiting_for_window(fleet::WallClock::time_point opens) {
  board_.note(window_wait_text(opens, fleet::WallClock::now()));
}

void BoardObserver::starting_ended(fleet::StartGate::State why, std::size_t left) {
  board_.note(starting_ended_text(why, left));
}

void BoardObserver::waited_for(std::size_t device, fleet::WallClock::time_point next_try) {
  board_.note(board_.device_prefix(device) + waited_for_text(next_try, fleet::WallClock::now()));
}

void BoardObserver::answered_again(std::size_t device, const std::string& ip) {
  board_.note(board_.device_prefix(device) + fill(_("answered again, at %1: in line to be upgraded"), {printable(ip)}));
}

// A later failure replaces an earlier one, so a reader gets the latest reported.
void BoardObserver::history_not_kept(const site::AppendResult& why) {
  std::lock_guard lock(mutex_);
  history_problem_ = why;
}

void BoardObserver::devices_not_kept(const site::StoreStatus& why) {
  std::lock_guard lock(mutex_);
  devices_problem_ = why;
}

// Returns a copy taken under the lock, so the caller holds nothing that a later report could
// change. Empty if no failure was reported.
std::optional<site::StoreStatus> BoardObserver::devices_problem() const {
  std::lock_guard lock(mutex_);
  return devices_problem_;
}

std::optional<site::AppendResult> BoardObserver::history_problem() const {
  std::lock_guard lock(mutex_);
  return history_problem_;
}

void BoardObserver::run_over() { over_.notify(); }

}  // namespace cli
