#include "fleet/batch.h"

#include <algorithm>

namespace fleet {

UpgradeBatch::UpgradeBatch(BatchPlan plan, AttemptFactory make, BatchListener& listener)
    : plan_(plan),
      make_(std::move(make)),
      listener_(listener),
      rows_(plan.devices),
      running_(plan.devices),
      released_(plan.released) {
  // Popped from the back: the first device first.
  for (std::size_t row = plan.devices; row > 0; --row) ready_.push_back(row - 1);
}

UpgradeBatch::~UpgradeBatch() {
  cut();
  join();
}

void UpgradeBatch::start() {
  const std::size_t count = std::min(std::max<std::size_t>(plan_.jobs, 1), plan_.devices);
  {
    std::lock_guard lock(mutex_);
    workers_left_ = count;
  }
  if (count == 0) {
    done_ = true;
    listener_.batch_done();
    return;
  }
  for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
}

void UpgradeBatch::release(std::size_t count, std::chrono::steady_clock::time_point not_before) {
  std::lock_guard lock(mutex_);
  released_ = std::max(released_, count);
  released_from_ = not_before;
  changed_.notify_all();
}

void UpgradeBatch::stop_starting() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

void UpgradeBatch::cut() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  for (DeviceAttempt* attempt : running_) {
    if (attempt) attempt->interrupt();
  }
  changed_.notify_all();
}

void UpgradeBatch::join() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

std::vector<UpgradeBatch::Row> UpgradeBatch::rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

void UpgradeBatch::work() {
  Lock lock(mutex_);
  while (const std::optional<std::size_t> row = next_device(lock)) run_attempt(*row, lock);
  const bool last = --workers_left_ == 0;
  lock.unlock();
  if (last) {
    done_ = true;
    listener_.batch_done();
  }
}

std::optional<std::size_t> UpgradeBatch::next_device(Lock& lock) {
  for (;;) {
    if (stopping_) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    // Devices in line go in order, so the first one held holds the rest.
    const bool held = !ready_.empty() && ready_.back() >= released_;
    if (!ready_.empty() && !held) {
      if (now >= released_from_) {
        const std::size_t row = ready_.back();
        ready_.pop_back();
        return row;
      }
    }
    // Nothing in line but devices pausing before a retry: the worker that put
    // one there is among those that wait for it, so one is always left to take it.
    if (ready_.empty() && delayed_.empty()) return std::nullopt;
    const auto soonest = std::min_element(delayed_.begin(), delayed_.end(),
                                          [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
    if (soonest != delayed_.end() && now >= soonest->due) {
      const std::size_t row = soonest->row;
      delayed_.erase(soonest);
      return row;
    }
    // Held devices wait for a release (or a stop); a released one for its time.
    std::optional<std::chrono::steady_clock::time_point> wake;
    if (soonest != delayed_.end()) wake = soonest->due;
    if (!ready_.empty() && !held) wake = wake ? std::min(*wake, released_from_) : released_from_;
    if (wake) {
      changed_.wait_until(lock, *wake);
    } else {
      changed_.wait(lock);
    }
  }
}

void UpgradeBatch::run_attempt(std::size_t row, Lock& lock) {
  // Made and destroyed outside the lock: a connection starts and joins threads.
  const int number = rows_[row].attempts + 1;
  lock.unlock();
  std::unique_ptr<DeviceAttempt> attempt = make_(row, number);
  lock.lock();
  if (stopping_) {
    // A stop has been and could not reach this attempt: it never runs.
    lock.unlock();
    attempt.reset();
    lock.lock();
    return;
  }
  running_[row] = attempt.get();
  const int attempts = ++rows_[row].attempts;
  lock.unlock();

  AttemptOutcome outcome = attempt->run();

  lock.lock();
  running_[row] = nullptr;
  lock.unlock();
  attempt.reset();

  const bool retry = outcome.worth_retrying() && attempts <= plan_.retries;
  lock.lock();
  Row& state = rows_[row];
  state.last = outcome;
  if (retry && !stopping_) {
    delayed_.push_back({std::chrono::steady_clock::now() + plan_.retry_pause, row});
    changed_.notify_all();
    lock.unlock();
    listener_.waiting_to_retry(row, outcome, attempts + 1);
    lock.lock();
    return;
  }
  // One that wanted another try but the batch is stopping stays unfinished.
  state.finished = !retry;
  lock.unlock();
  listener_.device_done(row, outcome, attempts, retry);
  lock.lock();
}

}  // namespace fleet
