#pragma once
// The words of a run nobody watches: the windows it waits for, why nothing
// more is started, the devices it waits for, and the options that set it
// (--window, --persist) read from what a person typed.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "fleet/start_schedule.h"

namespace cli {

// "01:00-04:00" (or with seconds, "01:00:30-04:00"): a daily window, local
// time; nothing, with why in *problem, for anything else.
std::optional<fleet::DailyWindow> parse_window(std::string_view text, std::string* problem);
// "8h", "3d", "90m", "45s", "1h30m": a length of time; nothing, with why in
// *problem, for anything else (or nothing at all).
std::optional<std::chrono::seconds> parse_duration(std::string_view text, std::string* problem);

// "04:00" or "04:00:30" the day it is, "Tue 04:00" another day within a
// week, local time.
std::string local_time_text(fleet::WallClock::time_point at, fleet::WallClock::time_point now);
// "3 h 12 min", "45 s".
std::string duration_text(std::chrono::seconds length);

// "no maintenance window is open: waiting until 01:00 (in 3 h 12 min)".
std::string window_wait_text(fleet::WallClock::time_point opens, fleet::WallClock::time_point now);
// "the window closed: 12 devices were left for the next window", "the
// persistence ended: 2 devices were never started".
std::string starting_ended_text(fleet::StartGate::State why, std::size_t left);
// "not reached; waiting for it, next try at 02:13:40 or as soon as it answers a search".
std::string waited_for_text(fleet::WallClock::time_point next_try, fleet::WallClock::time_point now);

}  // namespace cli
