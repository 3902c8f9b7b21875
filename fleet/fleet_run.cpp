#include "fleet/fleet_run.h"

#include <algorithm>

namespace fleet {
namespace {

void take(DeviceOutcome& into, const AttemptOutcome& last) {
  into.result = last.result;
  into.reason = last.reason;
  into.phase = last.phase;
  into.error_number = last.error_number;
  into.stall_timeout = last.stall_timeout;
  into.reboot_sent = last.reboot.has_value();
}

}  // namespace

FleetRun::FleetRun(RunPlan plan, FleetObserver& observer)
    : plan_(std::move(plan)),
      wave_ends_(plan_.wave_ends.empty() || plan_.wave_ends.back() != plan_.targets.size()
                     ? std::vector<std::size_t>{plan_.targets.size()}
                     : plan_.wave_ends),
      observer_(observer),
      jobs_(plan_.jobs),
      devices_(plan_.targets.size()) {
  counts_.total = plan_.targets.size();
  counts_.waves = wave_ends_.size();
}

FleetRun::~FleetRun() {
  // Everything stops while the batch and the watch still exist: their threads
  // call back into this object until they are joined.
  cut();
  if (batch_) batch_->join();
}

int FleetRun::prepare() {
  if (!plan_.confirm_within || !plan_.attempt.reboot) return 0;
  RebootWatch::Settings settings = plan_.watch;
  settings.within = *plan_.confirm_within;
  auto watch = std::make_unique<RebootWatch>(
      settings, [this](std::size_t row, const DeviceOutcome::Return& how) { came_back_or_not(row, how); },
      plan_.shared_port);
  const int error = watch->start();
  if (error != 0) return error;
  // Under the lock: answers may already be handed over from another thread.
  std::lock_guard lock(mutex_);
  watch_ = std::move(watch);
  return 0;
}

void FleetRun::start() {
  BatchPlan batch_plan;
  batch_plan.devices = plan_.targets.size();
  batch_plan.jobs = jobs_;
  batch_plan.retries = plan_.retries;
  batch_plan.retry_pause = plan_.retry_pause;
  batch_plan.released = wave_ends_.front();
  if (waves() > 1) observer_.wave_started(0, waves());
  batch_ = std::make_unique<UpgradeBatch>(
      batch_plan,
      [this](std::size_t row, int attempt) {
        if (attempt == 1) {
          std::lock_guard lock(mutex_);
          devices_[row].started_utc = site::utc_now();
          devices_[row].started = std::chrono::steady_clock::now();
        }
        return std::make_unique<UpgradeAttempt>(plan_.targets[row].ip, plan_.image, plan_.attempt, &observer_, row,
                                                attempt, plan_.attempt.links ? plan_.attempt.links(plan_.targets[row]) : nullptr);
      },
      static_cast<BatchListener&>(*this));
  batch_->start();
}

std::optional<Halt> FleetRun::halted() const {
  std::lock_guard lock(mutex_);
  return halt_;
}

std::size_t FleetRun::wave_of(std::size_t device) const {
  return static_cast<std::size_t>(std::upper_bound(wave_ends_.begin(), wave_ends_.end(), device) - wave_ends_.begin());
}

void FleetRun::stop_starting() {
  if (!batch_) return;
  batch_->stop_starting();
  // What is still in line will never start now: said at once, not at the end.
  const std::vector<UpgradeBatch::Row> rows = batch_->rows();
  std::vector<std::pair<std::size_t, DeviceOutcome>> never;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t row = 0; row < devices_.size() && row < rows.size(); ++row) {
      Device& d = devices_[row];
      if (d.settled || rows[row].attempts > 0 || ending_) continue;
      d.settled = true;
      counts_.add(verdict_of(d.outcome));
      never.emplace_back(row, d.outcome);
    }
  }
  for (const auto& [row, outcome] : never) observer_.settled(row, outcome);
}

void FleetRun::cut() {
  {
    std::lock_guard lock(mutex_);
    cut_ = true;
  }
  if (batch_) batch_->cut();
  // Joined before the end is told: no device comes back after it.
  if (watch_) watch_->interrupt();
  {
    std::lock_guard lock(mutex_);
    watch_stopped_ = true;
  }
  end_if_over();
}

void FleetRun::heard_from(std::uint32_t address) {
  std::lock_guard lock(mutex_);
  if (watch_ && !watch_stopped_) watch_->heard_from(address);
}

void FleetRun::join() {
  if (batch_) batch_->join();
  if (over_.load() && watch_) watch_->interrupt();
}

RunCounts FleetRun::counts() const {
  std::lock_guard lock(mutex_);
  RunCounts counts = counts_;
  counts.wave = wave_;
  counts.halt = halt_;
  return counts;
}

std::vector<DeviceOutcome> FleetRun::outcomes() const {
  std::lock_guard lock(mutex_);
  std::vector<DeviceOutcome> out;
  out.reserve(devices_.size());
  for (const Device& d : devices_) out.push_back(d.outcome);
  return out;
}

void FleetRun::waiting_to_retry(std::size_t row, const AttemptOutcome& last, int next_attempt) {
  {
    std::lock_guard lock(mutex_);
    take(devices_[row].outcome, last);
    devices_[row].outcome.attempts = next_attempt - 1;
  }
  observer_.attempt_ended(row, last, next_attempt);
}

void FleetRun::device_done(std::size_t row, const AttemptOutcome& last, int attempts, bool retry_cut_short) {
  bool watch = false;
  {
    std::lock_guard lock(mutex_);
    Device& d = devices_[row];
    take(d.outcome, last);
    d.outcome.attempts = attempts;
    d.outcome.retry_cut_short = retry_cut_short;
    // Its success now waits on its return, also when a cut ends that wait.
    d.outcome.reboot_checked = watch_ && last.result == Result::success && last.reboot;
    watch = d.outcome.reboot_checked && !cut_;
    if (watch) {
      d.watched = true;
      ++watched_;
    }
  }
  observer_.attempt_ended(row, last, 0);
  if (!watch) {
    settle(row);
    return;
  }
  // Told before the watch may answer: it hears of the device from here on.
  observer_.rebooting(row);
  watch_->watch(row, plan_.targets[row].ip, *last.reboot);
}

void FleetRun::batch_done() {
  {
    std::lock_guard lock(mutex_);
    batch_done_ = true;
  }
  end_if_over();
}

void FleetRun::came_back_or_not(std::size_t row, const DeviceOutcome::Return& how) {
  {
    std::lock_guard lock(mutex_);
    Device& d = devices_[row];
    if (d.settled || !d.watched) return;
    d.outcome.returned = how;
  }
  settle(row);
  // Counted only once the device has been told about, so the end comes after it.
  {
    std::lock_guard lock(mutex_);
    devices_[row].watched = false;
    --watched_;
  }
  end_if_over();
}

void FleetRun::settle(std::size_t row) {
  DeviceOutcome outcome;
  {
    std::lock_guard lock(mutex_);
    Device& d = devices_[row];
    if (d.settled) return;
    d.settled = true;
    outcome = d.outcome;
    counts_.add(verdict_of(outcome));
  }
  record(row, outcome);
  observer_.settled(row, outcome);
  roll_on(outcome);
}

void FleetRun::roll_on(const DeviceOutcome& outcome) {
  std::optional<Halt> halt;
  std::optional<std::size_t> next_wave;
  {
    std::lock_guard lock(mutex_);
    if (halt_ || cut_) return;
    ++settled_in_wave_;
    // Counted here, one device at a time, so the halt names the failure that
    // passed the limit, whichever others settle at the same moment.
    if (counts_as_failed(verdict_of(outcome))) ++failed_;
    if (plan_.max_failures && failed_ > *plan_.max_failures) {
      halt_ = Halt{failed_, *plan_.max_failures};
      halt = halt_;
    } else if (settled_in_wave_ == wave_ends_[wave_] && wave_ + 1 < wave_ends_.size()) {
      // Every device so far has its outcome: devices are started in order,
      // and settle only once.
      next_wave = ++wave_;
    }
  }
  if (halt) {
    // Told before the batch stops, so that whoever shows the run knows why
    // the devices left in line were never started.
    observer_.halted(halt->failed, halt->limit);
    if (batch_) batch_->stop_starting();
    return;
  }
  if (next_wave) {
    observer_.wave_started(*next_wave, waves());
    batch_->release(wave_ends_[*next_wave], std::chrono::steady_clock::now() + plan_.wave_pause);
  }
}

// What happened to a device that was started, in the history, before anyone
// hears it is settled: a program that ends once the run is over finds every
// record written.
void FleetRun::record(std::size_t row, const DeviceOutcome& outcome) {
  if (outcome.attempts == 0) return;
  remember(row, outcome);
  if (!plan_.journal) return;
  site::UtcTime start;
  std::chrono::steady_clock::time_point started;
  {
    std::lock_guard lock(mutex_);
    start = devices_[row].started_utc;
    started = devices_[row].started;
  }
  RecordedRun run = plan_.recorded;
  run.reboot_asked = plan_.attempt.reboot;
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  site::HistoryEntry entry = history_entry_of(run, plan_.targets[row], outcome, start, took);
  if (run.run) entry.wave = static_cast<std::int64_t>(wave_of(row) + 1);
  const site::JournalAppend appended = plan_.journal->append(entry);
  if (appended.first_failure) observer_.history_not_kept(appended.result);
}

// What the device now holds, for the site's memory of it.
void FleetRun::remember(std::size_t row, const DeviceOutcome& outcome) {
  if (!plan_.devices || !received_whole_image(outcome)) return;
  const Target& t = plan_.targets[row];
  const site::ReceivedBy received{
      t.ip, t.id, t.mac,
      {plan_.recorded.image.name, plan_.recorded.image.sha256, verdict_name(verdict_of(outcome)), site::now_millis()}};
  const site::DeviceMemory::Noted noted = plan_.devices->record_received(received);
  if (noted.first_failure) observer_.devices_not_kept(noted.status);
}

void FleetRun::end_if_over() {
  std::vector<std::pair<std::size_t, DeviceOutcome>> rest;
  {
    std::lock_guard lock(mutex_);
    if (ending_ || !batch_done_ || (watched_ > 0 && !watch_stopped_)) return;
    ending_ = true;
    // What the run never got to: devices still in line, waiting out the pause
    // before a retry, or still to come back when the wait was cut.
    const std::vector<UpgradeBatch::Row> rows = batch_ ? batch_->rows() : std::vector<UpgradeBatch::Row>{};
    for (std::size_t row = 0; row < devices_.size(); ++row) {
      Device& d = devices_[row];
      if (d.settled) continue;
      if (row < rows.size() && rows[row].last && !rows[row].finished) d.outcome.retry_cut_short = true;
      d.settled = true;
      counts_.add(verdict_of(d.outcome));
      rest.emplace_back(row, d.outcome);
    }
  }
  for (const auto& [row, outcome] : rest) {
    record(row, outcome);
    observer_.settled(row, outcome);
  }
  over_.store(true);
  observer_.run_over();
}

}  // namespace fleet
