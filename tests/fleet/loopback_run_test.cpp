// Whole runs of the engine against devices inside the process (loopback
// links): each device's one verdict, the run's counts that every face prints,
// the event that a device has the whole image, told whether or not it says a
// word, and the rule that never sends an image twice.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fleet/fleet_run.h"
#include "fleet/loopback_device.h"
#include "fleet/verdict.h"
#include "tests/support/image_file.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using fleet::LoopbackScript;
using fleet::Verdict;
using Ending = LoopbackScript::Ending;

namespace {

// What the run told of each device: whether it had the whole image before it
// settled, and its verdict.
class Watcher final : public fleet::FleetObserver {
 public:
  void connecting(std::size_t d, int) override {
    if (stop_on_first_connect) {
      std::lock_guard lock(mutex_);
      // Only the first connection of the run raises the flag. The test thread polls it and does
      // the stopping itself, outside this callback.
      if (!connected_any_) connected_any_ = true, stop_now = true;
    }
    (void)d;
  }
  void has_whole_image(std::size_t d) override {
    std::lock_guard lock(mutex_);
    // Counted and not just noted, so that telling it twice would be caught.
    ++whole_image_[d];
    EXPECT_FALSE(settled_.count(d)) << "told after the device settled";
  }
  void settled(std::size_t d, const fleet::DeviceOutcome& o) override {
    std::lock_guard lock(mutex_);
    settled_[d] = fleet::verdict_of(o);
  }
  void run_over() override {
    std::lock_guard lock(mutex_);
    over_ = true;
  }
  bool over() {
    std::lock_guard lock(mutex_);
    return over_;
  }
  int whole_image(std::size_t d) {
    std::lock_guard lock(mutex_);
    return whole_image_[d];
  }
  Verdict verdict(std::size_t d) {
    // Throws for a device that has not settled, so ask only once the run is over.
    std::lock_guard lock(mutex_);
    return settled_.at(d);
  }

  bool stop_on_first_connect = false;
  // Atomic because the test polls it without taking the mutex.
  std::atomic<bool> stop_now{false};

 private:
  std::mutex mutex_;
  std::map<std::size_t, int> whole_image_;
  std::map<std::size_t, Verdict> settled_;
  bool connected_any_ = false;
  bool over_ = false;
};

struct Expected {
  Verdict verdict;
  // This and images_taken come from the device's own log, while the verdict and told_whole_image
  // come from the run's events. Comparing both sides shows up a run that reports something other
  // than what the device saw.
  int connections;
  int images_taken;
  bool told_whole_image;
};

struct RunCase {
  const char* name;
  std::vector<LoopbackScript> devices;
  std::vector<Expected> expected;
  fleet::RunCounts counts;  // only the verdicts, total and halt are compared
  int retries = 2;
  // Each number is the end of a wave, counted over all devices: {1, 3} is a first wave of one
  // device and a second of two.
  std::vector<std::size_t> wave_ends{};
  // A limit of 0 is not the same as none: with 0, the first failure already halts the run.
  std::optional<std::size_t> max_failures{};
  bool stop_at_first_connect = false;
};

fleet::RunCounts counts(std::size_t total, std::size_t succeeded, std::size_t failed, std::size_t unknown,
                        std::size_t stopped, std::size_t not_started, std::optional<fleet::Halt> halt = {}) {
  fleet::RunCounts c;
  // Devices that were not started are settled too, so in a finished run both numbers agree: 1
  // succeeded and 2 not started are 3 settled of 3.
  c.total = c.settled = total;
  c.succeeded = succeeded, c.failed = failed, c.unknown = unknown, c.stopped = stopped, c.not_started = not_started;
  c.halt = halt;
  return c;
}

TEST(LoopbackRun, EachDeviceHasOneVerdictAndTheRunOneSetOfCounts) {
  const LoopbackScript ok{};
  const LoopbackScript fails{Ending::failure};
  // The 600 ms leave time for the test to notice the first connection and stop the run before the
  // second device gets its turn.
  const LoopbackScript slow{Ending::success, 600ms};
  const RunCase cases[] = {
      {"every device succeeds", {ok, ok, ok}, {{Verdict::succeeded, 1, 1, true}, {Verdict::succeeded, 1, 1, true},
                                               {Verdict::succeeded, 1, 1, true}},
       counts(3, 3, 0, 0, 0, 0)},
      {"a first device that fails halts the rest",
       {fails, ok, ok},
       {{Verdict::failed, 1, 1, true}, {Verdict::not_started, 0, 0, false}, {Verdict::not_started, 0, 0, false}},
       counts(3, 0, 1, 0, 0, 2, fleet::Halt{1, 0}),
       2, {1, 3}, 0},
      {"a device silent once it has the whole image is never sent it again",
       {{Ending::silent_after_image}, ok},
       {{Verdict::unknown, 1, 1, true}, {Verdict::succeeded, 1, 1, true}},
       counts(2, 1, 0, 1, 0, 0)},
      {"a hang-up after the whole image is never tried again",
       {{Ending::hang_up_after_image}},
       {{Verdict::unknown, 1, 1, true}},
       counts(1, 0, 0, 1, 0, 0)},
      {"a hang-up before the whole image is tried again, then fails",
       {{Ending::hang_up_sending}},
       {{Verdict::failed, 3, 0, false}},
       counts(1, 0, 1, 0, 0, 0)},
      {"a device that comes up late is reached on a later try",
       {{Ending::success, 0ms, 1}},
       {{Verdict::succeeded, 2, 1, true}},
       counts(1, 1, 0, 0, 0, 0)},
      {"stopped while the first device burns: the rest never start",
       {slow, ok, ok},
       {{Verdict::succeeded, 1, 1, true}, {Verdict::not_started, 0, 0, false}, {Verdict::not_started, 0, 0, false}},
       counts(3, 1, 0, 0, 0, 2),
       2, {}, {}, true},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fleet::LoopbackSite::Listed> listed;
    fleet::RunPlan plan;
    for (std::size_t i = 0; i < c.devices.size(); ++i) {
      const std::string ip = "10.0.0." + std::to_string(i + 2);
      listed.push_back({ip, c.devices[i]});
      // Listed and added to the plan in the same order, so one index d serves the site's log, the
      // watcher and the expectations alike.
      plan.targets.push_back({ip, {}, {}});
    }
    fleet::LoopbackSite site(listed);
    Watcher watcher;
    watcher.stop_on_first_connect = c.stop_at_first_connect;
    plan.image = test_support::test_image(5000);
    // The engine connects through the site's links, so the 10.0.0.x addresses are just names
    // inside the process.
    plan.attempt.links = site.links();
    // Also how long the device that goes silent after the image is waited for before it is given
    // up as unknown.
    plan.attempt.stall_timeout = 300ms;
    plan.attempt.close_grace = 300ms;
    plan.retries = c.retries;
    plan.retry_pause = 20ms;
    // One at a time, or the later devices could have begun before a halt or a stop and would not
    // count as not started.
    plan.jobs = 1;
    plan.wave_ends = c.wave_ends;
    plan.max_failures = c.max_failures;
    fleet::FleetRun run(std::move(plan), watcher);
    run.start();
    if (c.stop_at_first_connect) {
      ASSERT_TRUE(test_support::wait_until([&] { return watcher.stop_now.load(); }, 10s));
      run.stop_starting();
    }
    ASSERT_TRUE(test_support::wait_until([&] { return watcher.over(); }, 20s));
    run.join();
    for (std::size_t d = 0; d < c.devices.size(); ++d) {
      SCOPED_TRACE("device " + std::to_string(d));
      const fleet::LoopbackLog log = site.log(d);
      EXPECT_EQ(watcher.verdict(d), c.expected[d].verdict) << fleet::verdict_name(watcher.verdict(d));
      // The retry rule in numbers: with 2 retries, hanging up before the image is complete gives 3
      // connections and 0 images, and coming up late gives 2 and 1. Ends after the whole image
      // stay at 1 and 1.
      EXPECT_EQ(log.connections, c.expected[d].connections);
      EXPECT_EQ(log.images_taken, c.expected[d].images_taken);
      // Together with the next check this means exactly once for a device that got the image, and
      // not at all for the others.
      EXPECT_EQ(watcher.whole_image(d) > 0, c.expected[d].told_whole_image);
      EXPECT_LE(watcher.whole_image(d), 1) << "told once per device that got it";
    }
    const fleet::RunCounts got = run.counts();
    EXPECT_EQ(got.total, c.counts.total);
    EXPECT_EQ(got.settled, c.counts.settled);
    EXPECT_EQ(got.succeeded, c.counts.succeeded);
    EXPECT_EQ(got.failed, c.counts.failed);
    EXPECT_EQ(got.unknown, c.counts.unknown);
    EXPECT_EQ(got.stopped, c.counts.stopped);
    EXPECT_EQ(got.not_started, c.counts.not_started);
    // Both are optional, so a run expected to go through without a halt fails here if it has one.
    EXPECT_EQ(got.halt, c.counts.halt);
  }
}

// The one rule, for the outcomes the engine's tests above cannot reach
// without a search: a success whose return was checked.
TEST(Verdict, ASuccessIsOneOnlyWhenTheRebootItWasCheckedForCameBack) {
  // One outcome is reused for all cases and changed in two fields only; it is a success with the
  // reboot sent throughout, so any change in the verdict comes from the check for the return.
  fleet::DeviceOutcome o;
  o.result = fleet::Result::success;
  o.reason = fleet::Reason::none;
  o.attempts = 1;
  o.reboot_sent = true;
  const struct {
    bool checked;
    std::optional<bool> back;  // none: the wait was cut short
    Verdict verdict;
  } cases[] = {
      {false, std::nullopt, Verdict::succeeded},
      {true, true, Verdict::succeeded},
      {true, false, Verdict::not_back},
      {true, std::nullopt, Verdict::stopped},
  };
  for (const auto& c : cases) {
    o.reboot_checked = c.checked;
    // Clears what the case before left behind. Without this the last case would keep the false of
    // the third and come out as not_back instead of stopped.
    o.returned.reset();
    if (c.back) o.returned = fleet::DeviceOutcome::Return{*c.back, 1.0};
    EXPECT_EQ(fleet::verdict_of(o), c.verdict) << c.checked << " " << c.back.value_or(-1);
  }
}

}  // namespace
