#pragma once
// Many devices, a bounded number at a time. A fixed pool of workers takes the
// devices in order from a queue; the others wait their turn without a thread
// of their own. A device whose attempt ended in an error that another try may
// get past goes back in line after a pause, up to the number of retries asked
// for. So however many devices there are (or however many forged answers a
// search brought in), at most `jobs` connections are open at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "fleet/attempt.h"
#include "fleet/start_schedule.h"

namespace fleet {

// As many at once as a site's switch and a laptop take without trouble.
inline constexpr std::size_t DEFAULT_JOBS = 32;

struct BatchPlan {
  std::size_t devices = 0;
  std::size_t jobs = DEFAULT_JOBS;  // at most this many in progress at once (at least 1)
  int retries = 0;        // further attempts after one that is worth retrying
  std::chrono::milliseconds retry_pause{std::chrono::seconds(2)};
  // Instead of retries and retry_pause: the pause before the next try after
  // `tries` tries worth retrying, or nothing when there is to be none (a run
  // that persists).
  std::function<std::optional<std::chrono::milliseconds>(int tries)> pause_before_retry;
  // Only the first this many devices may start until release() lets more
  // (a staged rollout); all of them by default.
  std::size_t released = SIZE_MAX;
  // Whether a device may start now (the maintenance windows, the end of the
  // persistence); none: at any time. Given whether it was open before.
  std::function<StartGate(bool was_open)> gate;
  // Devices that wait, before their first try, until wake() names them (known
  // devices that did not answer the search); none by default.
  std::vector<bool> parked;
};

// What the batch tells as it goes, from its worker threads. A listener must
// not call back into the batch.
class BatchListener {
 public:
  // An attempt ended worth retrying; the device waits pause for its next.
  virtual void waiting_to_retry(std::size_t row, const AttemptOutcome& last, int next_attempt,
                                std::chrono::milliseconds pause) {
    (void)row, (void)last, (void)next_attempt, (void)pause;
  }
  // The device is done: last is its final attempt's outcome. retry_cut_short:
  // it was worth another try, but the batch was stopping.
  virtual void device_done(std::size_t row, const AttemptOutcome& last, int attempts, bool retry_cut_short) {
    (void)row, (void)last, (void)attempts, (void)retry_cut_short;
  }
  // Nothing may start before opens (no window is open). Once per opening.
  virtual void waiting_for_start(WallClock::time_point opens) { (void)opens; }
  // The gate closed for good (a window closed, the persistence ended):
  // nothing more starts, attempts under way go on to their end. Once.
  virtual void starting_ended(StartGate::State why) { (void)why; }
  // Every worker has ended: done() is true from now on.
  virtual void batch_done() {}

 protected:
  ~BatchListener() = default;
};

// Makes a device's attempt number `attempt` (from 1); called on the worker
// that will run it.
using AttemptFactory = std::function<std::unique_ptr<DeviceAttempt>(std::size_t row, int attempt)>;

class UpgradeBatch {
 public:
  UpgradeBatch(BatchPlan plan, AttemptFactory make, BatchListener& listener);
  // Cuts what still runs and joins the workers.
  ~UpgradeBatch();
  UpgradeBatch(const UpgradeBatch&) = delete;
  UpgradeBatch& operator=(const UpgradeBatch&) = delete;

  // Starts the workers, as many as jobs but no more than there are devices.
  void start();
  // Lets the first count devices start, not before not_before. Any thread.
  void release(std::size_t count, std::chrono::steady_clock::time_point not_before);
  // Starts nothing more: attempts under way go on to their end, devices still
  // in line (or waiting to retry) stay as they are. Any thread.
  void stop_starting();
  // A parked device, or one pausing before a retry, goes in line now (it
  // answered a search). Any thread; false when it was neither.
  bool wake(std::size_t row);
  // The same, and attempts under way are interrupted. Any thread.
  void cut();
  // Every worker has ended.
  bool done() const { return done_.load(); }
  // Waits for the workers.
  void join();

  struct Row {
    int attempts = 0;                    // 0: never started
    std::optional<AttemptOutcome> last;  // of the latest attempt
    bool finished = false;  // false with a last outcome: interrupted while waiting to retry
    bool parked = false;    // waiting to be woken before its first try
  };
  // Each device's state; complete once done().
  std::vector<Row> rows() const;

 private:
  struct Delayed {
    std::chrono::steady_clock::time_point due;
    std::size_t row;
  };
  using Lock = std::unique_lock<std::mutex>;

  void work();
  // The next device whose turn it is, waiting for one if need be; nothing when
  // the queue is empty for good or the batch is stopping.
  std::optional<std::size_t> next_device(Lock& lock);
  void run_attempt(std::size_t row, Lock& lock);
  // The pause before the next try after tries tries worth retrying, if any.
  std::optional<std::chrono::milliseconds> retry_pause(int tries) const;
  // The gate now, as a time on the steady clock; told to the listener
  // (outside the lock) when it waits for a window or has closed for good.
  struct Gate {
    bool open = true;
    std::optional<std::chrono::steady_clock::time_point> change;
  };
  Gate gate(Lock& lock);

  const BatchPlan plan_;
  const AttemptFactory make_;
  BatchListener& listener_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Row> rows_;
  std::vector<std::size_t> ready_;  // in line, first at the back
  std::vector<Delayed> delayed_;    // waiting out their pause before a retry
  std::vector<DeviceAttempt*> running_;  // by row, for interrupt()
  bool stopping_ = false;
  std::size_t released_;  // devices in line from this one on wait for a release
  std::chrono::steady_clock::time_point released_from_{};
  std::size_t workers_left_ = 0;
  std::size_t parked_ = 0;  // rows still parked
  bool was_open_ = false;   // the gate has been open
  std::optional<WallClock::time_point> told_opening_;  // the opening last told
  std::atomic<bool> done_{false};

  std::vector<std::thread> workers_;
};

}  // namespace fleet
