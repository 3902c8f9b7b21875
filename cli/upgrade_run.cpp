#include "cli/upgrade_run.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "cli/printable.h"

namespace cli {

UpgradeRun::UpgradeRun(RunPlan plan, SignalWait& signals) : plan_(std::move(plan)), signals_(signals) {}

UpgradeRun::~UpgradeRun() {
  // The batch first: its workers hand devices to the watch and the board.
  batch_.reset();
  watch_.reset();
  board_.reset();
}

std::string UpgradeRun::prepare() {
  // Without these the run could neither hear Ctrl-C nor learn that it is over.
  if (const int error = signals_.error() ? signals_.error() : wakeup_.error()) {
    return std::string("cannot start: ") + std::strerror(error);
  }
  if (!plan_.confirm_within) return {};
  RebootWatch::Settings settings;
  settings.within = *plan_.confirm_within;
  watch_ = std::make_unique<RebootWatch>(
      settings, [this](std::size_t row, const DeviceOutcome::Return& how) { came_back_or_not(row, how); });
  return watch_->start();
}

std::vector<DeviceOutcome> UpgradeRun::run(std::size_t jobs) {
  std::vector<std::string> names;
  for (const Target& t : plan_.targets) names.push_back(t.ip);
  board_ = std::make_unique<ProgressBoard>(plan_.progress_out, plan_.board_style, std::move(names));

  BatchPlan batch_plan;
  batch_plan.devices = plan_.targets.size();
  batch_plan.jobs = jobs;
  batch_plan.retries = plan_.retries;
  batch_plan.retry_pause = plan_.retry_pause;
  batch_ = std::make_unique<UpgradeBatch>(
      batch_plan,
      [this](std::size_t row) {
        return std::make_unique<DeviceUpgrade>(plan_.targets[row].ip, plan_.settings, board_.get(), row);
      },
      *this);
  batch_->start();

  // Woken by every device that ends and by every signal; checked after the
  // drain, so a change that comes meanwhile leaves the descriptor readable.
  for (;;) {
    wakeup_.drain();
    if (finished()) break;
    if (const int signal = signals_.wait(wakeup_.fd())) stop_now(signal);
  }
  batch_->join();
  // Every device has settled, but the watch's thread may still be telling the
  // board about the last of them: those lines belong above the summary.
  if (watch_) watch_->interrupt();
  board_->finish();
  return outcomes();
}

bool UpgradeRun::finished() const {
  // A device goes to the watch before the batch counts it done, so once the
  // batch is done every device that is to be watched is.
  return batch_->done() && (!watch_ || stopping_ || watch_->settled());
}

void UpgradeRun::stop_now(int signal) {
  if (stopping_) {
    // A second Ctrl-C: the person will not wait for the connections to close.
    const char text[] = "ketra upgrade: stopped at once; no summary\n";
    [[maybe_unused]] const ssize_t n = ::write(2, text, sizeof text - 1);
    std::_Exit(SignalWait::exit_code(signal));
  }
  stopping_ = true;
  batch_->interrupt();
  if (watch_) watch_->interrupt();
}

void UpgradeRun::waiting_to_retry(std::size_t row, int next_attempt) {
  board_->show(row,
               "Waiting to retry (attempt " + std::to_string(next_attempt) + " of " +
                   std::to_string(plan_.retries + 1) + ")",
               std::nullopt, Tone::caution);
}

void UpgradeRun::device_done(std::size_t row, const AttemptOutcome& last, int /*attempts*/) {
  if (watch_ && last.reboot) {
    board_->show(row, "Rebooting");
    watch_->watch(row, plan_.targets[row].ip, *last.reboot);
  }
  wakeup_.notify();
}

void UpgradeRun::batch_done() { wakeup_.notify(); }

void UpgradeRun::came_back_or_not(std::size_t row, const DeviceOutcome::Return& how) {
  if (how.back) {
    char text[64];
    std::snprintf(text, sizeof text, "Back after %.1f s", how.after_s);
    board_->show(row, text, std::nullopt, Tone::good);
  } else {
    board_->show(row, "Did not come back", std::nullopt, Tone::bad);
  }
  wakeup_.notify();
}

std::vector<DeviceOutcome> UpgradeRun::outcomes() const {
  const std::vector<UpgradeBatch::Row> rows = batch_->rows();
  const auto returns = watch_ ? watch_->results() : std::map<std::size_t, DeviceOutcome::Return>{};
  std::vector<DeviceOutcome> out;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const UpgradeBatch::Row& r = rows[row];
    DeviceOutcome o;
    o.ip = plan_.targets[row].ip;
    o.id = plan_.targets[row].id;
    o.attempts = r.attempts;
    if (!r.last) {
      // Still in line when the run was stopped: never touched, so nothing to fear.
      o.result = DeviceOutcome::Result::error;
      o.detail = "not started: the run was interrupted before its turn";
      o.interrupted = true;
    } else {
      o.result = r.last->result;
      o.detail = r.last->detail;
      o.interrupted = r.last->interrupted;
      if (!r.finished) {
        o.detail += "; not tried again: the run was interrupted";
        o.interrupted = true;
      }
    }
    if (const auto it = returns.find(row); it != returns.end()) o.returned = it->second;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace cli
