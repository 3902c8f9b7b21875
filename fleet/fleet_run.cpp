#include "fleet/fleet_run.h"

#include <algorithm>
#include <memory>
#include <random>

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
  for (std::size_t row = 0; row < devices_.size(); ++row) {
    const Target& t = plan_.targets[row];
    devices_[row].ip = t.ip;
    if (t.mac && !t.mac->empty()) by_mac_.emplace(*t.mac, row);
    // Not one of the run's devices until it answers.
    if (row < plan_.waiting_for_answer.size() && plan_.waiting_for_answer[row]) {
      devices_[row].waiting_for_answer = true;
      --counts_.total;
    }
  }
}

std::string FleetRun::address_of(std::size_t device) const {
  std::lock_guard lock(mutex_);
  return devices_[device].ip;
}

bool FleetRun::never_answered(std::size_t device) const {
  std::lock_guard lock(mutex_);
  return devices_[device].waiting_for_answer;
}

std::optional<StartGate::State> FleetRun::starting_ended() const {
  std::lock_guard lock(mutex_);
  return starting_ended_;
}

void FleetRun::answered(const Target& answer) {
  std::optional<std::size_t> row;
  bool was_missing = false;
  {
    std::lock_guard lock(mutex_);
    if (!started_ || cut_ || ending_) return;
    if (answer.mac && !answer.mac->empty()) {
      if (const auto found = by_mac_.find(*answer.mac); found != by_mac_.end()) row = found->second;
    } else {
      for (std::size_t r = 0; r < devices_.size() && !row; ++r) {
        if (devices_[r].ip == answer.ip) row = r;
      }
    }
    if (!row || devices_[*row].settled) return;
    Device& d = devices_[*row];
    was_missing = d.waiting_for_answer;
    // A device that moved is upgraded where it answers now.
    d.ip = answer.ip;
  }
  if (!batch_->wake(*row)) return;
  if (was_missing) {
    {
      std::lock_guard lock(mutex_);
      devices_[*row].waiting_for_answer = false;
      ++counts_.total;
    }
    observer_.answered_again(*row, answer.ip);
  }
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
  batch_plan.parked = plan_.waiting_for_answer;
  if (!plan_.schedule.windows.empty() || plan_.schedule.until) {
    batch_plan.gate = [schedule = plan_.schedule](bool was_open) { return gate_at(schedule, WallClock::now(), was_open); };
  }
  if (plan_.persist) {
    // As often as it takes, while the persistence lasts: the gate ends it.
    std::function<double()> random = plan_.random;
    if (!random) {
      random = [engine = std::make_shared<std::mt19937_64>(std::random_device{}())]() {
        return std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
      };
    }
    batch_plan.pause_before_retry = [backoff = *plan_.persist, random](int tries) -> std::optional<std::chrono::milliseconds> {
      return backoff_pause(backoff, tries, random());
    };
  }
  if (waves() > 1) observer_.wave_started(0, waves());
  batch_ = std::make_unique<UpgradeBatch>(
      batch_plan,
      [this](std::size_t row, int attempt) {
        if (attempt == 1) {
          std::lock_guard lock(mutex_);
          devices_[row].started_utc = site::utc_now();
          devices_[row].started = std::chrono::steady_clock::now();
        }
        Target target = plan_.targets[row];
        {
          std::lock_guard lock(mutex_);
          target.ip = devices_[row].ip;
        }
        return std::make_unique<UpgradeAttempt>(target.ip, plan_.image, plan_.attempt, &observer_, row, attempt,
                                                plan_.attempt.links ? plan_.attempt.links(target) : nullptr);
      },
      static_cast<BatchListener&>(*this));
  {
    std::lock_guard lock(mutex_);
    started_ = true;
  }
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
  settle_those_in_line();
}

std::size_t FleetRun::settle_those_in_line() {
  // What is still in line will never start now: said at once, not at the end.
  const std::vector<UpgradeBatch::Row> rows = batch_->rows();
  std::vector<std::pair<std::size_t, DeviceOutcome>> never;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t row = 0; row < devices_.size() && row < rows.size(); ++row) {
      Device& d = devices_[row];
      // One the run still waits to hear from is no device of its counts.
      if (d.settled || d.waiting_for_answer || rows[row].attempts > 0 || ending_) continue;
      d.settled = true;
      counts_.add(verdict_of(d.outcome));
      never.emplace_back(row, d.outcome);
    }
  }
  for (const auto& [row, outcome] : never) observer_.settled(row, outcome);
  return never.size();
}

void FleetRun::waiting_for_start(WallClock::time_point opens) { observer_.waiting_for_window(opens); }

void FleetRun::starting_ended(StartGate::State why) {
  {
    std::lock_guard lock(mutex_);
    starting_ended_ = why;
  }
  // Told before the devices left in line settle, so that whoever shows the
  // run knows why they were never started.
  const std::vector<UpgradeBatch::Row> rows = batch_ ? batch_->rows() : std::vector<UpgradeBatch::Row>{};
  std::size_t left = 0;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t row = 0; row < devices_.size() && row < rows.size(); ++row) {
      const Device& d = devices_[row];
      if (!d.settled && !d.waiting_for_answer && rows[row].attempts == 0) ++left;
    }
  }
  observer_.starting_ended(why, left);
  settle_those_in_line();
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

void FleetRun::waiting_to_retry(std::size_t row, const AttemptOutcome& last, int next_attempt,
                                std::chrono::milliseconds pause) {
  {
    std::lock_guard lock(mutex_);
    take(devices_[row].outcome, last);
    devices_[row].outcome.attempts = next_attempt - 1;
  }
  observer_.attempt_ended(row, last, next_attempt);
  if (!plan_.persist) return;
  observer_.waited_for(row, WallClock::now() + pause);
  // Waited for, it no longer holds up its wave.
  count_for_wave(row);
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
  watch_->watch(row, address_of(row), *last.reboot);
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
  count_for_wave(row);
}

void FleetRun::roll_on(const DeviceOutcome& outcome) {
  std::optional<Halt> halt;
  {
    std::lock_guard lock(mutex_);
    if (halt_ || cut_) return;
    // Counted here, one device at a time, so the halt names the failure that
    // passed the limit, whichever others settle at the same moment.
    if (counts_as_failed(verdict_of(outcome))) ++failed_;
    if (plan_.max_failures && failed_ > *plan_.max_failures) {
      halt_ = Halt{failed_, *plan_.max_failures};
      halt = halt_;
    }
  }
  if (halt) {
    // Told before the batch stops, so that whoever shows the run knows why
    // the devices left in line were never started.
    observer_.halted(halt->failed, halt->limit);
    if (batch_) batch_->stop_starting();
  }
}

void FleetRun::count_for_wave(std::size_t row) {
  std::optional<std::size_t> next_wave;
  {
    std::lock_guard lock(mutex_);
    Device& d = devices_[row];
    if (d.counted || halt_ || cut_) return;
    d.counted = true;
    ++settled_in_wave_;
    // Every device so far has its outcome (or is waited for): devices are
    // started in order, and count only once.
    if (settled_in_wave_ == wave_ends_[wave_] && wave_ + 1 < wave_ends_.size()) next_wave = ++wave_;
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
  Target target = plan_.targets[row];
  target.ip = address_of(row);
  site::HistoryEntry entry = history_entry_of(run, target, outcome, start, took);
  if (run.run) entry.wave = static_cast<std::int64_t>(wave_of(row) + 1);
  const site::JournalAppend appended = plan_.journal->append(entry);
  if (appended.first_failure) observer_.history_not_kept(appended.result);
}

// What the device now holds, for the site's memory of it.
void FleetRun::remember(std::size_t row, const DeviceOutcome& outcome) {
  if (!plan_.devices || !received_whole_image(outcome)) return;
  const Target& t = plan_.targets[row];
  const site::ReceivedBy received{
      address_of(row), t.id, t.mac,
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
      // Never heard from: no device of the run (whoever shows it names it as missing).
      if (d.settled || d.waiting_for_answer) continue;
      // Waiting for another try when the run was stopped: it was never given
      // its chance. Not so once the persistence is over: it had every chance.
      if (row < rows.size() && rows[row].last && !rows[row].finished &&
          starting_ended_ != StartGate::State::persist_ended) {
        d.outcome.retry_cut_short = true;
      }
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
