/*
 * Translates the engine's events into words, an optional percent and a tone for a ProgressBoard.
 * It also holds the last history problem under a mutex for a later reader, and run_over() signals
 * the wakeup it was given.
 */
#include "cli/board_observer.h"

#include <cstdio>

#include "cli/outcome_text.h"

namespace cli {

BoardObserver::BoardObserver(ProgressBoard& board, int retries, platform::Wakeup& over)
    : board_(board), retries_(retries), over_(over) {}

void BoardObserver::connecting(std::size_t device, int /*attempt*/) { board_.show(device, "Connecting"); }

void BoardObserver::progress(std::size_t device, fleet::Phase phase, int percent) {
  board_.show(device, phase_word(phase), percent);
}

void BoardObserver::attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt) {
  const Headline headline = attempt_headline(outcome);
  board_.show(device, headline.text, std::nullopt, headline.tone);
  // The outcome is shown first and the wait after it. retries_ leaves out the first try, hence the
  // + 1: with 2 retries the second try reads "attempt 2 of 3".
  if (next_attempt > 0) {
    board_.show(device,
                "Waiting to retry (attempt " + std::to_string(next_attempt) + " of " + std::to_string(retries_ + 1) +
                    ")",
                std::nullopt, Tone::caution);
  }
}

void BoardObserver::rebooting(std::size_t device) { board_.show(device, "Rebooting"); }

void BoardObserver::settled(std::size_t device, const fleet::DeviceOutcome& outcome) {
  // Without a result from waiting for the device's return, what the board was last told about it
  // stands.
  if (!outcome.returned) return;
  if (outcome.returned->back) {
    char text[64];
    std::snprintf(text, sizeof text, "Back after %.1f s", outcome.returned->after_s);
    board_.show(device, text, std::nullopt, Tone::good);
  } else {
    board_.show(device, "Did not come back", std::nullopt, Tone::bad);
  }
}

void BoardObserver::history_not_kept(const fleet::AppendResult& why) {
  std::lock_guard lock(mutex_);
  // A later problem replaces an earlier one.
  history_problem_ = why;
}

std::optional<fleet::AppendResult> BoardObserver::history_problem() const {
  std::lock_guard lock(mutex_);
  return history_problem_;
}

void BoardObserver::run_over() { over_.notify(); }

}  // namespace cli
