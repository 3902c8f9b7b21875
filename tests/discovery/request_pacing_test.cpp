// The pacing of a ranged search: evenly spaced at the rate asked for, a little
// lateness made up, a stall never made up in a burst.
#include "discovery/request_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

TEST(RequestPacing, PeriodIsOneSecondOverTheRate) {
  EXPECT_EQ(discovery::request_period(1000), microseconds(1000));
  EXPECT_EQ(discovery::request_period(1), std::chrono::seconds(1));
  EXPECT_EQ(discovery::request_period(3), nanoseconds(333333333));
  EXPECT_EQ(discovery::request_period(discovery::HIGHEST_REQUEST_RATE), microseconds(10));
}

TEST(RequestPacing, NextRequestKeepsThePlanUnlessTheLastOneWasMoreThanHalfAPeriodLate) {
  const microseconds period(1000);
  struct Case {
    const char* what;
    microseconds planned, sent, due;
  };
  const Case cases[] = {
      {"on time", microseconds(5000), microseconds(5000), microseconds(6000)},
      {"a little late: made up by the next", microseconds(5000), microseconds(5300), microseconds(6000)},
      {"half a period late: still made up", microseconds(5000), microseconds(5500), microseconds(6000)},
      {"more than half late: a period after it went out", microseconds(5000), microseconds(5501),
       microseconds(6501)},
      {"a long stall: no catching up", microseconds(5000), microseconds(90000), microseconds(91000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(discovery::next_request_due(c.planned, c.sent, period), c.due);
  }
}

// A whole sweep on a machine that is late by a varying amount every time.
TEST(RequestPacing, NoTwoRequestsAreCloserThanHalfAPeriodAndAnUnhurriedSweepKeepsTheRate) {
  const nanoseconds period = discovery::request_period(1000);
  // Lateness of each send, in a repeating pattern with a long stall in it.
  const std::vector<nanoseconds> late = {nanoseconds(0),      microseconds(400), microseconds(499),
                                         microseconds(501),   microseconds(0),   microseconds(20000),
                                         microseconds(100),   microseconds(999), nanoseconds(0)};
  nanoseconds due(0);
  nanoseconds previous_sent(-period);
  for (int i = 0; i < 1000; ++i) {
    const nanoseconds sent = due + late[static_cast<std::size_t>(i) % late.size()];
    EXPECT_GE(sent - previous_sent, period / 2) << "request " << i;
    previous_sent = sent;
    due = discovery::next_request_due(due, sent, period);
  }

  // Sent a little late each time: the sweep still takes its planned time.
  due = nanoseconds(0);
  nanoseconds sent(0);
  for (int i = 0; i < 1000; ++i) {
    sent = due + microseconds(i % 2 == 0 ? 100 : 450);
    due = discovery::next_request_due(due, sent, period);
  }
  EXPECT_EQ(due, 1000 * period);
}

}  // namespace
