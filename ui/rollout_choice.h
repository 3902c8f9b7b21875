#pragma once
// How the dialog stages an upgrade of many devices: the wave sizes and the
// failure limit as the user typed them (as ketra's --waves and
// --max-failures take them), and the plan they make of a number of devices.
// The defaults are a first device alone, then a tenth, then the rest, and a
// halt once more than 5 % have failed: one click should never reach a whole
// site with an image that does not work.

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

inline constexpr const char* DEFAULT_WAVES = "1,10%,100%";
inline constexpr const char* DEFAULT_MAX_FAILURES = "5%";

struct RolloutChoice {
  QString waves = QString::fromLatin1(DEFAULT_WAVES);
  QString max_failures = QString::fromLatin1(DEFAULT_MAX_FAILURES);
};

// Why the choice cannot be used, in words; empty when it can.
QString rollout_problem(const RolloutChoice& choice);

// The choice made for this many devices.
struct RolloutPlan {
  std::vector<std::size_t> wave_ends;  // one past each wave's last device
  std::size_t max_failures = 0;        // halts once more than this have failed
};
RolloutPlan rollout_plan(const RolloutChoice& choice, std::size_t devices);

// "in waves of 1, 20, then 179; stop after 11 failures", "all at once; stop
// after the first failure", "...; no stop for failures" when the limit is all
// the devices.
QString rollout_plan_text(const RolloutPlan& plan);
