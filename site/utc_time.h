#pragma once
// Instants in the history, as UTC text with milliseconds ("2026-12-15T20:07:05.123Z"):
// the journal travels between computers and time zones, and text in this one
// form sorts as the instants do.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace site {

using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

// Now, to the millisecond, as an attempt's start and end are kept.
inline UtcTime utc_now() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

// "YYYY-MM-DDTHH:MM:SS.mmmZ", years 0000..9999 (others are clamped to them).
std::string utc_text(UtcTime time);

// Why a text is no UTC instant; the caller words it.
enum class UtcTextProblem {
  none,
  not_a_date,      // not YYYY-MM-DD at the start
  no_such_day,     // 2026-02-30, month 13
  bad_time,        // what follows the date is no THH:MM[:SS[.fraction]]
  no_such_time,    // hour 24, minute 60, second 60
  no_zone,         // a time without Z: local time, which this computer may not share
  not_utc,         // an offset other than +00:00
};

struct UtcParse {
  std::optional<UtcTime> time;  // set exactly when problem is none
  UtcTextProblem problem = UtcTextProblem::none;
};

// A day ("2026-12-15", its midnight UTC) or an ISO 8601 time in UTC:
// "2026-12-15T20:07Z", "...T20:07:05Z", "...T20:07:05.123456Z", with "Z",
// "+00:00", "+0000" or "+00" as the zone (a lower-case t or z too). Fractions
// beyond milliseconds are cut, not rounded.
UtcParse parse_utc(std::string_view text);

}  // namespace site
