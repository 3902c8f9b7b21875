// UTC instants as the history writes them and as --since takes them.
#include <gtest/gtest.h>

#include "site/utc_time.h"

namespace {

using site::UtcTextProblem;

// Each text goes through parse_utc and back out through utc_text, so a mismatch can come from
// either of them.
TEST(UtcTime, ReadsDaysAndUtcTimesToTheMillisecond) {
  const struct {
    const char* text;
    // Missing parts come out as zeros and the fraction as three digits: ".5" gives ".500", ",25"
    // gives ".250". The 1969 row lies one millisecond before 1970, where a split into day and time
    // that cut toward zero would go wrong.
    const char* as_written;
  } cases[] = {
      {"2026-12-15", "2026-12-15T00:00:00.000Z"},
      {"2026-12-15T20:07Z", "2026-12-15T20:07:00.000Z"},
      {"2026-12-15T20:07:05Z", "2026-12-15T20:07:05.000Z"},
      {"2026-12-15T20:07:05.123Z", "2026-12-15T20:07:05.123Z"},
      {"2026-12-15T20:07:05.5Z", "2026-12-15T20:07:05.500Z"},
      {"2026-12-15T20:07:05.123999Z", "2026-12-15T20:07:05.123Z"},  // cut, not rounded
      {"2026-12-15T20:07:05,25Z", "2026-12-15T20:07:05.250Z"},
      {"2026-12-15t20:07:05z", "2026-12-15T20:07:05.000Z"},
      {"2026-12-15T20:07:05+00:00", "2026-12-15T20:07:05.000Z"},
      {"2026-12-15T20:07:05+0000", "2026-12-15T20:07:05.000Z"},
      {"2026-12-15T20:07:05+00", "2026-12-15T20:07:05.000Z"},
      {"2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999Z"},
      {"1970-01-01", "1970-01-01T00:00:00.000Z"},
      {"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    const site::UtcParse parsed = site::parse_utc(c.text);
    // Ends the test at the first refused text, since the time is dereferenced below.
    ASSERT_TRUE(parsed.time) << c.text;
    EXPECT_EQ(parsed.problem, UtcTextProblem::none) << c.text;
    EXPECT_EQ(site::utc_text(*parsed.time), c.as_written) << c.text;
  }
}

TEST(UtcTime, RefusesWhatIsNoUtcInstantAndSaysWhy) {
  const struct {
    const char* text;
    // The reason depends on how far the text holds up: "2026-1-5" lacks the two-digit form, while
    // "2026-02-29" has it but names a day that 2026, no leap year, lacks. Likewise "+1:00" is a
    // malformed offset, but "+01:00" is a well-formed one that is not zero.
    UtcTextProblem problem;
  } cases[] = {
      {"", UtcTextProblem::not_a_date},
      {"yesterday", UtcTextProblem::not_a_date},
      {"15.12.2026", UtcTextProblem::not_a_date},
      {"2026-1-5", UtcTextProblem::not_a_date},
      {"2026/12/15", UtcTextProblem::not_a_date},
      {"2026-13-01", UtcTextProblem::no_such_day},
      {"2026-02-29", UtcTextProblem::no_such_day},
      {"2026-04-31", UtcTextProblem::no_such_day},
      {"2026-00-10", UtcTextProblem::no_such_day},
      {"2026-12-15 20:07:05Z", UtcTextProblem::bad_time},
      {"2026-12-15T20Z", UtcTextProblem::bad_time},
      {"2026-12-15T20:07:5Z", UtcTextProblem::bad_time},
      {"2026-12-15T20:07:05.Z", UtcTextProblem::bad_time},
      {"2026-12-15T20:07:05ZZ", UtcTextProblem::bad_time},
      {"2026-12-15T20:07:05+1:00", UtcTextProblem::bad_time},
      {"2026-12-15T24:00:00Z", UtcTextProblem::no_such_time},
      {"2026-12-15T20:60:00Z", UtcTextProblem::no_such_time},
      {"2026-12-15T20:07:60Z", UtcTextProblem::no_such_time},
      {"2026-12-15T20:07:05", UtcTextProblem::no_zone},
      {"2026-12-15T20:07", UtcTextProblem::no_zone},
      {"2026-12-15T20:07:05+01:00", UtcTextProblem::not_utc},
      {"2026-12-15T20:07:05-0500", UtcTextProblem::not_utc},
  };
  for (const auto& c : cases) {
    const site::UtcParse parsed = site::parse_utc(c.text);
    // Nothing is dereferenced here, so a failing row lets the later ones run.
    EXPECT_FALSE(parsed.time) << c.text;
    // A text refused for the wrong reason fails too.
    EXPECT_EQ(parsed.problem, c.problem) << c.text;
  }
}

}  // namespace
