/*
 * Turns the observer's events into per-device states and totals, and renders them as a complete
 * metrics text that replaces the file. A handler updates the fields under mutex_, lets the lock
 * go, and then calls changed(), which leads to write_now() and text_locked(). The lock is not
 * recursive, so set() and changed() must be called without holding it. Some events only update
 * memory and appear with the next write.
 */
#include "cli/feeds/metrics_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "fleet/verdict.h"
#include "platform/unique_fd.h"

namespace cli {
namespace {

double unix_seconds() {
  return std::chrono::duration<double>(fleet::WallClock::now().time_since_epoch()).count();
}

// Progress alone is written at most this often.
constexpr std::chrono::seconds PROGRESS_EVERY{1};

// Indexed by the numeric value of State, so the order and number of names must match that enum; a
// state added in one place only would shift labels or count past the array.
const char* const STATE_NAMES[] = {"waiting",   "in_progress", "waited_for", "missing", "succeeded",
                                   "failed",    "unknown",     "not_back",   "stopped", "not_started"};

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

MetricsFile::MetricsFile(std::string path, std::size_t devices, std::uint64_t image_bytes)
    : path_(std::move(path)),
      image_bytes_(image_bytes),
      started_(unix_seconds()),
      states_(devices, State::waiting),
      taken_(devices, 0),
      last_change_(started_) {}

int MetricsFile::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::string MetricsFile::text(bool over) const {
  std::lock_guard lock(mutex_);
  return text_locked(over);
}

// The caller must hold mutex_; text() and write_now() both take it first. States with no devices
// are still printed with 0, so the set of series stays the same throughout the run.
std::string MetricsFile::text_locked(bool over) const {
  std::size_t by_state[std::size(STATE_NAMES)] = {};
  for (const State s : states_) ++by_state[static_cast<std::size_t>(s)];
  // Bytes of ended attempts plus those of each device's latest one: 400 from before and devices at
  // 1000 and 250 give 1650.
  std::uint64_t taken = taken_before_;
  for (const std::uint64_t t : taken_) taken += t;
  std::string t;
  t += "# HELP ketra_upgrade_devices Devices of the run by where each stands.\n";
  t += "# TYPE ketra_upgrade_devices gauge\n";
  for (std::size_t i = 0; i < std::size(STATE_NAMES); ++i) {
    t += "ketra_upgrade_devices{state=\"" + std::string(STATE_NAMES[i]) + "\"} " + std::to_string(by_state[i]) + "\n";
  }
  t += "# HELP ketra_upgrade_failures Devices that did not succeed, as the failure limit counts them.\n";
  t += "# TYPE ketra_upgrade_failures gauge\n";
  t += "ketra_upgrade_failures " + std::to_string(failures_) + "\n";
  t += "# HELP ketra_upgrade_halted Whether the run halted because too many devices did not succeed.\n";
  t += "# TYPE ketra_upgrade_halted gauge\n";
  t += std::string("ketra_upgrade_halted ") + (halted_ ? "1" : "0") + "\n";
  t += "# HELP ketra_upgrade_running Whether the run is still on.\n";
  t += "# TYPE ketra_upgrade_running gauge\n";
  t += std::string("ketra_upgrade_running ") + (over ? "0" : "1") + "\n";
  t += "# HELP ketra_upgrade_waiting_for_window Whether the run waits for a maintenance window to open.\n";
  t += "# TYPE ketra_upgrade_waiting_for_window gauge\n";
  // A run that is over reports 0 here even if the flag was still set when it ended.
  t += std::string("ketra_upgrade_waiting_for_window ") + (waiting_for_window_ && !over ? "1" : "0") + "\n";
  t += "# HELP ketra_upgrade_start_time_seconds When the run started, in seconds since the Unix epoch.\n";
  t += "# TYPE ketra_upgrade_start_time_seconds gauge\n";
  t += "ketra_upgrade_start_time_seconds " + number(started_) + "\n";
  t += "# HELP ketra_upgrade_last_change_time_seconds When a device of the run last changed, in seconds since the Unix epoch.\n";
  t += "# TYPE ketra_upgrade_last_change_time_seconds gauge\n";
  t += "ketra_upgrade_last_change_time_seconds " + number(last_change_) + "\n";
  t += "# HELP ketra_upgrade_sent_bytes_total Bytes of the image the devices took, as they reported it.\n";
  t += "# TYPE ketra_upgrade_sent_bytes_total counter\n";
  t += "ketra_upgrade_sent_bytes_total " + std::to_string(taken) + "\n";
  return t;
}

// Holds mutex_ through the file work as well, so two threads cannot use the same temporary name at
// once, and events wait until the write is done.
void MetricsFile::write_now(bool over) {
  std::lock_guard lock(mutex_);
  last_write_ = std::chrono::steady_clock::now();
  const std::string text = text_locked(over);
  // Beside it, then in its place: a reader sees the old file or the new one.
  const std::string temporary = path_ + ".tmp." + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  int error = 0;
  {
    // O_EXCL makes the open fail if the name exists again after the unlink, rather than write into
    // a file made by someone else.
    const platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
      error = errno;
    } else {
      std::string_view rest(text);
      while (!rest.empty() && error == 0) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the text, so the loop goes on with the rest; one that
        // takes nothing becomes EIO, or the loop could spin forever.
        if (n <= 0) error = n < 0 ? errno : EIO;
        if (n > 0) rest.remove_prefix(static_cast<std::size_t>(n));
      }
    }
  }
  if (error == 0 && ::rename(temporary.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    // Only the first failure is kept, and later successful writes do not clear it.
    if (error_ == 0) error_ = error;
  }
}

void MetricsFile::set(std::size_t device, State state) {
  std::lock_guard lock(mutex_);
  if (device >= states_.size()) return;
  states_[device] = state;
  last_change_ = unix_seconds();
}

// Unforced calls within PROGRESS_EVERY of the last write are dropped, not queued: 400 ms after a
// write nothing is written, but the new values stay in memory for the next one. The inner block
// ends before write_now(), which locks again.
void MetricsFile::changed(bool force) {
  {
    std::lock_guard lock(mutex_);
    if (!force && std::chrono::steady_clock::now() - last_write_ < PROGRESS_EVERY) return;
  }
  write_now();
}

void MetricsFile::connecting(std::size_t device, int /*attempt*/) {
  {
    std::lock_guard lock(mutex_);
    waiting_for_window_ = false;  // it is open, or the device would not start
  }
  set(device, State::in_progress);
  changed(true);
}

void MetricsFile::missing(std::size_t device) { set(device, State::missing); }

void MetricsFile::progress(std::size_t device, fleet::Phase phase, int percent) {
  if (phase != fleet::Phase::sending) return;
  {
    std::lock_guard lock(mutex_);
    if (device >= taken_.size()) return;
    const int share = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // Multiplied before dividing, as share / 100 alone would be 0 below 100 percent: 37 percent of
    // 1000 bytes gives 370.
    taken_[device] = image_bytes_ * static_cast<std::uint64_t>(share) / 100;
  }
  changed(false);
}

// With 1000 image bytes, an attempt that ends at 40 percent with another to come moves 400 into
// taken_before_; a full second attempt then brings the total to 1400. A last attempt ending in
// error keeps its latest progress figure. Nothing is written here.
void MetricsFile::attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt) {
  {
    std::lock_guard lock(mutex_);
    if (device >= taken_.size()) return;
    // What a device took stays taken; the next attempt counts from nothing.
    if (next_attempt > 0) {
      taken_before_ += taken_[device];
      taken_[device] = 0;
    } else if (outcome.result != fleet::Result::error) {
      taken_[device] = image_bytes_;
    }
  }
  if (next_attempt > 0) set(device, State::waiting);
}

void MetricsFile::settled(std::size_t device, const fleet::DeviceOutcome& outcome) {
  const fleet::Verdict verdict = fleet::verdict_of(outcome);
  State state = State::failed;
  switch (verdict) {
    case fleet::Verdict::succeeded: state = State::succeeded; break;
    case fleet::Verdict::failed: state = State::failed; break;
    case fleet::Verdict::unknown: state = State::unknown; break;
    case fleet::Verdict::not_back: state = State::not_back; break;
    case fleet::Verdict::stopped: state = State::stopped; break;
    case fleet::Verdict::not_started: state = State::not_started; break;
  }
  set(device, state);
  {
    std::lock_guard lock(mutex_);
    // The failure count follows counts_as_failed(), not the state labels, so it need not equal the
    // devices shown as "failed".
    if (fleet::counts_as_failed(verdict)) ++failures_;
  }
  changed(true);
}

void MetricsFile::halted(std::size_t, std::size_t) {
  {
    std::lock_guard lock(mutex_);
    halted_ = true;
    last_change_ = unix_seconds();
  }
  changed(true);
}

void MetricsFile::waited_for(std::size_t device, fleet::WallClock::time_point) {
  set(device, State::waited_for);
  changed(true);
}

// Back to waiting, not in_progress: connecting() makes that move once an attempt begins.
void MetricsFile::answered_again(std::size_t device, const std::string&) {
  set(device, State::waiting);
  changed(true);
}

void MetricsFile::waiting_for_window(fleet::WallClock::time_point) {
  {
    std::lock_guard lock(mutex_);
    waiting_for_window_ = true;
  }
  changed(true);
}

void MetricsFile::starting_ended(fleet::StartGate::State, std::size_t) {
  {
    std::lock_guard lock(mutex_);
    waiting_for_window_ = false;
    last_change_ = unix_seconds();
  }
  changed(true);
}

}  // namespace cli
