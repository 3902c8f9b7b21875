/*
 * Converts between instants and their UTC text. Writing clamps the instant to the four-digit
 * years, splits it into day and time of day, and prints fixed-width fields. Parsing goes from left
 * to right over fixed positions, with a bounds-checked digit reader in front of the direct
 * indexing, and returns at the first problem it meets. The zone is judged last, so an hour of 25
 * is reported before a missing Z.
 */
#include "site/utc_time.h"

#include <cstdio>

namespace site {
namespace {

using namespace std::chrono;

// Reads exactly `count` digits at text[at..]; nothing when any is not a digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  if (text.size() < at + count) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_zone_z(char c) { return c == 'Z' || c == 'z'; }

// The zone at the end of a time: true for UTC, else the problem.
UtcTextProblem zone_problem(std::string_view zone) {
  if (zone.empty()) return UtcTextProblem::no_zone;
  if (zone.size() == 1 && is_zone_z(zone[0])) return UtcTextProblem::none;
  if (zone[0] != '+' && zone[0] != '-') return UtcTextProblem::bad_time;
  std::optional<int> hours = digits(zone, 1, 2);
  // Stays 0 for the short form "+00"; the lengths 6, 5 and 3 tell "+00:00", "+0000" and "+00"
  // apart.
  std::optional<int> minutes = 0;
  if (zone.size() == 6 && zone[3] == ':') minutes = digits(zone, 4, 2);
  else if (zone.size() == 5) minutes = digits(zone, 3, 2);
  else if (zone.size() != 3) return UtcTextProblem::bad_time;
  if (!hours || !minutes) return UtcTextProblem::bad_time;
  return *hours == 0 && *minutes == 0 ? UtcTextProblem::none : UtcTextProblem::not_utc;
}

UtcParse problem(UtcTextProblem p) { return {std::nullopt, p}; }

}  // namespace

std::string utc_text(UtcTime time) {
  // Years outside 0000..9999 do not fit the form; no real record has them.
  constexpr sys_days first = sys_days(year(0) / January / 1);
  constexpr sys_days last = sys_days(year(9999) / December / 31);
  if (time < first) time = first;
  // The upper bound is the last millisecond of the last day, 9999-12-31T23:59:59.999, so that
  // whole day is kept.
  if (time >= last + days(1)) time = last + days(1) - milliseconds(1);
  // floor rounds towards the past, so the time of day is never negative: 1 ms before 1970 becomes
  // 1969-12-31 and 23:59:59.999.
  const sys_days day = floor<days>(time);
  const year_month_day ymd(day);
  const hh_mm_ss<milliseconds> clock(time - day);
  char text[64];  // room for any int, though the values are in range
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

UtcParse parse_utc(std::string_view text) {
  const std::optional<int> y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
  // The digit checks come first: once the day is read, the text has at least 10 characters, and
  // indexes 4 and 7 exist.
  if (!y || !m || !d || text[4] != '-' || text[7] != '-') return problem(UtcTextProblem::not_a_date);
  const year_month_day ymd(year(*y), month(static_cast<unsigned>(*m)), day(static_cast<unsigned>(*d)));
  if (!ymd.ok()) return problem(UtcTextProblem::no_such_day);
  UtcTime time = sys_days(ymd);
  if (text.size() == 10) return {time, UtcTextProblem::none};

  // THH:MM, then :SS, then a fraction, then the zone.
  if (text[10] != 'T' && text[10] != 't') return problem(UtcTextProblem::bad_time);
  const std::optional<int> hh = digits(text, 11, 2), mm = digits(text, 14, 2);
  if (!hh || !mm || text[13] != ':') return problem(UtcTextProblem::bad_time);
  std::size_t at = 16;
  int ss = 0, ms = 0;
  if (at < text.size() && text[at] == ':') {
    const std::optional<int> s = digits(text, at + 1, 2);
    if (!s) return problem(UtcTextProblem::bad_time);
    ss = *s;
    at += 3;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
      const std::size_t first = ++at;
      // The weight goes 100, 10, 1, then 0, so ".5" gives 500 ms and the last three digits of
      // ".123456" add nothing, however many follow.
      int scale = 100;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ms += (text[at] - '0') * scale;
        scale /= 10;
        ++at;
      }
      if (at == first) return problem(UtcTextProblem::bad_time);
    }
  }
  if (*hh > 23 || *mm > 59 || ss > 59) return problem(UtcTextProblem::no_such_time);
  // Minutes were read up to index 15, so at is at most the text's size and substr cannot throw;
  // "2026-12-15T20:07" leaves an empty zone here.
  if (const UtcTextProblem p = zone_problem(text.substr(at)); p != UtcTextProblem::none) return problem(p);
  time += hours(*hh) + minutes(*mm) + seconds(ss) + milliseconds(ms);
  return {time, UtcTextProblem::none};
}

}  // namespace site
