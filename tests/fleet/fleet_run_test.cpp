// Whole runs of the engine against devices played on loopback addresses: the
// events each device goes through, the retry rule that never flashes a device
// twice, and the two strengths of stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "fleet/fleet_run.h"
#include "tests/support/fake_device.h"
#include "tests/support/image_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_network.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using fleet::DeviceOutcome;
using fleet::Reason;
using fleet::Result;
using test_support::FakeDevice;

namespace {

constexpr std::size_t BODY = 100000;
// The byte count a played device reads when it is to have the entire image. Scripts below read
// exactly this much, or half of it, to choose which side of "had it all" a connection ends on.
constexpr std::size_t WHOLE = IMAGE_TRAILER_SIZE + BODY;


// Every event, in order, per device; and the order of the ends.
class Recorder final : public fleet::FleetObserver {
 public:
  void connecting(std::size_t d, int attempt) override { add(d, "connecting " + std::to_string(attempt)); }
  // The percentage is dropped, and any phase other than burning is noted as "sending"; of()
  // filters both words out again.
  void progress(std::size_t d, fleet::Phase phase, int) override {
    add(d, phase == fleet::Phase::burning ? "burning" : "sending");
  }
  // next is the number of the attempt to follow, or 0 when there is none. A loss with a second try
  // coming reads "ended lost_while_sending retry 2", a success just "ended none".
  void attempt_ended(std::size_t d, const fleet::AttemptOutcome& o, int next) override {
    add(d, std::string("ended ") + fleet::reason_name(o.reason) + (next ? " retry " + std::to_string(next) : ""));
  }
  void rebooting(std::size_t d) override { add(d, "rebooting"); }
  void settled(std::size_t d, const DeviceOutcome& o) override {
    // add() locks mutex_ itself and std::mutex is not recursive, so the event has to be added
    // before the lock for over_ is taken, not under it.
    add(d, std::string("settled ") + fleet::result_name(o.result));
    std::lock_guard lock(mutex_);
    EXPECT_FALSE(over_) << "settled after the end";
  }
  // This failure belongs to the run and not to one device, so it is kept apart from events_ and
  // leaves the per-device lists unchanged.
  void history_not_kept(const site::AppendResult& why) override {
    std::lock_guard lock(mutex_);
    history_failures_.push_back(why);
  }
  std::vector<site::AppendResult> history_failures() {
    std::lock_guard lock(mutex_);
    return history_failures_;
  }
  void run_over() override {
    std::lock_guard lock(mutex_);
    EXPECT_FALSE(over_) << "the end told twice";
    over_ = true;
  }

  // Without the progress lines, which depend on timing.
  std::vector<std::string> of(std::size_t d) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // For a device nothing was told about, operator[] makes an empty entry, so the caller gets an
    // empty list to compare and not an error.
    for (const std::string& e : events_[d]) {
      if (e != "sending" && e != "burning") out.push_back(e);
    }
    return out;
  }
  bool over() {
    std::lock_guard lock(mutex_);
    return over_;
  }

 private:
  void add(std::size_t d, std::string event) {
    std::lock_guard lock(mutex_);
    events_[d].push_back(std::move(event));
  }
  // Guards all the members below: the test's thread reads them through of() and over() while the
  // run may still be adding events.
  std::mutex mutex_;
  std::map<std::size_t, std::vector<std::string>> events_;
  std::vector<site::AppendResult> history_failures_;
  bool over_ = false;
};

// Devices 1..n at addresses of their own, all on the port of the first.
class Devices {
 public:
  // A RunPlan carries a single port for all its targets, so the devices can differ only in
  // address. The first is given port 0 and the others take whatever port it reports, which is why
  // it must be built first.
  explicit Devices(int n) : addresses_(test_support::test_addresses(static_cast<std::size_t>(n))) {
    for (int k = 1; k <= n; ++k) {
      devices_.push_back(std::make_unique<FakeDevice>(ip(k), k == 1 ? 0 : devices_[0]->port()));
    }
  }
  // Counts from 1, whereas targets, outcomes and the observer's d count from 0: devices[1] is
  // outcomes[0] and heard.of(0).
  FakeDevice& operator[](int k) { return *devices_[k - 1]; }
  const std::string& ip(int k) const { return addresses_[static_cast<std::size_t>(k - 1)].ip(); }
  // The shared port was picked for the first address only, so another device may fail to get it at
  // its own. Tests assert this before starting a run.
  bool listening() const {
    for (const auto& d : devices_) {
      if (!d->listening()) return false;
    }
    return true;
  }
  std::uint16_t port() const { return devices_[0]->port(); }
  std::vector<fleet::Target> targets() const {
    std::vector<fleet::Target> out;
    for (const test_support::TestAddress& a : addresses_) out.push_back({a.ip(), {}, {}});
    return out;
  }

 private:
  // Declared before devices_ because the constructor takes each device's ip from it; it is also
  // destroyed after them.
  std::vector<test_support::TestAddress> addresses_;
  std::vector<std::unique_ptr<FakeDevice>> devices_;
};

// Timeouts are short so that a lost device settles quickly. With retries at 0 a device gets one
// attempt. jobs keeps its default, so a test that relies on devices going one after another sets
// it to 1.
fleet::RunPlan plan_for(const Devices& devices, int retries) {
  fleet::RunPlan plan;
  plan.targets = devices.targets();
  plan.image = test_support::test_image(BODY);
  plan.attempt.port = devices.port();
  plan.attempt.stall_timeout = 2s;
  plan.attempt.close_grace = 300ms;
  plan.retries = retries;
  plan.retry_pause = 50ms;
  return plan;
}

void takes_it(int fd) {
  FakeDevice::read_exactly(fd, WHOLE);
  FakeDevice::send_record(fd, STATUS_BURNING, 100);
  // A result record of 1 is what the runs below expect to settle as success; 0 settles as
  // reported_failure.
  FakeDevice::send_record(fd, STATUS_RESULT, 1);
}

TEST(FleetRun, ADeviceIsNeverSentTheImageAgainOnceItHadItAll) {
  Devices devices(3);
  ASSERT_TRUE(devices.listening());
  std::atomic<int> burning_connections{0};
  // 1: hangs up while burning, on every attempt it would get.
  devices[1].serve([&](int fd) {
    // Counted before anything is read, so even a second connection that sent nothing would show up
    // in the total.
    ++burning_connections;
    FakeDevice::read_exactly(fd, WHOLE);
    // The script ends without a result record. The engine then knows the image arrived but not how
    // burning went, hence unknown and no retry.
    FakeDevice::send_record(fd, STATUS_BURNING, 30);
  });
  // 2: cut off halfway, before its side could take in the rest, then takes
  // the second attempt.
  devices[2].set_receive_buffer(4096);
  // More than 50000 bytes stay unread, far beyond a 4096-byte buffer, so the engine still has data
  // to send when the connection goes. That makes the loss lost_while_sending, which may be
  // retried.
  devices[2].serve([](int fd) { FakeDevice::read_exactly(fd, WHOLE / 2); });
  // 3: fine.
  devices[3].serve(takes_it);

  Recorder heard;
  fleet::FleetRun run(plan_for(devices, 2), heard);
  ASSERT_EQ(run.prepare(), 0);
  run.start();
  // The first script must have run to its end before the device is handed the one for its second
  // attempt.
  devices[2].wait_done();
  devices[2].serve(takes_it);
  ASSERT_TRUE(test_support::wait_until([&] { return run.over(); }, 30s));
  run.join();
  devices[1].wait_done();

  EXPECT_EQ(burning_connections.load(), 1);
  const std::vector<DeviceOutcome> outcomes = run.outcomes();
  EXPECT_EQ(outcomes[0].result, Result::unknown);
  EXPECT_EQ(outcomes[0].reason, Reason::lost_after_image);
  // One attempt although the plan allows two retries: the reason for the loss, not a used-up
  // allowance, ended it.
  EXPECT_EQ(outcomes[0].attempts, 1);
  EXPECT_EQ(outcomes[1].result, Result::success);
  EXPECT_EQ(outcomes[1].attempts, 2);
  EXPECT_EQ(outcomes[2].result, Result::success);
  EXPECT_EQ(heard.of(0), (std::vector<std::string>{"connecting 1", "ended lost_after_image", "settled unknown"}));
  EXPECT_EQ(heard.of(1), (std::vector<std::string>{"connecting 1", "ended lost_while_sending retry 2", "connecting 2",
                                                   "ended none", "settled success"}));
  EXPECT_TRUE(heard.over());
}

// Device 1 holds the only job with its image complete and its result withheld until release is
// set. One pass stops starting and then releases it, so it can succeed; the other cuts while it is
// still held.
TEST(FleetRun, StopStartingLetsTheDeviceInFlightFinishCutDropsIt) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "stop starting");
    Devices devices(3);
    ASSERT_TRUE(devices.listening());
    std::atomic<bool> burning{false};
    std::atomic<bool> release{false};
    devices[1].serve([&](int fd) {
      FakeDevice::read_exactly(fd, WHOLE);
      FakeDevice::send_record(fd, STATUS_BURNING, 50);
      burning = true;
      test_support::wait_until([&] { return release.load(); }, 20s);
      FakeDevice::send_record(fd, STATUS_RESULT, 1);
    });
    Recorder heard;
    fleet::RunPlan plan = plan_for(devices, 0);
    // With one job, devices 2 and 3 are certain to be still in line when the run is stopped.
    plan.jobs = 1;
    // Longer than the 20 seconds the device may hold back its result, so the wait cannot end as a
    // stall.
    plan.attempt.stall_timeout = 60s;
    fleet::FleetRun run(std::move(plan), heard);
    run.start();
    ASSERT_TRUE(test_support::wait_until([&] { return burning.load(); }));
    if (cut) {
      run.cut();
    } else {
      run.stop_starting();
      EXPECT_FALSE(run.over());
      // Those still in line are settled at once, while the one in flight goes on.
      for (std::size_t d : {1u, 2u}) EXPECT_EQ(heard.of(d), (std::vector<std::string>{"settled error"}));
      release = true;
    }
    ASSERT_TRUE(test_support::wait_until([&] { return run.over(); }, 30s));
    // In the cut pass the script is still waiting at this point. Setting this only after the run
    // is over proves the cut ended it, and spares wait_done() the rest of the 20 seconds.
    release = true;
    run.join();
    const std::vector<DeviceOutcome> outcomes = run.outcomes();
    if (cut) {
      EXPECT_EQ(outcomes[0].reason, Reason::interrupted_after_image);
    } else {
      EXPECT_EQ(outcomes[0].result, Result::success);
    }
    for (std::size_t d : {1u, 2u}) {
      EXPECT_EQ(outcomes[d].reason, Reason::not_started);
      EXPECT_EQ(outcomes[d].attempts, 0);
      // Compared again at the end: no "connecting" and no second "settled" may have followed for a
      // device that never had its turn.
      EXPECT_EQ(heard.of(d), (std::vector<std::string>{"settled error"}));
    }
    // The script refers to burning and release, which are destroyed before devices is, so it has
    // to finish within this pass.
    devices[1].wait_done();
  }
}

std::vector<nlohmann::json> journal_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<nlohmann::json> lines;
  // With exceptions turned off, a malformed line becomes a discarded value and still counts as a
  // line. A file that cannot be opened gives an empty list.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
  return lines;
}

TEST(FleetRun, EveryDeviceStartedIsRecordedBeforeItIsToldSettled) {
  Devices devices(2);
  ASSERT_TRUE(devices.listening());
  devices[1].serve(takes_it);
  devices[2].serve([](int fd) {
    FakeDevice::read_exactly(fd, WHOLE);
    FakeDevice::send_record(fd, STATUS_RESULT, 0);
  });
  test_support::TempDir dir;
  site::HistoryJournal journal(dir.path("state/ketra/history.jsonl"));
  fleet::RunPlan plan = plan_for(devices, 0);
  plan.targets[0].id = "lamp-1";
  plan.targets[0].mac = "02:00:00:00:00:01";
  // Nothing listens there: refused, an attempt all the same.
  const test_support::TestAddress nobody, never_started;
  plan.targets.push_back({nobody, std::nullopt, std::nullopt});
  // Stopped before its turn: never started, so never recorded.
  plan.targets.push_back({never_started, std::nullopt, std::nullopt});
  // Targets settle in order, so the fourth is still in line when the observer stops the run at the
  // third.
  plan.jobs = 1;
  plan.journal = &journal;
  plan.recorded.program = "ketra";
  plan.recorded.image = {"fw.img", WHOLE, 0x1234, std::string(64, 'a'), std::nullopt};

  // Told settled only once the record is in the journal.
  class Stopper final : public fleet::FleetObserver {
   public:
    explicit Stopper(const std::string& path) : path_(path) {}
    void settled(std::size_t d, const DeviceOutcome&) override {
      // The fourth target is settled too, as not started; the bound keeps it from writing past the
      // array.
      if (d < 3) lines_seen[d] = journal_lines(path_).size();
      // The stop comes from inside the callback, so stop_starting() has to work while the run is
      // telling its observer something.
      if (d == 2 && run) run->stop_starting();
    }
    void run_over() override { over = true; }
    fleet::FleetRun* run = nullptr;
    std::size_t lines_seen[3] = {};
    std::atomic<bool> over{false};

   private:
    std::string path_;
  } heard(journal.path());
  fleet::FleetRun run(std::move(plan), heard);
  // The run takes the observer in its constructor and the observer needs the run, so the pointer
  // is filled in afterwards, but before start() can lead to a callback.
  heard.run = &run;
  run.start();
  ASSERT_TRUE(test_support::wait_until([&] { return heard.over.load(); }, 30s));
  run.join();

  const std::vector<nlohmann::json> lines = journal_lines(journal.path());
  // Three lines for four targets: the one stopped before its turn leaves none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(heard.lines_seen[0], 1u);
  EXPECT_EQ(heard.lines_seen[2], 3u);
  const struct {
    std::string ip;
    // A JSON value and not a string, so that nullptr can stand for the null expected when a target
    // has no id.
    nlohmann::json id;
    const char* result;
    const char* reason;
  } expected[] = {
      {devices.ip(1), "lamp-1", "success", "none"},
      {devices.ip(2), nullptr, "failure", "reported_failure"},
      {nobody, nullptr, "error", "connect_refused"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i]["ip"], expected[i].ip);
    EXPECT_EQ(lines[i]["id"], expected[i].id);
    EXPECT_EQ(lines[i]["result"], expected[i].result);
    EXPECT_EQ(lines[i]["reason"], expected[i].reason);
    EXPECT_EQ(lines[i]["program"], "ketra");
    EXPECT_EQ(lines[i]["attempts"], 1);
    EXPECT_EQ(lines[i]["image"]["name"], "fw.img");
    EXPECT_EQ(lines[i]["image"]["sha256"], std::string(64, 'a'));
  }
  EXPECT_EQ(lines[0]["mac"], "02:00:00:00:00:01");
}

TEST(FleetRun, AHistoryThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
  Devices devices(2);
  ASSERT_TRUE(devices.listening());
  devices[1].serve(takes_it);
  devices[2].serve(takes_it);
  test_support::TempDir dir;
  // A folder of the journal's path is a file: no journal can be made there.
  const std::string blocked = dir.file("state", {});
  site::HistoryJournal journal(blocked + "/ketra/history.jsonl");
  fleet::RunPlan plan = plan_for(devices, 0);
  plan.journal = &journal;
  Recorder heard;
  fleet::FleetRun run(std::move(plan), heard);
  run.start();
  ASSERT_TRUE(test_support::wait_until([&] { return run.over(); }, 30s));
  run.join();
  for (const DeviceOutcome& o : run.outcomes()) EXPECT_EQ(o.result, Result::success);
  const std::vector<site::AppendResult> failures = heard.history_failures();
  // Both devices had a record to write, yet only one failure is told.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].step, site::AppendResult::Step::none);
}

TEST(FleetRun, NoTargetsIsARunThatIsOverAtOnce) {
  Recorder heard;
  fleet::RunPlan plan;
  fleet::FleetRun run(std::move(plan), heard);
  run.start();
  // Checked without waiting or joining: with nothing to do, the run must be over, and the observer
  // told, by the time start() returns.
  EXPECT_TRUE(run.over());
  EXPECT_TRUE(heard.over());
  EXPECT_TRUE(run.outcomes().empty());
}

}  // namespace
