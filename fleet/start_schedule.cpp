#include "fleet/start_schedule.h"

#include <ctime>

#include <algorithm>

namespace fleet {
namespace {

constexpr int DAY = 24 * 60 * 60;

std::tm local(WallClock::time_point t) {
  const std::time_t seconds = WallClock::to_time_t(t);
  std::tm tm{};
  ::localtime_r(&seconds, &tm);
  return tm;
}

// The time on the day of `day` (local) at second of the day, days later:
// what the clock says then, whatever a change to summer time does to it.
WallClock::time_point at_second(const std::tm& day, int second, int days_later) {
  std::tm tm = day;
  tm.tm_mday += days_later;
  tm.tm_hour = second / 3600;
  tm.tm_min = second / 60 % 60;
  tm.tm_sec = second % 60;
  tm.tm_isdst = -1;
  return WallClock::from_time_t(std::mktime(&tm));
}

}  // namespace

bool covers(const DailyWindow& w, int second) {
  if (w.from <= w.to) return second >= w.from && second < w.to;
  return second >= w.from || second < w.to;  // across midnight
}

StartGate gate_at(const StartSchedule& s, WallClock::time_point now, bool was_open) {
  if (s.until && now >= *s.until) return {StartGate::State::persist_ended, now};
  const WallClock::time_point end_of_persistence = s.until.value_or(WallClock::time_point::max());
  if (s.windows.empty()) return {StartGate::State::open, end_of_persistence};

  const std::tm today = local(now);
  const int second = today.tm_hour * 3600 + today.tm_min * 60 + std::min(today.tm_sec, 59);
  // The nearest opening and closing among the windows, within a week ahead.
  std::optional<WallClock::time_point> closes, opens;
  for (const DailyWindow& w : s.windows) {
    for (int day = -1; day <= 7; ++day) {
      const WallClock::time_point start = at_second(today, w.from, day);
      const WallClock::time_point end = at_second(today, w.to, w.from <= w.to ? day : day + 1);
      if (start <= now && now < end) closes = closes ? std::max(*closes, end) : end;
      if (start > now) opens = opens ? std::min(*opens, start) : start;
    }
  }
  // Inside a window by what the clock says too: the two agree but at the
  // edges of a change to or from summer time, where the clock decides.
  const bool inside = std::any_of(s.windows.begin(), s.windows.end(),
                                  [second](const DailyWindow& w) { return covers(w, second); });
  if (inside && closes) return {StartGate::State::open, std::min(*closes, end_of_persistence)};
  if (was_open && !s.wait_for_next_window) return {StartGate::State::window_closed, now};
  if (!opens || *opens >= end_of_persistence) {
    // No window opens before the persistence ends: waiting would start nothing.
    if (s.until) return {StartGate::State::persist_ended, now};
    if (was_open) return {StartGate::State::window_closed, now};
  }
  return {StartGate::State::wait, opens.value_or(now + std::chrono::seconds(DAY))};
}

}  // namespace fleet
