#pragma once
// Pacing of the requests a ranged search sends one by one: evenly spread at the
// rate asked for, so that no burst floods a link or a router's address
// resolution. Times are durations since the first request was due.

#include <chrono>

namespace discovery {

inline constexpr double DEFAULT_REQUEST_RATE = 1000;  // a /16 in about a minute
inline constexpr double HIGHEST_REQUEST_RATE = 100000;

// The time between two requests at rate requests per second (rate > 0).
std::chrono::nanoseconds request_period(double rate);

// When the request after one planned for planned and sent at sent is due: one
// period after the plan, so the rate holds on average and a request sent a
// little late is made up for by the next. One sent more than half a period
// late (a busy machine) moves the plan to a period after it went out: a sweep
// that fell behind never catches up in a burst, and no two requests are ever
// less than half a period apart.
std::chrono::nanoseconds next_request_due(std::chrono::nanoseconds planned, std::chrono::nanoseconds sent,
                                          std::chrono::nanoseconds period);

}  // namespace discovery
