// Where a run stands, from the engine's events at given times: the counts,
// the bytes the devices took, which devices in flight are shown, and the
// estimate of the time left.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "cli/board/run_tally.h"
#include "cli/board/time_left.h"

namespace {

using namespace std::chrono_literals;
using cli::Outlook;
using cli::RunTally;
using cli::Stage;
using fleet::Phase;
using fleet::Reason;
using fleet::Result;

TEST(TimeLeft, ThePlacesThatFreeUpAreTakenByTheDevicesStillToCome) {
  const auto outlook = [](std::size_t jobs, double upgrade_s, double after_s, std::vector<double> held,
                          std::size_t waiting, std::vector<double> rebooting = {}) {
    Outlook o;
    o.jobs = jobs;
    o.finished = 1;
    o.upgrade_s = upgrade_s;
    o.after_s = after_s;
    o.held_s = std::move(held);
    o.waiting = waiting;
    o.rebooting_s = std::move(rebooting);
    return o;
  };
  const struct {
    const char* what;
    Outlook o;
    double left;
  } cases[] = {
      // 40 devices of 10 s, 8 at a time, in waves: the first wave is done,
      // the second has just begun, three more to go.
      {"waves", outlook(8, 10, 0, std::vector<double>(8, 0.0), 24), 40},
      // Staggered: one place is free in 5 s, the other in 10 s.
      {"staggered", outlook(2, 10, 0, {5, 0}, 2), 20},
      {"more places than devices", outlook(32, 10, 0, {2}, 0), 8},
      // Already slower than the average: taken to end any moment.
      {"a slow device", outlook(4, 10, 0, {12}, 0), 0},
      // Each device then waits about 30 s for its reboot check.
      {"reboots to come", outlook(4, 10, 30, {0}, 0, {5, 29}), 40},
      {"reboots alone", outlook(4, 10, 30, {}, 0, {10, 25}), 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<double> left = cli::time_left(c.o);
    ASSERT_TRUE(left.has_value());
    EXPECT_DOUBLE_EQ(*left, c.left);
  }

  Outlook none_finished = outlook(8, 0, 0, {3}, 10);
  none_finished.finished = 0;
  EXPECT_FALSE(cli::time_left(none_finished)) << "no estimate before a device finished";
  EXPECT_FALSE(cli::time_left(outlook(8, 10, 0, {}, 0))) << "nothing left";
}

fleet::AttemptOutcome attempt(Result result, Reason reason) {
  fleet::AttemptOutcome o;
  o.result = result;
  o.reason = reason;
  return o;
}

std::vector<std::size_t> devices_of(const std::vector<cli::InFlight>& rows) {
  std::vector<std::size_t> out;
  for (const auto& r : rows) out.push_back(r.device);
  return out;
}

TEST(RunTally, CountsBytesAndTheEstimateFollowTheEvents) {
  const auto t0 = RunTally::Clock::time_point{} + 1h;
  RunTally tally(5, 1000);
  tally.start(t0, 2);
  tally.connecting(0, 1, t0);
  tally.connecting(1, 1, t0);
  tally.progress(0, Phase::sending, 50);
  tally.progress(0, Phase::sending, 30);  // bytes once taken stay taken
  tally.progress(1, Phase::sending, 20);
  EXPECT_EQ(tally.overall(t0 + 1s, {}).bytes, 700u);
  EXPECT_EQ(tally.overall(t0 + 1s, {}).in_progress, 2u);
  EXPECT_FALSE(tally.overall(t0 + 1s, {}).left_s) << "no device has finished";

  // Device 1 is cut off and tried again: what it took the first time counts too.
  tally.attempt_ended(1, attempt(Result::error, Reason::lost_while_sending), 2, t0 + 4s);
  ASSERT_EQ(tally.in_flight(8).size(), 2u);
  EXPECT_EQ(tally.in_flight(8)[1].stage, Stage::waiting_to_retry);
  EXPECT_EQ(tally.in_flight(8)[1].attempt, 2);
  tally.connecting(1, 2, t0 + 6s);
  tally.progress(1, Phase::sending, 100);
  tally.progress(0, Phase::burning, 10);  // burning: it has the whole image
  EXPECT_EQ(tally.overall(t0 + 7s, {}).bytes, 1000u + 200u + 1000u);

  tally.attempt_ended(0, attempt(Result::success, Reason::none), 0, t0 + 10s);
  tally.settled(0, t0 + 10s);
  tally.connecting(2, 1, t0 + 10s);
  const cli::Overall at_ten = tally.overall(t0 + 10s, {});
  EXPECT_EQ(at_ten.in_progress, 2u);
  EXPECT_DOUBLE_EQ(at_ten.elapsed_s, 10);
  // A device takes 10 s in a place: device 1 has held one for 8 s, device 2
  // has just begun, devices 3 and 4 take the places as they free up.
  ASSERT_TRUE(at_ten.left_s);
  EXPECT_DOUBLE_EQ(*at_ten.left_s, 20);

  // A device that reported failure, and two the run never got to.
  tally.attempt_ended(2, attempt(Result::failure, Reason::reported_failure), 0, t0 + 12s);
  tally.settled(2, t0 + 12s);
  tally.settled(3, t0 + 12s);
  tally.settled(4, t0 + 12s);
  const cli::Overall cut = tally.overall(t0 + 12s, {});
  EXPECT_EQ(cut.in_progress, 1u);
  EXPECT_EQ(devices_of(tally.in_flight(8)), std::vector<std::size_t>{1});
}

TEST(RunTally, DevicesBeingUpgradedAreShownBeforeThoseWaitingInTheOrderTheyStarted) {
  const auto t0 = RunTally::Clock::time_point{} + 1h;
  RunTally tally(6, 1000);
  tally.start(t0, 3);
  for (std::size_t d = 0; d < 6; ++d) tally.connecting(d, 1, t0 + std::chrono::seconds(d));
  // 0 reboots, 1 waits to try again, 2..5 are being upgraded.
  tally.attempt_ended(0, attempt(Result::success, Reason::none), 0, t0 + 7s);
  tally.rebooting(0);
  tally.attempt_ended(1, attempt(Result::error, Reason::connect_refused), 2, t0 + 7s);
  EXPECT_EQ(devices_of(tally.in_flight(3)), (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_EQ(devices_of(tally.in_flight(5)), (std::vector<std::size_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(devices_of(tally.in_flight(6)), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(tally.in_flight(6)[0].stage, Stage::rebooting);

  // Settled, it no longer holds a place.
  tally.settled(0, t0 + 67s);
  EXPECT_EQ(devices_of(tally.in_flight(6)), (std::vector<std::size_t>{1, 2, 3, 4, 5}));
}

}  // namespace
