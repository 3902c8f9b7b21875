#pragma once
// Ctrl-C and SIGTERM as something the main thread waits for, not as the end of
// the process on the spot: a device may be burning, and the person who pressed
// Ctrl-C needs to hear which ones before ketra is gone.
//
// The signals are blocked in every thread and taken through a signalfd, on
// the main thread's own waits only, so no handler runs in the middle of
// anything and no worker thread ever sees one.

#include <chrono>

#include "platform/unique_fd.h"

namespace cli {

class SignalWait {
 public:
  using Clock = std::chrono::steady_clock;

  // Blocks SIGINT and SIGTERM for the calling thread and every thread it
  // starts later: make it on the main thread before any other thread exists.
  // They stay blocked for the rest of the process, which is on its way out
  // by then.
  SignalWait();
  ~SignalWait();
  SignalWait(const SignalWait&) = delete;
  SignalWait& operator=(const SignalWait&) = delete;

  // Waits until a signal arrives, other_fd (if not -1) becomes readable, or
  // deadline passes (none: no limit). Returns the signal taken, else 0.
  int wait(int other_fd, const Clock::time_point* deadline = nullptr);
  // Sleeps until deadline: true when it passed, false when a signal came first.
  bool sleep_until(Clock::time_point deadline);

  // errno when the signals cannot be waited for (no descriptor was left), else 0.
  int error() const { return error_; }
  // The first signal taken, 0 while none came.
  int first() const { return first_; }
  // The exit code of a program ended by signal: 128 + its number (130, 143).
  static int exit_code(int signal) { return 128 + signal; }

 private:
  platform::UniqueFd fd_;
  int error_ = 0;
  int first_ = 0;
};

}  // namespace cli
