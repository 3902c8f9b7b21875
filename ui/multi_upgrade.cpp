/*
 * Runs one upgrade of many devices through a fleet::FleetRun and keeps a status for each device.
 * start() builds the run plan, the feed and the run; the feed then hands batches of changes to
 * take(), which updates the statuses, recounts and calls the dialog back. The batch that marks the
 * run as over leads to finish(), which joins the run before reporting the final counts. Statuses,
 * devices and feed changes share one index, the device's position in the plan.
 */
#include "ui/multi_upgrade.h"

#include <tuple>

#include "ui/fleet_feed.h"

// The reboot check asks each device through the dialog's own search, which
// holds the devices' port.
class MultiUpgrade::SearchPort final : public fleet::SharedSearchPort {
 public:
  explicit SearchPort(DeviceSearch& search) : search_(search) {}
  void send_probe(const sockaddr_in& to) override { search_.send_search_to(to); }

 private:
  DeviceSearch& search_;
};

MultiUpgrade::MultiUpgrade(DeviceSearch& search, std::string journal_path, Callbacks callbacks, QObject* parent)
    : QObject(parent),
      search_(search),
      callbacks_(std::move(callbacks)),
      journal_(std::move(journal_path)),
      port_(std::make_unique<SearchPort>(search)) {}

MultiUpgrade::~MultiUpgrade() {
  // No answer is handed to the run once it is gone.
  search_.set_answer_listener({});
  // Done here rather than left to member destruction, so that the feed, the journal and the port,
  // which the run holds by pointer or reference, are still alive while its threads end.
  run_.reset();  // cuts and joins
}

void MultiUpgrade::start(Plan plan) {
  devices_ = std::move(plan.devices);
  statuses_.assign(devices_.size(), DeviceStatus{});
  // Asking for the check without a reboot leaves it off.
  reboot_checked_ = plan.reboot && plan.confirm;
  running_ = true;

  fleet::RunPlan run_plan;
  for (const ChosenDevice& d : devices_) run_plan.targets.push_back(d.target);
  run_plan.image = std::move(plan.image);
  run_plan.attempt.reboot = plan.reboot;
  run_plan.jobs = plan.jobs;
  run_plan.retries = RETRIES;
  if (reboot_checked_) {
    run_plan.confirm_within = CONFIRM_WITHIN;
    run_plan.shared_port = port_.get();
  }
  run_plan.wave_ends = std::move(plan.wave_ends);
  run_plan.max_failures = plan.max_failures;
  wave_ = waves_ = 0;
  halt_.reset();
  run_plan.journal = &journal_;
  run_plan.recorded = std::move(plan.recorded);

  // One first attempt plus RETRIES more, so 2 retries give 3 attempts.
  feed_ = std::make_unique<FleetFeed>(devices_.size(), RETRIES + 1,
                                      [this](FleetFeed::Changes& changes) { take(changes); });
  for (DeviceStatus& s : statuses_) s.attempts_allowed = RETRIES + 1;
  run_ = std::make_unique<fleet::FleetRun>(std::move(run_plan), *feed_);
  if (reboot_checked_) {
    fleet::FleetRun* run = run_.get();
    // The listener holds a bare pointer to the run, so it has to be cleared before the run is
    // destroyed; finish() and the destructor both do that.
    search_.set_answer_listener([run](const sockaddr_in& from) { run->heard_from(from.sin_addr.s_addr); });
    // Shared: it cannot fail for want of a port.
    run_->prepare();
  }
  run_->start();
}

InFlight MultiUpgrade::in_flight() const {
  InFlight f;
  for (std::size_t i = 0; i < statuses_.size(); ++i) {
    const DeviceStatus& s = statuses_[i];
    switch (s.stage) {
      case DeviceStatus::Stage::waiting: ++f.not_started; break;
      case DeviceStatus::Stage::settled: break;
      case DeviceStatus::Stage::burning:
        ++f.in_progress;
        f.have_image.push_back(devices_[i].target);
        break;
      case DeviceStatus::Stage::sending:
        ++f.in_progress;
        // At 100 percent the device counts as having the image although its stage is still
        // sending. With one device waiting, one sending at 40 and one at 100, the result is 1 not
        // started, 2 in progress and 1 target in have_image.
        if (s.percent >= 100) f.have_image.push_back(devices_[i].target);
        break;
      default: ++f.in_progress; break;
    }
  }
  return f;
}

void MultiUpgrade::stop_starting() {
  if (run_) run_->stop_starting();
}

void MultiUpgrade::cut() {
  if (run_) run_->cut();
}

RunCounts MultiUpgrade::counts() const {
  RunCounts c;
  c.total = static_cast<int>(statuses_.size());
  // The stored wave counts from zero: a stored 0 of 3 is shown as wave 1 of 3.
  c.wave = wave_ + 1;
  c.waves = waves_;
  c.halt = halt_;
  for (const DeviceStatus& s : statuses_) {
    if (s.stage != DeviceStatus::Stage::settled || !s.outcome) continue;
    ++c.done;
    const fleet::DeviceOutcome& o = *s.outcome;
    if (o.reason == fleet::Reason::not_started) {
      ++c.not_started;
    } else if (device_succeeded(o, reboot_checked_)) {
      ++c.succeeded;
    } else if (o.result == fleet::Result::success) {
      // The engine reported success, but device_succeeded() did not accept it with the reboot
      // check taken into account.
      ++c.not_confirmed;
    } else {
      ++c.failed;
    }
  }
  return c;
}

void MultiUpgrade::take(FleetFeed::Changes& changes) {
  std::vector<RowChange> rows;
  rows.reserve(changes.devices.size());
  for (auto& [device, status] : changes.devices) {
    // Copied first, because the next line moves the status into the row change.
    statuses_[device] = status;
    rows.push_back({devices_[device].row, std::move(status)});
  }
  if (changes.history_not_kept && callbacks_.history_not_kept) callbacks_.history_not_kept(*changes.history_not_kept);
  if (changes.wave) std::tie(wave_, waves_) = *changes.wave;
  if (changes.halt) halt_ = changes.halt;
  const RunCounts now = counts();
  if ((!rows.empty() || changes.wave || changes.halt) && callbacks_.changed) callbacks_.changed(rows, now);
  // Last, so the rows of the final batch are shown before the end is reported.
  if (changes.over) finish();
}

void MultiUpgrade::finish() {
  search_.set_answer_listener({});
  if (run_) run_->join();
  running_ = false;
  if (callbacks_.over) callbacks_.over(counts());
}
