#pragma once
// When a run may start devices: inside its maintenance windows (every day,
// local time; none means at any time), and, for a run that persists, until
// the persistence ends. Devices already under way are never cut by either:
// this only says whether the next one may start.
//
//   StartSchedule schedule{{{3600, 14400}}};        // 01:00-04:00
//   const StartGate g = gate_at(schedule, now, was_open);
//   if (g.state == StartGate::State::wait) sleep_until(g.change);

#include <chrono>
#include <optional>
#include <vector>

namespace fleet {

using WallClock = std::chrono::system_clock;

// From one time of the day to another, local time: [from, to). A window
// whose end is before its start crosses midnight (22:00-02:00).
struct DailyWindow {
  int from = 0;  // seconds after midnight, 0 to 86399
  int to = 0;
  bool operator==(const DailyWindow&) const = default;
};

struct StartSchedule {
  std::vector<DailyWindow> windows;  // none: at any time
  // The run persists until then: after it nothing more starts.
  std::optional<WallClock::time_point> until;
  // A window that closes holds the starts until the next one opens, rather
  // than ending them (a run that persists).
  bool wait_for_next_window = false;
};

struct StartGate {
  enum class State {
    open,            // a device may start now; change: when that ends (or the far future)
    wait,            // none may start before change, when a window opens
    window_closed,   // none starts any more: the window the run had closed
    persist_ended,   // none starts any more: the persistence is over
  };
  State state = State::open;
  WallClock::time_point change = WallClock::time_point::max();
};

// Whether the window covers this second of the day.
bool covers(const DailyWindow& window, int second);

// The gate at now. was_open: a window of this run has already been open (a
// run that starts outside its windows waits for the first; one whose window
// closes ends, unless it waits for the next).
StartGate gate_at(const StartSchedule& schedule, WallClock::time_point now, bool was_open);

}  // namespace fleet
