#pragma once
// What `ketra upgrade` shows while it runs.
//
// On a terminal: each device that ends goes up as one line (a success short,
// anything else with its reason, in colour if wanted), as does each attempt
// that is tried again; under them a row per device in flight with a bar and
// its stage, as many as fit, and one overall line at the bottom: how many are
// done and failed, how many in progress, the time since the start, an
// estimate of the time left and the speed. Redrawn at most
// REDRAWS_PER_SECOND times a second, only what changed, and at once in full
// when the terminal's size changed (it is asked on every redraw).
//
// Elsewhere (a pipe, a file, a dumb terminal): no escape sequences, only the
// lines that go up, and the overall line every log_every (LOG_EVERY unless
// asked otherwise) and at the end, so a log of a long run stays short.
//
// The engine's threads only update the board's state under its lock; a
// thread of the board's own does all the writing, so a terminal or pipe that
// is slow to take output never holds up an upgrade.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/board/run_tally.h"
#include "cli/terminal/live_area.h"
#include "fleet/outcome.h"
#include "fleet/run_counts.h"

namespace cli {

class ProgressBoard {
 public:
  static constexpr int REDRAWS_PER_SECOND = 20;
  static constexpr std::chrono::seconds LOG_EVERY{10};

  struct Style {
    bool live = false;    // redrawn in place: a terminal that can
    bool colour = false;  // endings in colour
    // Not live: how often the overall line is written. Something that relays
    // it (the Ansible role) asks for it as often as it looks.
    std::chrono::milliseconds log_every = LOG_EVERY;
  };
  // The run it shows.
  struct Run {
    std::vector<std::string> names;  // by device, as given (shown printable)
    std::uint64_t image_bytes = 0;   // what each device is sent
    int retries = 0;                 // as asked, for "attempt 2 of 3"; below 0: no bound (it persists)
    std::optional<double> confirm_within_s;  // with --confirm
  };

  ProgressBoard(std::FILE* out, Style style, Run run);
  ~ProgressBoard();
  ProgressBoard(const ProgressBoard&) = delete;
  ProgressBoard& operator=(const ProgressBoard&) = delete;

  // Where the overall line's counts come from: the run's own. Before start.
  void count_from(std::function<fleet::RunCounts()> counts) { counts_ = std::move(counts); }
  // The run starts now, jobs at a time: the clock runs and drawing begins.
  void start(std::size_t jobs);

  // The engine's events. Any thread; they return at once.
  void connecting(std::size_t device, int attempt);
  void progress(std::size_t device, fleet::Phase phase, int percent);
  void attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt);
  void rebooting(std::size_t device);
  void settled(std::size_t device, const fleet::DeviceOutcome& outcome);
  // A staged rollout's wave (from 0) begins; the run halted for failures.
  // Each goes up as a line of its own ("wave 2 of 5", "halted: ...").
  void wave_started(std::size_t wave, std::size_t waves);
  void halted(std::size_t failed, std::size_t limit);
  // A line of its own about the run (a window waited for, a device waited for).
  void note(std::string line);
  // The device's line, before a note about it: "10.1.0.7  " or "10.1.0.7: ".
  std::string device_prefix(std::size_t device) const;

  // Draws the end (the last lines and the overall line) and stops drawing;
  // what comes after goes under it. Call before anything else is written to
  // the same stream.
  void finish();

 private:
  using Clock = RunTally::Clock;
  void tick(std::stop_token stop);
  // One pass of drawing: what went up since the last, and the live lines or
  // (in a log) the overall line when it is due. Drawing thread only.
  void draw(bool last);

  std::FILE* const out_;
  const Style style_;
  const Run run_;
  std::vector<std::string> names_;  // printable
  std::size_t name_width_ = 0;
  std::function<fleet::RunCounts()> counts_;

  std::mutex mutex_;
  RunTally tally_;            // under mutex_
  std::vector<std::string> went_up_;  // lines still to write, under mutex_
  std::size_t jobs_ = 1;
  bool started_ = false;

  // The drawing thread's, and finish()'s once it is gone.
  LiveArea area_;
  Clock::time_point next_log_;
  bool finished_ = false;
  std::jthread ticker_;
};

}  // namespace cli
