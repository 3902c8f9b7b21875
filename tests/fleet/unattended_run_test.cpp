// Runs nobody watches: devices start only inside the maintenance windows and
// never after one closes (those under way finish); a run that persists tries
// an unreachable device again after growing pauses, never one that had the
// whole image, and takes a known device that was away as soon as it answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fleet/fleet_run.h"
#include "fleet/loopback_device.h"
#include "fleet/persistence.h"
#include "fleet/start_schedule.h"
#include "fleet/verdict.h"
#include "platform/worker_thread.h"
#include "tests/support/image_file.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using fleet::LoopbackScript;
using fleet::StartGate;
using fleet::Verdict;
using fleet::WallClock;
using Ending = LoopbackScript::Ending;
using State = StartGate::State;

namespace {

// Local time is UTC here, so that a time of the day is the same everywhere.
struct InUtc {
  // tzset makes the C library take up the changed TZ; setenv by itself only changes the
  // environment.
  InUtc() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};
// Built during static initialization, so the zone is set before the first test body runs and
// before a test starts a thread.
const InUtc in_utc;

WallClock::time_point utc(int day, int hour, int minute, int second = 0) {
  // 2027-01-0<day>
  std::tm tm{};
  // tm_year counts from 1900, so 127 is 2027, and month 0 is January. timegm reads the fields as
  // UTC whatever TZ says.
  tm.tm_year = 127;
  tm.tm_mon = 0;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return WallClock::from_time_t(::timegm(&tm));
}

// Seconds since midnight: at(22, 0) is 79200 and at(2, 0) is 7200, so a window across midnight has
// an end smaller than its start.
constexpr int at(int hour, int minute) { return hour * 3600 + minute * 60; }

// These windows; with persistence until `until`.
fleet::StartSchedule windows(std::vector<fleet::DailyWindow> w, std::optional<WallClock::time_point> until = {}) {
  fleet::StartSchedule s;
  s.windows = std::move(w);
  s.until = until;
  // An end of persistence also switches on waiting for the next window. Without it, a window that
  // closes on a run ends the starts for good.
  s.wait_for_next_window = until.has_value();
  return s;
}

// The gate is a function of schedule, time and was_open, so the rows need no clock. A window's end
// is outside it: at 04:00 sharp the night window is already closed.
TEST(StartSchedule, DevicesStartOnlyInsideAWindowAndNeverAfterItClosed) {
  const fleet::DailyWindow night{at(1, 0), at(4, 0)};
  const fleet::DailyWindow across_midnight{at(22, 0), at(2, 0)};
  const struct {
    const char* what;
    fleet::StartSchedule schedule;
    WallClock::time_point now;
    // Whether the run has already found a window open. It separates a run begun too late, which
    // waits for the next night (05:00, false), from one whose window has closed on it, which is
    // over (04:00, true).
    bool was_open;
    State state;
    // When the state next changes: the closing or the opening, cut short by the end of persistence
    // (03:00 rather than 04:00). For the two states that are over it is the moment asked about, so
    // the last persisting row expects 05:00 and not its end at 12:00, which comes before the next
    // opening.
    WallClock::time_point change;
  } cases[] = {
      {"inside: open until it closes", windows({night}), utc(4, 2, 0), false, State::open, utc(4, 4, 0)},
      {"before it: waits for it", windows({night}), utc(4, 0, 30), false, State::wait, utc(4, 1, 0)},
      {"after it, never open: the next night's", windows({night}), utc(4, 5, 0), false, State::wait, utc(5, 1, 0)},
      {"after it closed on the run: over", windows({night}), utc(4, 4, 0), true, State::window_closed, utc(4, 4, 0)},
      {"across midnight, before it", windows({across_midnight}), utc(4, 21, 0), false, State::wait, utc(4, 22, 0)},
      {"across midnight, late", windows({across_midnight}), utc(4, 23, 0), false, State::open, utc(5, 2, 0)},
      {"across midnight, early", windows({across_midnight}), utc(5, 1, 59), true, State::open, utc(5, 2, 0)},
      {"the nearer of two", windows({across_midnight, night}), utc(4, 12, 0), false, State::wait, utc(4, 22, 0)},
      {"persisting: a closed window holds the starts", windows({night}, utc(6, 0, 0)), utc(4, 4, 30), true,
       State::wait, utc(5, 1, 0)},
      {"persisting: open until the persistence ends", windows({night}, utc(4, 3, 0)), utc(4, 2, 0), true,
       State::open, utc(4, 3, 0)},
      {"persisting: over", windows({}, utc(4, 3, 0)), utc(4, 3, 0), true, State::persist_ended, utc(4, 3, 0)},
      {"persisting: no window before the end", windows({night}, utc(4, 12, 0)), utc(4, 5, 0), true,
       State::persist_ended, utc(4, 5, 0)},
      {"no window: any time", windows({}), utc(4, 12, 0), false, State::open, WallClock::time_point::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StartGate g = fleet::gate_at(c.schedule, c.now, c.was_open);
    EXPECT_EQ(g.state, c.state);
    EXPECT_EQ(g.change, c.change);
  }
}

// The pause is 10 s doubled per try, so try 3 gives 40 s and try 7 would give 640 s but is held to
// 600 s. Try 1000 shows that the doubling must not overflow. A random 0.5 leaves the pause as it
// is, and 0 takes off a quarter. The quarter applies after the cap: try 8 with 0 gives 600 s less
// 150 s, hence 450 s.
TEST(Backoff, DoublesFromTenSecondsToTenMinutesAQuarterEitherWay) {
  const fleet::Backoff b;
  const struct {
    int tries;
    double random;
    std::chrono::milliseconds pause;
  } cases[] = {
      {1, 0.5, 10s}, {2, 0.5, 20s}, {3, 0.5, 40s}, {7, 0.5, 10min}, {1000, 0.5, 10min},
      {1, 0.0, 7500ms}, {1, 0.999999, 12500ms}, {8, 0.0, 450s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tries);
    // One millisecond of tolerance covers rounding: 0.999999 comes to 12499.995 ms, just short of
    // the 12500 in the table.
    EXPECT_NEAR(static_cast<double>(fleet::backoff_pause(b, c.tries, c.random).count()),
                static_cast<double>(c.pause.count()), 1.0);
  }
}

// The pause of every waiting thread (the site's searches among them): the
// whole time, or until a stop, which it says, so a loop around it ends.
TEST(WorkerSleep, AStopEndsItAtOnceAndSaysSo) {
  std::stop_source source;
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform::sleep_for(source.get_token(), 30ms));
  EXPECT_GE(std::chrono::steady_clock::now() - begun, 30ms);
  source.request_stop();
  const auto stopped = std::chrono::steady_clock::now();
  // The stop was requested before this sleep begins, so it must return false without waiting out
  // the 10 s. The bound of 5 s below leaves room for a slow machine.
  EXPECT_FALSE(platform::sleep_for(source.get_token(), 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
}

// What the run told: each device's verdict, when it was waited for, the
// windows it waited for and how starting ended.
class Watcher final : public fleet::FleetObserver {
 public:
  void settled(std::size_t d, const fleet::DeviceOutcome& o) override {
    std::lock_guard lock(mutex_);
    // Keyed by the device's index in the plan's targets, which need not be its index in the site.
    verdicts[d] = fleet::verdict_of(o);
  }
  void waited_for(std::size_t d, WallClock::time_point) override {
    std::lock_guard lock(mutex_);
    ++waits[d];
  }
  void answered_again(std::size_t d, const std::string& ip) override {
    std::lock_guard lock(mutex_);
    came_back[d] = ip;
  }
  void waiting_for_window(WallClock::time_point opens) override {
    std::lock_guard lock(mutex_);
    openings.push_back(opens);
  }
  void starting_ended(StartGate::State why, std::size_t left) override {
    std::lock_guard lock(mutex_);
    ended = why;
    left_in_line = left;
  }
  // Tests poll this flag, then join the run, and only then read the maps without the lock.
  void run_over() override { over = true; }
  // While the run goes on: its threads write the maps.
  bool has_verdict(std::size_t d) {
    std::lock_guard lock(mutex_);
    return verdicts.count(d) != 0;
  }

  // Guards the containers and the two values below it, but not `over`, which is atomic and is
  // polled without the lock.
  std::mutex mutex_;
  // Reading with [] adds a default verdict for a device that has none, so a test that expects no
  // verdict has to use count.
  std::map<std::size_t, Verdict> verdicts;
  std::map<std::size_t, int> waits;
  std::map<std::size_t, std::string> came_back;
  std::vector<WallClock::time_point> openings;
  std::optional<StartGate::State> ended;
  std::size_t left_in_line = 0;
  std::atomic<bool> over{false};
};

struct Rig {
  explicit Rig(const std::vector<fleet::LoopbackSite::Listed>& listed) : site(listed) {
    plan.image = test_support::test_image(5000);
    plan.attempt.links = site.links();
    plan.attempt.stall_timeout = 300ms;
    plan.attempt.close_grace = 300ms;
    // One device at a time, so they start in the order of the targets. The test of the closing
    // window relies on this to keep its third device in line.
    plan.jobs = 1;
    for (const auto& d : listed) plan.targets.push_back({d.ip, "id-" + d.ip, "mac-" + d.ip});
  }
  // Persisting for `lasting`, with pauses of milliseconds instead of minutes.
  void persist(std::chrono::milliseconds lasting) {
    // Pauses of about 20, 40, 80 and then 80 ms again, each up to a quarter longer or shorter.
    plan.persist = fleet::Backoff{20ms, 80ms, 0.25};
    // The time runs from this call, not from the start of the run, so call it just before
    // starting.
    plan.schedule.until = WallClock::now() + lasting;
    plan.schedule.wait_for_next_window = true;
  }
  fleet::LoopbackSite site;
  fleet::RunPlan plan;
  Watcher watcher;
};

TEST(UnattendedRun, APersistentRunWaitsForDevicesAndNeverSendsAWholeImageTwice) {
  Rig r({{"10.0.0.2", {Ending::success, 0ms, 3}},  // up after three refusals
         {"10.0.0.3", {Ending::hang_up_after_image}},
         {"10.0.0.4", {Ending::refused}},
         {"10.0.0.5", {}}});
  // Ample for the counts below: the three pauses of the first device take at most 25 + 50 + 100 =
  // 175 ms, and five tries at the refusing one need at most 275 ms of pauses.
  r.persist(1500ms);
  r.plan.wave_ends = {1, 4};  // waited for, the first holds up no wave
  // The plan is moved into the run, so changes to it must come before this line. The watcher stays
  // in the rig, which is declared first and so outlives the run.
  fleet::FleetRun run(std::move(r.plan), r.watcher);
  run.start();
  ASSERT_TRUE(test_support::wait_until([&] { return r.watcher.over.load(); }, 20s));
  run.join();
  EXPECT_EQ(r.watcher.verdicts[0], Verdict::succeeded);
  EXPECT_EQ(r.site.log(0).connections, 4);
  // One wait for each of the three refusals; the fourth connection succeeds.
  EXPECT_EQ(r.watcher.waits[0], 3);
  EXPECT_EQ(r.watcher.verdicts[1], Verdict::unknown);
  EXPECT_EQ(r.site.log(1).connections, 1) << "it had the whole image: never again";
  EXPECT_EQ(r.site.log(1).images_taken, 1);
  // Tried until the persistence ended, then failed as one that could not be reached.
  EXPECT_EQ(r.watcher.verdicts[2], Verdict::failed);
  // A lower bound only, as the number of tries that fit before the end depends on the machine.
  EXPECT_GE(r.site.log(2).connections, 5);
  EXPECT_EQ(r.watcher.ended, State::persist_ended);
  EXPECT_EQ(r.watcher.verdicts[3], Verdict::succeeded);
  const fleet::RunCounts counts = run.counts();
  EXPECT_EQ(counts.total, 4u);
  EXPECT_EQ(counts.succeeded, 2u);
}

TEST(UnattendedRun, AKnownDeviceThatWasAwayIsTakenWhereItAnswersAndOneThatStaysAwayIsNoDeviceOfTheRun) {
  Rig r({{"10.0.0.2", {}}, {"10.0.0.3", {}}, {"10.0.0.30", {}}, {"10.0.0.4", {}}});
  // 10.0.0.3 was last seen there; it comes back at 10.0.0.30. 10.0.0.4 never does.
  r.plan.targets = {{"10.0.0.2", "a", "mac-a"}, {"10.0.0.3", "b", "mac-b"}, {"10.0.0.4", "c", "mac-c"}};
  // One flag per target, in the same order. The site lists four addresses and the plan three
  // targets, so the indices part ways: target 1 is upgraded at site entry 2, 10.0.0.30.
  r.plan.waiting_for_answer = {false, true, true};
  r.persist(1500ms);
  fleet::FleetRun run(std::move(r.plan), r.watcher);
  run.start();
  // With the first device settled the single job is free, so the missing connection checked next
  // is not just a matter of waiting its turn.
  ASSERT_TRUE(test_support::wait_until([&] { return r.watcher.has_verdict(0); }, 10s));
  EXPECT_EQ(r.site.log(1).connections, 0) << "not tried before it answers";
  // A device still waited for is not counted; the total grows to 2 once the second one answers.
  EXPECT_EQ(run.counts().total, 1u);
  // Same id and mac as target 1 at a new address. This has to come before the persistence ends.
  run.answered({"10.0.0.30", "b", "mac-b"});
  ASSERT_TRUE(test_support::wait_until([&] { return r.watcher.over.load(); }, 20s));
  run.join();
  EXPECT_EQ(r.watcher.came_back[1], "10.0.0.30");
  EXPECT_EQ(r.watcher.verdicts[1], Verdict::succeeded);
  EXPECT_EQ(r.site.log(2).images_taken, 1) << "upgraded where it answered";
  EXPECT_EQ(r.site.log(1).connections, 0) << "never at the address it had";
  EXPECT_EQ(run.address_of(1), "10.0.0.30");
  EXPECT_TRUE(run.never_answered(2));
  EXPECT_FALSE(r.watcher.verdicts.count(2)) << "no device of the run: it never answered";
  const fleet::RunCounts counts = run.counts();
  EXPECT_EQ(counts.total, 2u);
  EXPECT_TRUE(counts.all_succeeded());
}

TEST(UnattendedRun, NothingStartsBeforeTheWindowOpensAndNothingAfterItCloses) {
  // Uses gmtime_r, which agrees with the run's local time because TZ is set to UTC above.
  const auto second_of_day = [](WallClock::time_point t) {
    const std::time_t s = WallClock::to_time_t(t);
    std::tm tm{};
    ::gmtime_r(&s, &tm);
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  };
  {
    // Opens two seconds from now.
    Rig r({{"10.0.0.2", {}}, {"10.0.0.3", {}}});
    const WallClock::time_point opens = WallClock::now() + 2s;
    // The remainder carries an end past midnight into the next day: an opening at 86000 closes at
    // 200.
    r.plan.schedule.windows = {{second_of_day(opens), (second_of_day(opens) + 600) % 86400}};
    fleet::FleetRun run(std::move(r.plan), r.watcher);
    run.start();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(r.site.log(0).connections, 0) << "before the window";
    ASSERT_TRUE(test_support::wait_until([&] { return r.watcher.over.load(); }, 20s));
    run.join();
    EXPECT_EQ(r.watcher.verdicts[0], Verdict::succeeded);
    EXPECT_EQ(r.watcher.verdicts[1], Verdict::succeeded);
    ASSERT_EQ(r.watcher.openings.size(), 1u);
    // The window is set in whole seconds, so an opening worked out as 12:00:02.7 is told as
    // 12:00:02, up to a second earlier.
    EXPECT_LE(std::chrono::abs(r.watcher.openings[0] - opens), 1s);
  }
  {
    // Closes two or three seconds from now, while the second device burns.
    Rig r({{"10.0.0.2", {Ending::success, 500ms}}, {"10.0.0.3", {Ending::success, 3000ms}}, {"10.0.0.4", {}}});
    const WallClock::time_point now = WallClock::now();
    // Opened a minute ago; adding 86400 first keeps the start from going negative just after
    // midnight. The end is cut to a whole second and raised by one, so it lies two to three
    // seconds ahead: from 10.7 s it is 13 s. The second device starts after about 0.5 s and burns
    // for 3 s, so it is still under way at the close.
    r.plan.schedule.windows = {{(second_of_day(now) + 86400 - 60) % 86400, (second_of_day(now + 2s) + 1) % 86400}};
    fleet::FleetRun run(std::move(r.plan), r.watcher);
    run.start();
    ASSERT_TRUE(test_support::wait_until([&] { return r.watcher.over.load(); }, 20s));
    run.join();
    EXPECT_EQ(r.watcher.verdicts[0], Verdict::succeeded);
    EXPECT_EQ(r.watcher.verdicts[1], Verdict::succeeded) << "under way when the window closed: never cut";
    EXPECT_EQ(r.watcher.verdicts[2], Verdict::not_started);
    EXPECT_EQ(r.site.log(2).connections, 0);
    // There is no persistence here, so the close ends the starts instead of holding them until the
    // next day.
    EXPECT_EQ(r.watcher.ended, State::window_closed);
    EXPECT_EQ(r.watcher.left_in_line, 1u);
    EXPECT_EQ(run.starting_ended(), State::window_closed);
  }
}

}  // namespace
