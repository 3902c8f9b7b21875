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
  // Popped from the back: the first device first. Parked ones wait aside.
  for (std::size_t row = plan.devices; row > 0; --row) {
    if (row - 1 < plan.parked.size() && plan.parked[row - 1]) {
      rows_[row - 1].parked = true;
      ++parked_;
    } else {
      ready_.push_back(row - 1);
    }
  }
}

std::optional<std::chrono::milliseconds> UpgradeBatch::retry_pause(int tries) const {
  if (plan_.pause_before_retry) return plan_.pause_before_retry(tries);
  if (tries <= plan_.retries) return plan_.retry_pause;
  return std::nullopt;
}

bool UpgradeBatch::wake(std::size_t row) {
  std::lock_guard lock(mutex_);
  if (stopping_ || row >= rows_.size()) return false;
  Row& state = rows_[row];
  if (state.parked) {
    state.parked = false;
    --parked_;
  } else {
    const auto delayed = std::find_if(delayed_.begin(), delayed_.end(), [row](const Delayed& d) { return d.row == row; });
    if (delayed == delayed_.end()) return false;
    delayed_.erase(delayed);
  }
  // Next in line: it is there now.
  ready_.push_back(row);
  changed_.notify_all();
  return true;
}

UpgradeBatch::Gate UpgradeBatch::gate(Lock& lock) {
  if (!plan_.gate) return {};
  const StartGate g = plan_.gate(was_open_);
  const auto wall_now = WallClock::now();
  const auto steady_at = [&wall_now](WallClock::time_point t) {
    if (t == WallClock::time_point::max()) return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::max(t - wall_now, WallClock::duration(0)));
  };
  switch (g.state) {
    case StartGate::State::open:
      was_open_ = true;
      return {true, steady_at(g.change)};
    case StartGate::State::wait:
      if (told_opening_ != g.change) {
        told_opening_ = g.change;
        lock.unlock();
        listener_.waiting_for_start(g.change);
        lock.lock();
      }
      return {false, steady_at(g.change)};
    case StartGate::State::window_closed:
    case StartGate::State::persist_ended:
      if (!stopping_) {
        stopping_ = true;
        changed_.notify_all();
        lock.unlock();
        listener_.starting_ended(g.state);
        lock.lock();
      }
      return {false, std::nullopt};
  }
  return {};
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
    // Nothing is left to start, now or later.
    if (ready_.empty() && delayed_.empty() && parked_ == 0) return std::nullopt;
    const Gate now_gate = gate(lock);
    if (stopping_) return std::nullopt;
    if (!now_gate.open) {
      // Until a window opens (a wake or a stop may come first).
      changed_.wait_until(lock, now_gate.change.value_or(std::chrono::steady_clock::now() + std::chrono::seconds(1)));
      continue;
    }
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
    // Nothing in line but devices pausing before a retry or parked: the worker
    // that put one there is among those that wait for it, so one is always
    // left to take it.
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
    // The gate may close meanwhile (a window, the persistence).
    if (now_gate.change && *now_gate.change != std::chrono::steady_clock::time_point::max()) {
      wake = wake ? std::min(*wake, *now_gate.change) : *now_gate.change;
    }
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

  const std::optional<std::chrono::milliseconds> pause =
      outcome.worth_retrying() ? retry_pause(attempts) : std::nullopt;
  const bool retry = pause.has_value();
  lock.lock();
  Row& state = rows_[row];
  state.last = outcome;
  if (retry && !stopping_) {
    delayed_.push_back({std::chrono::steady_clock::now() + *pause, row});
    changed_.notify_all();
    lock.unlock();
    listener_.waiting_to_retry(row, outcome, attempts + 1, *pause);
    lock.lock();
    return;
  }
  // One that wanted another try but the batch is stopping stays unfinished.
  state.finished = !retry;
  // The last one: the workers waiting for more (for a window, a wake) can go.
  if (ready_.empty() && delayed_.empty() && parked_ == 0) changed_.notify_all();
  lock.unlock();
  listener_.device_done(row, outcome, attempts, retry);
  lock.lock();
}

}  // namespace fleet
