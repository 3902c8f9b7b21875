// Staged rollouts: how the targets fall into waves, that a wave starts only
// once the one before has its outcomes, and that a run halts once too many
// devices have not succeeded, starting nothing more and cutting nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fleet/fleet_run.h"
#include "fleet/rollout.h"
#include "fleet/rollout_sizes.h"
#include "tests/support/fake_device.h"
#include "tests/support/image_file.h"
#include "tests/support/test_network.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using fleet::DeviceCount;
using fleet::Reason;
using fleet::Result;
using test_support::FakeDevice;

namespace {

// The played devices read exactly WHOLE bytes, trailer and body together, before they answer. The
// two sizes must stay in step with the image that Devices::plan builds from BODY: a device told to
// expect more than is sent would wait for bytes that never come.
constexpr std::size_t BODY = 20000;
constexpr std::size_t WHOLE = IMAGE_TRAILER_SIZE + BODY;

TEST(Rollout, WavesTakeCountsAndSharesAsAnsibleSerialDoesTheLastRepeated) {
  const struct {
    const char* name;
    std::vector<DeviceCount> sizes;
    std::size_t targets;
    // Running totals, not wave sizes: an entry is the index one past its wave's last target.
    // Counts 1 and 2 over 7 targets give 1, 1+2=3, 5, 7. A share is taken of all targets and not
    // of those left: after the canary, 10% of 200 is 20, so the second wave ends at 21, and the
    // 100% that follows is held to 200. 25% of 10 is 2.5, cut to 2.
    std::vector<std::size_t> ends;
  } cases[] = {
      {"no sizes: one wave", {}, 5, {5}},
      {"counts, the last repeated", {{1}, {2}}, 7, {1, 3, 5, 7}},
      {"a canary, a share, then all", {{1}, {10, true}, {100, true}}, 200, {1, 21, 200}},
      {"a share too small for one device is one", {{10, true}}, 5, {1, 2, 3, 4, 5}},
      {"a share rounds down", {{25, true}}, 10, {2, 4, 6, 8, 10}},
      {"more than there are", {{50}}, 3, {3}},
      {"no targets", {{1}}, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fleet::wave_ends(c.sizes, c.targets), c.ends) << c.name;
  }
  // A limit of failures rounds down to none: there the first failure halts.
  EXPECT_EQ(fleet::failure_limit({5, true}, 10), 0u);
  // Unlike a wave, a limit has no minimum of one: 5% of 10 is 0.5 and becomes 0, while 5% of 40 is
  // exactly 2, so that two failures pass and the third halts.
  EXPECT_EQ(fleet::failure_limit({5, true}, 40), 2u);
  EXPECT_EQ(fleet::failure_limit({3}, 10), 3u);
  EXPECT_EQ(fleet::failure_limit({0}, 10), 0u);
}

// Sizes as typed, read the same way by both faces: each problem names the
// part at fault.
TEST(Rollout, SizesAreReadAsTypedAndAProblemNamesThePartAtFault) {
  using Kind = fleet::SizeProblem::Kind;
  // The item is the faulty part as typed, without its neighbours. It is empty both when nothing is
  // wrong and when the faulty part is itself empty, as in "1,,5", so the kind has to be checked as
  // well. A fraction is accepted in a share (12.5%) but not in a count (2.5), and 0 is a count out
  // of range while -1 is no count at all.
  const struct {
    const char* text;
    Kind kind;
    const char* item;
    std::vector<std::pair<double, bool>> sizes;  // when read
  } waves[] = {
      {"1,10%,100%", Kind::none, "", {{1, false}, {10, true}, {100, true}}},
      {" 2 , 12.5% ", Kind::none, "", {{2, false}, {12.5, true}}},
      {"1,0", Kind::out_of_range, "0", {}},
      {"0%", Kind::out_of_range, "0%", {}},
      {"101%", Kind::out_of_range, "101%", {}},
      {"1,,5", Kind::not_a_count, "", {}},
      {"2.5", Kind::not_a_count, "2.5", {}},
      {"ten", Kind::not_a_count, "ten", {}},
      {"-1", Kind::not_a_count, "-1", {}},
  };
  for (const auto& c : waves) {
    SCOPED_TRACE(c.text);
    const fleet::SizeProblem problem = fleet::waves_problem(c.text);
    EXPECT_EQ(problem.kind, c.kind);
    EXPECT_EQ(problem.item, c.item);
    // A problem tests true when there is one. The text is then not handed to waves_of, which is
    // called here just for texts that passed the check.
    if (problem) continue;
    std::vector<std::pair<double, bool>> read;
    for (const DeviceCount& count : fleet::waves_of(c.text)) read.emplace_back(count.value, count.percent);
    EXPECT_EQ(read, c.sizes);
  }
  // Zero is a valid limit, meaning that the first failure halts, although the same "0" is refused
  // as a wave size above.
  EXPECT_FALSE(fleet::failure_limit_problem("0"));
  EXPECT_FALSE(fleet::failure_limit_problem("5%"));
  EXPECT_EQ(fleet::failure_limit_problem("101%").kind, Kind::out_of_range);
  EXPECT_EQ(fleet::failure_limit_problem("-1").kind, Kind::not_a_count);
  EXPECT_EQ(fleet::failure_limit_of("5%").value, 5);
  EXPECT_TRUE(fleet::failure_limit_of("5%").percent);
}

// Events of all devices in one order, and what the rollout said.
class Recorder final : public fleet::FleetObserver {
 public:
  // A retry connects again with a higher attempt number. Recording the first attempt alone keeps
  // one start per device, the moment that the order checks are about.
  void connecting(std::size_t d, int attempt) override {
    if (attempt == 1) add("start " + std::to_string(d));
  }
  void settled(std::size_t d, const fleet::DeviceOutcome&) override { add("settled " + std::to_string(d)); }
  void wave_started(std::size_t wave, std::size_t waves) override {
    add("wave " + std::to_string(wave) + " of " + std::to_string(waves));
  }
  void halted(std::size_t failed, std::size_t limit) override {
    add("halted " + std::to_string(failed) + " > " + std::to_string(limit));
  }
  // Hands out a copy made under the lock, so that the caller can search it without holding up the
  // callbacks.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  // The one mutex turns callbacks from devices that run side by side into a single order. The
  // tests compare positions in this list, so every event has to go through here.
  void add(std::string e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// n devices played here, each taking the image and reporting a result.
class Devices {
 public:
  // A run plan carries one port for all its targets, so the devices must share one and differ by
  // address. The first is created with port 0 and the others take over the port it got.
  Devices(std::size_t n, bool succeed) : addresses_(test_support::test_addresses(n)) {
    for (std::size_t k = 0; k < n; ++k) {
      devices_.push_back(std::make_unique<FakeDevice>(addresses_[k].ip(), k == 0 ? 0 : devices_[0]->port()));
      devices_.back()->serve_every([this, succeed](int fd) {
        // Counted as soon as the handler runs, before any byte is read, so an upload that breaks
        // off later would still show as one that was started.
        ++uploads;
        FakeDevice::read_exactly(fd, WHOLE);
        FakeDevice::send_record(fd, STATUS_BURNING, 0);
        std::this_thread::sleep_for(20ms);  // a short burn, so that devices overlap
        FakeDevice::send_record(fd, STATUS_RESULT, succeed ? 1 : 0);
      });
    }
  }
  // Gives the parts common to the tests. The wave ends, the pause and the failure limit are left
  // for the caller to set before the plan is moved into a run.
  fleet::RunPlan plan(std::size_t jobs) const {
    fleet::RunPlan p;
    for (const test_support::TestAddress& a : addresses_) p.targets.push_back({a.ip(), {}, {}});
    p.image = test_support::test_image(BODY);
    p.attempt.port = devices_[0]->port();
    p.attempt.stall_timeout = 5s;
    p.attempt.close_grace = 200ms;
    p.jobs = jobs;
    return p;
  }
  // Declared before devices_ and therefore destroyed after it, because the handlers given to the
  // devices count into it through this object.
  std::atomic<int> uploads{0};

 private:
  std::vector<test_support::TestAddress> addresses_;
  std::vector<std::unique_ptr<FakeDevice>> devices_;
};

// Takes a run through its required order: prepare, start, wait until it is over, join, and then
// read the halt and the outcomes. The checks are EXPECT and not ASSERT because ASSERT returns
// without a value, which a function with a result cannot do. A caller with no interest in the halt
// may pass null.
std::vector<fleet::DeviceOutcome> run(fleet::RunPlan plan, Recorder& heard, std::optional<fleet::Halt>* halt) {
  fleet::FleetRun run(std::move(plan), heard);
  EXPECT_EQ(run.prepare(), 0);
  run.start();
  EXPECT_TRUE(test_support::wait_until([&] { return run.over(); }, 60s));
  run.join();
  if (halt) *halt = run.halted();
  return run.outcomes();
}

// Where an event stands in the order; -1 when it never came.
long at(const std::vector<std::string>& events, const std::string& e) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i] == e) return static_cast<long>(i);
  }
  return -1;
}

// With 8 jobs for 9 devices, the places alone would let 8 start together. Whatever holds devices 1
// to 8 back must therefore be the waves.
TEST(Rollout, AWaveStartsOnlyOnceEveryDeviceOfTheOneBeforeHasItsOutcome) {
  Devices devices(9, true);
  fleet::RunPlan plan = devices.plan(8);
  // The last size repeats: 1, then 1+3=4, then 7, and the next 3 are cut to the 2 that remain,
  // ending at 9.
  plan.wave_ends = fleet::wave_ends({{1}, {3}}, 9);  // 1, 4, 7, 9
  Recorder heard;
  std::optional<fleet::Halt> halt;
  const std::vector<fleet::DeviceOutcome> outcomes = run(std::move(plan), heard, &halt);
  for (const fleet::DeviceOutcome& o : outcomes) EXPECT_EQ(o.result, Result::success);
  EXPECT_FALSE(halt);
  const std::vector<std::string> events = heard.events();
  const std::vector<std::size_t> ends{1, 4, 7, 9};
  // Index of the wave's first device. Wave 1, for example, covers devices 1 to 3: from first = 1
  // up to but not including ends[1] = 4.
  std::size_t first = 0;
  for (std::size_t wave = 0; wave < ends.size(); ++wave) {
    const long told = at(events, "wave " + std::to_string(wave) + " of 4");
    ASSERT_GE(told, 0) << wave;
    for (std::size_t d = first; d < ends[wave]; ++d) {
      // Also catches a device that never started: at() then gives -1, which cannot be greater than
      // told, already known to be 0 or more.
      EXPECT_GT(at(events, "start " + std::to_string(d)), told) << "device " << d << " before its wave";
      // Every device of the wave before had settled first.
      for (std::size_t before = 0; before < first; ++before) {
        EXPECT_LT(at(events, "settled " + std::to_string(before)), at(events, "start " + std::to_string(d)))
            << "device " << d << " started before device " << before << " had its outcome";
      }
    }
    first = ends[wave];
  }
  // Nine uploads for nine devices: none was sent the image twice.
  EXPECT_EQ(devices.uploads.load(), 9);
}

// The soak time between waves: the next wave waits it out after the last
// outcome of the one before.
TEST(Rollout, TheNextWaveWaitsOutThePause) {
  Devices devices(2, true);
  // Two jobs for two devices, so that a place is free for the second all along and the wait
  // measured is not a wait for a place.
  fleet::RunPlan plan = devices.plan(2);
  plan.wave_ends = fleet::wave_ends({{1}}, 2);
  plan.wave_pause = 300ms;
  struct Stamps final : fleet::FleetObserver {
    void connecting(std::size_t d, int) override {
      if (d == 1) second_started.store(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    void settled(std::size_t d, const fleet::DeviceOutcome&) override {
      if (d == 0) first_settled.store(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    // Raw steady_clock ticks, atomic because the callbacks may come from the run's own threads.
    // The difference is turned back into the same clock's duration below, so the unit of a tick
    // does not matter.
    std::atomic<std::int64_t> first_settled{0}, second_started{0};
  } stamps;
  fleet::FleetRun run(std::move(plan), stamps);
  ASSERT_EQ(run.prepare(), 0);
  run.start();
  ASSERT_TRUE(test_support::wait_until([&] { return run.over(); }, 30s));
  run.join();
  const auto waited = std::chrono::steady_clock::duration(stamps.second_started.load() - stamps.first_settled.load());
  // A lower bound alone: a busy machine may start the second device later, but never rightly
  // before the pause is over.
  EXPECT_GE(waited, 300ms);
  EXPECT_EQ(devices.uploads.load(), 2);
}

// Devices that all fail: the run halts at the failure past the limit, starts
// nothing more, lets those in progress finish, and says why.
TEST(Rollout, TooManyFailuresHaltTheRunAndNothingMoreIsStarted) {
  const struct {
    const char* name;
    std::size_t devices, jobs;
    std::vector<DeviceCount> waves;
    std::size_t max_failures;
    // With 2 failures allowed the third one halts. At that moment the other 7 of the 8 places may
    // be busy, which makes at most 3 + 7 = 10 uploads. In the second case the first wave has just
    // 2 devices, and its first failure halts before the wave of 5 can start.
    int most_uploads;  // the failures it takes, and those already in progress
  } cases[] = {
      {"8 at a time, 2 failures allowed", 40, 8, {}, 2, 3 + 7},
      {"waves of 2, then 5; none allowed", 20, 8, {{2}, {5}}, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Devices devices(c.devices, false);
    fleet::RunPlan plan = devices.plan(c.jobs);
    plan.wave_ends = fleet::wave_ends(c.waves, c.devices);
    plan.max_failures = c.max_failures;
    Recorder heard;
    std::optional<fleet::Halt> halt;
    const std::vector<fleet::DeviceOutcome> outcomes = run(std::move(plan), heard, &halt);
    ASSERT_TRUE(halt);
    // The count is the one that crossed the limit. Devices still in progress fail afterwards too,
    // but they do not raise it.
    EXPECT_EQ(halt->failed, c.max_failures + 1);
    EXPECT_EQ(halt->limit, c.max_failures);
    EXPECT_LE(devices.uploads.load(), c.most_uploads);
    std::size_t started = 0, never = 0;
    for (const fleet::DeviceOutcome& o : outcomes) {
      // The number of attempts separates the two groups: a device in progress at the halt keeps
      // its own reported failure, and one still waiting has no attempt and the reason not_started.
      if (o.attempts > 0) {
        ++started;
        EXPECT_EQ(o.result, Result::failure) << "in progress at the halt, and never cut";
      } else {
        ++never;
        EXPECT_EQ(o.reason, Reason::not_started);
      }
    }
    // Ties the run's account to what the devices saw: a device with an attempt had exactly one
    // upload, and one listed as not started had none.
    EXPECT_EQ(started, static_cast<std::size_t>(devices.uploads.load()));
    EXPECT_EQ(started + never, c.devices);
    const std::vector<std::string> events = heard.events();
    // Must be spelled as Recorder::halted writes it, for instance "halted 3 > 2".
    const long halted = at(events, "halted " + std::to_string(c.max_failures + 1) + " > " +
                                       std::to_string(c.max_failures));
    ASSERT_GE(halted, 0);
  }
}

}  // namespace
