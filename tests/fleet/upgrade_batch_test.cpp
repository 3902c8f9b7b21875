// The batch's scheduling with stand-in attempts: how many run at once, which
// are tried again, what an interrupt leaves behind.
#include <dirent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "fleet/batch.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using fleet::AttemptOutcome;
using fleet::Reason;
using fleet::Result;
using fleet::UpgradeBatch;

namespace {

// Sets only the two members the batch's decisions are tested on here. The rest of the outcome
// keeps its defaults.
AttemptOutcome ending(Result result, Reason reason) {
  AttemptOutcome o;
  o.result = result;
  o.reason = reason;
  return o;
}
const AttemptOutcome OK = ending(Result::success, Reason::none);
const AttemptOutcome LOST = ending(Result::error, Reason::lost_while_sending);
const AttemptOutcome REFUSED = ending(Result::error, Reason::connect_refused);
const AttemptOutcome FAILURE = ending(Result::failure, Reason::reported_failure);
const AttemptOutcome LOST_AFTER_IMAGE = ending(Result::unknown, Reason::lost_after_image);
// What an interrupted attempt returns whatever its script says. The cut test relies on
// interrupted() being true for it and false for OK.
const AttemptOutcome CUT = ending(Result::error, Reason::interrupted_after_image);

// Linux lists one entry per live thread under /proc/self/task, so counting the names gives the
// thread count. The test on the leading dot drops "." and "..".
int thread_count() {
  DIR* dir = ::opendir("/proc/self/task");
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
  ::closedir(dir);
  return count;
}

// Attempts that run until the test releases them (or they are interrupted),
// counting how many run at once. Each device's attempts end as its script says,
// one entry per attempt, the last repeated.
class Stand {
 public:
  // Scripts are keyed by row, and a row without one ends OK. A script needs at least one entry,
  // because run() falls back on its last. With hold set, attempts block until release().
  explicit Stand(std::map<std::size_t, std::vector<AttemptOutcome>> scripts = {}, bool hold = false)
      : scripts_(std::move(scripts)), hold_(hold) {}

  // The factory and its attempts point back at this stand, so it has to outlive the batch. The
  // tests ensure that by declaring the stand first.
  fleet::AttemptFactory factory() {
    return [this](std::size_t row, int) { return std::make_unique<Attempt>(*this, row); };
  }
  void release() {
    std::lock_guard lock(mutex_);
    // Changed under the mutex, so an attempt that has just tested hold_ and is about to sleep
    // cannot miss the notification.
    hold_ = false;
    changed_.notify_all();
  }
  int running() const { return running_.load(); }
  int most_at_once() const { return most_.load(); }
  int attempts_of(std::size_t row) {
    std::lock_guard lock(mutex_);
    return made_[row];
  }

 private:
  class Attempt final : public fleet::DeviceAttempt {
   public:
    Attempt(Stand& stand, std::size_t row) : stand_(stand), row_(row) {}
    AttemptOutcome run() override {
      const int now = ++stand_.running_;
      int most = stand_.most_.load();
      // Raises the maximum without a lock. A failed exchange reloads most: if attempts numbered 3
      // and 4 race over a stored 2 and 4 wins, the other reads 4 and stops, so the maximum never
      // goes down.
      while (now > most && !stand_.most_.compare_exchange_weak(most, now)) {
      }
      std::unique_lock lock(stand_.mutex_);
      const int n = stand_.made_[row_]++;
      // interrupted_ is part of the condition, so an interrupt that arrives before the attempt
      // gets here is not lost: the wait returns at once.
      stand_.changed_.wait(lock, [&] { return !stand_.hold_ || interrupted_; });
      // Counted down before returning, while the attempt still holds its place. Any later and the
      // next attempt could start first, and most_at_once() would show one too many.
      --stand_.running_;
      if (interrupted_) return CUT;
      const auto it = stand_.scripts_.find(row_);
      if (it == stand_.scripts_.end()) return OK;
      // n counts from 0. The script {LOST, OK} gives LOST for n = 0 and OK for n = 1 and after.
      return it->second[std::min<std::size_t>(n, it->second.size() - 1)];
    }
    void interrupt() override {
      std::lock_guard lock(stand_.mutex_);
      interrupted_ = true;
      // Every attempt waits on the one condition variable, so all are woken. Waking a single one
      // might pick an attempt that is still held and leave this one asleep.
      stand_.changed_.notify_all();
    }

   private:
    Stand& stand_;
    const std::size_t row_;
    bool interrupted_ = false;  // under the stand's mutex
  };

  std::map<std::size_t, std::vector<AttemptOutcome>> scripts_;
  // Guards hold_, made_ and each attempt's interrupted_. The two counters are atomic instead, so a
  // test can poll them without the lock.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_;
  std::map<std::size_t, int> made_;
  std::atomic<int> running_{0};
  std::atomic<int> most_{0};
};

struct Heard final : fleet::BatchListener {
  void waiting_to_retry(std::size_t row, const AttemptOutcome&, int next, std::chrono::milliseconds) override {
    std::lock_guard lock(mutex);
    retries.emplace_back(row, next);
  }
  void device_done(std::size_t row, const AttemptOutcome&, int attempts, bool cut_short) override {
    std::lock_guard lock(mutex);
    done[row] = attempts;
    if (cut_short) retries_cut_short.push_back(row);
  }
  // Takes the lock, so it can be polled while the batch is still reporting.
  std::size_t retry_count() {
    std::lock_guard lock(mutex);
    return retries.size();
  }
  std::mutex mutex;
  std::vector<std::pair<std::size_t, int>> retries;
  std::map<std::size_t, int> done;
  std::vector<std::size_t> retries_cut_short;
};

fleet::BatchPlan plan(std::size_t devices, std::size_t jobs, int retries = 0) {
  fleet::BatchPlan p;
  p.devices = devices;
  p.jobs = jobs;
  p.retries = retries;
  p.retry_pause = 20ms;
  return p;
}

TEST(UpgradeBatch, NeverMoreInProgressThanJobsAndNoThreadForThoseWaiting) {
  Stand stand({}, true);
  Heard heard;
  // ThreadSanitizer's runtime starts a thread of its own with the first one.
  std::thread([] {}).join();
  // Taken before the batch exists, so whatever is added afterwards belongs to the batch.
  const int threads_before = thread_count();
  UpgradeBatch batch(plan(200, 4), stand.factory(), heard);
  batch.start();
  // The stand holds its attempts, so once four are running the picture stays still while the
  // threads are counted.
  ASSERT_TRUE(test_support::wait_until([&] { return stand.running() == 4; }));
  // 196 devices wait their turn, none of them on a thread.
  EXPECT_EQ(thread_count(), threads_before + 4);
  stand.release();
  ASSERT_TRUE(test_support::wait_until([&] { return batch.done(); }, 30s));
  batch.join();
  // The stand keeps the peak itself. Polling running() could miss a fifth attempt that lasted only
  // a moment.
  EXPECT_EQ(stand.most_at_once(), 4);
  EXPECT_EQ(heard.done.size(), 200u);
  for (const UpgradeBatch::Row& row : batch.rows()) {
    EXPECT_TRUE(row.finished);
    EXPECT_EQ(row.attempts, 1);
  }
}

TEST(UpgradeBatch, OnlyErrorsWorthRetryingAreTriedAgainAndNoMoreOftenThanAsked) {
  // retries counts the attempts after the first, so at most retries + 1 are made. With {LOST,
  // LOST, LOST, OK} and 2 retries the third LOST is final and OK is never reached.
  const struct {
    std::vector<AttemptOutcome> script;
    int retries;
    int attempts;
    Result result;
  } cases[] = {
      {{LOST, OK}, 1, 2, Result::success},
      {{LOST, OK}, 0, 1, Result::error},
      {{LOST, LOST, LOST, OK}, 2, 3, Result::error},
      {{REFUSED, OK}, 1, 2, Result::success},
      {{FAILURE, OK}, 3, 1, Result::failure},
      // The whole image was out: the device may be writing it, so never again.
      {{LOST_AFTER_IMAGE, OK}, 3, 1, Result::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "retries " << c.retries << ", attempts " << c.attempts);
    Stand stand({{0, c.script}});
    Heard heard;
    UpgradeBatch batch(plan(1, 1, c.retries), stand.factory(), heard);
    batch.start();
    batch.join();
    ASSERT_TRUE(batch.done());
    const UpgradeBatch::Row row = batch.rows()[0];
    EXPECT_EQ(row.attempts, c.attempts);
    EXPECT_EQ(row.last->result, c.result);
    EXPECT_TRUE(row.finished);
    // One announcement for each repeat: 3 attempts mean 2 retries, and a single attempt means
    // none.
    EXPECT_EQ(heard.retries.size(), static_cast<std::size_t>(c.attempts - 1));
  }
}

TEST(UpgradeBatch, ARetryWaitsWithoutHoldingAPlace) {
  // Device 0 errs at once and pauses; meanwhile the one place goes to device 1.
  Stand stand({{0, {REFUSED, OK}}});
  Heard heard;
  fleet::BatchPlan p = plan(2, 1, 1);
  p.retry_pause = 300ms;
  UpgradeBatch batch(p, stand.factory(), heard);
  batch.start();
  batch.join();
  ASSERT_EQ(heard.retries.size(), 1u);
  // The number is that of the coming attempt, counted from 1: after the first one fails, the next
  // is 2.
  EXPECT_EQ(heard.retries[0], std::make_pair(std::size_t{0}, 2));
  EXPECT_EQ(stand.most_at_once(), 1);
  EXPECT_EQ(batch.rows()[0].attempts, 2);
  EXPECT_EQ(batch.rows()[0].last->result, Result::success);
}

TEST(UpgradeBatch, ACutEndsWhatRunsAStopLetsItFinishNeitherStartsMore) {
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut" : "stop starting");
    Stand stand({}, true);
    Heard heard;
    UpgradeBatch batch(plan(5, 2), stand.factory(), heard);
    batch.start();
    ASSERT_TRUE(test_support::wait_until([&] { return stand.running() == 2; }));
    if (cut) {
      // The stand is not released on this path, so the held attempts can only end through
      // interrupt().
      batch.cut();
    } else {
      batch.stop_starting();
      // Checked before release(): while the stand holds both attempts the batch cannot be done, so
      // there is no race here.
      EXPECT_FALSE(batch.done());  // the two in flight go on
      stand.release();
    }
    ASSERT_TRUE(test_support::wait_until([&] { return batch.done(); }));
    batch.join();
    const std::vector<UpgradeBatch::Row> rows = batch.rows();
    for (std::size_t r : {0u, 1u}) {
      EXPECT_EQ(rows[r].attempts, 1);
      // A cut leaves CUT as the last outcome. After a stop the released attempts end OK, which is
      // not an interruption.
      EXPECT_EQ(rows[r].last->interrupted(), cut);
    }
    for (std::size_t r : {2u, 3u, 4u}) {
      EXPECT_EQ(rows[r].attempts, 0) << r;
      EXPECT_FALSE(rows[r].last) << r;
    }
  }
}

TEST(UpgradeBatch, ADeviceWaitingToRetryWhenInterruptedKeepsItsLastOutcomeUnfinished) {
  Stand stand({{0, {LOST}}});
  Heard heard;
  fleet::BatchPlan p = plan(1, 1, 5);
  // Much too long to run out during the test, so done() can only become true because the stop
  // ended the pause.
  p.retry_pause = 1h;
  UpgradeBatch batch(p, stand.factory(), heard);
  batch.start();
  ASSERT_TRUE(test_support::wait_until([&] { return heard.retry_count() > 0; }));
  batch.stop_starting();
  ASSERT_TRUE(test_support::wait_until([&] { return batch.done(); }));
  const UpgradeBatch::Row row = batch.rows()[0];
  EXPECT_EQ(row.attempts, 1);
  EXPECT_FALSE(row.finished);
  EXPECT_EQ(row.last->reason, Reason::lost_while_sending);
  // device_done() is not called for a device left unfinished, even though the batch as a whole is
  // done.
  EXPECT_TRUE(heard.done.empty());
}

}  // namespace
