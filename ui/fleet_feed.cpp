/*
 * Gathers what a run reports about its devices and hands it to take_ in batches, so that a flood
 * of reports does not become a flood of redraws. Each report changes the state under mutex_ and
 * asks for a wakeup; wake() then flushes at once or leaves it to the frame_ timer. flush() takes
 * out what changed since the last batch. last_flush_ and frame_ are used without the lock, so
 * wake() and flush() must run on this object's own thread.
 */
#include "ui/fleet_feed.h"

FleetFeed::FleetFeed(std::size_t devices, int attempts_allowed, Take take, QObject* parent)
    : QObject(parent),
      attempts_allowed_(attempts_allowed),
      take_(std::move(take)),
      statuses_(devices),
      changed_(devices, false),
      wakeup_(std::make_unique<platform::ui::CoalescedWakeup>([this] { wake(); })) {
  // Set once here: no later report touches it.
  for (DeviceStatus& s : statuses_) s.attempts_allowed = attempts_allowed_;
  frame_.setSingleShot(true);
  connect(&frame_, &QTimer::timeout, this, [this] { flush(); });
}

template <class Change>
void FleetFeed::change(std::size_t device, Change&& apply) {
  {
    std::lock_guard lock(mutex_);
    // A device number out of range is dropped without a wakeup.
    if (device >= statuses_.size()) return;
    apply(statuses_[device]);
    // Lists a device once per batch: after reports of 10, 11 and 12 percent, flush() finds one
    // entry holding 12.
    if (!changed_[device]) {
      changed_[device] = true;
      changed_list_.push_back(device);
    }
  }
  // Asked for after the lock is released, so the woken thread need not wait for it.
  wakeup_->request();
}

void FleetFeed::connecting(std::size_t device, int attempt) {
  change(device, [attempt](DeviceStatus& s) {
    s.stage = DeviceStatus::Stage::connecting;
    s.attempt = attempt;
    s.percent = 0;
    // A new attempt starts from nothing: only one that never had the whole
    // image is ever tried again.
    s.has_image = false;
    s.reported.reset();
    s.said = DeviceStatus::Stage::waiting;
  });
}

void FleetFeed::progress(std::size_t device, fleet::Phase phase, int percent) {
  change(device, [phase, percent](DeviceStatus& s) {
    s.stage = phase == fleet::Phase::burning ? DeviceStatus::Stage::burning : DeviceStatus::Stage::sending;
    // Waiting for a retry, rebooting and settling leave said alone, so it still tells the last
    // phase reached.
    s.said = s.stage;
    s.percent = percent;
  });
}

void FleetFeed::has_whole_image(std::size_t device) {
  change(device, [](DeviceStatus& s) { s.has_image = true; });
}

void FleetFeed::reported(std::size_t device, bool success) {
  change(device, [success](DeviceStatus& s) { s.reported = success; });
}

bool FleetFeed::reboot_now(std::size_t, bool planned) { return reboot_now_ ? reboot_now_() : planned; }

void FleetFeed::attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt) {
  // A final attempt is told by settled (or rebooting) next; only a retry has
  // something of its own to show.
  if (next_attempt == 0) return;
  // Capturing outcome by reference is fine, as change() applies the lambda before it returns.
  change(device, [&outcome, next_attempt](DeviceStatus& s) {
    s.stage = DeviceStatus::Stage::retry_wait;
    s.last = outcome;
    s.next_attempt = next_attempt;
  });
}

void FleetFeed::rebooting(std::size_t device) {
  change(device, [](DeviceStatus& s) { s.stage = DeviceStatus::Stage::rebooting; });
}

void FleetFeed::settled(std::size_t device, const fleet::DeviceOutcome& outcome) {
  change(device, [&outcome](DeviceStatus& s) {
    s.stage = DeviceStatus::Stage::settled;
    s.outcome = outcome;
  });
}

void FleetFeed::wave_started(std::size_t wave, std::size_t waves) {
  {
    std::lock_guard lock(mutex_);
    // Only the latest wave is kept if two start within one batch.
    wave_ = std::pair(wave, waves);
  }
  wakeup_->request();
}

void FleetFeed::halted(std::size_t failed, std::size_t limit) {
  {
    std::lock_guard lock(mutex_);
    halt_ = fleet::Halt{failed, limit};
  }
  wakeup_->request();
}

void FleetFeed::history_not_kept(const site::AppendResult& why) {
  {
    std::lock_guard lock(mutex_);
    history_not_kept_ = why;
  }
  wakeup_->request();
}

void FleetFeed::run_over() {
  {
    std::lock_guard lock(mutex_);
    // The last batch carries this together with any statuses still waiting, so the end is not told
    // ahead of reports made before it.
    over_ = true;
  }
  wakeup_->request();
}

void FleetFeed::wake() {
  // At most one batch a frame: the rest waits for the frame's end.
  const auto since = std::chrono::steady_clock::now() - last_flush_;
  if (since >= FRAME) {
    flush();
  } else if (!frame_.isActive()) {
    // The cast rounds down, and the extra millisecond makes up for it: 6.4 ms left becomes 6, then
    // 7.
    frame_.start(std::chrono::duration_cast<std::chrono::milliseconds>(FRAME - since) +
                 std::chrono::milliseconds(1));
  }
}

void FleetFeed::flush() {
  last_flush_ = std::chrono::steady_clock::now();
  Changes changes;
  {
    std::lock_guard lock(mutex_);
    changes.devices.reserve(changed_list_.size());
    for (const std::size_t device : changed_list_) {
      // Cleared under the same lock as the copy, so a report arriving right after is listed again
      // for the next batch.
      changed_[device] = false;
      changes.devices.emplace_back(device, statuses_[device]);
    }
    changed_list_.clear();
    changes.history_not_kept = history_not_kept_;
    history_not_kept_.reset();
    changes.over = over_;
    over_ = false;  // told once
    changes.wave = wave_;
    wave_.reset();
    changes.halt = halt_;
    halt_.reset();
  }
  // A flush can find nothing, such as when wake() emptied the lists while the timer was still due.
  if (!changes.devices.empty() || changes.history_not_kept || changes.over || changes.wave || changes.halt) {
    // Called without the lock, on copies, so a slow taker does not hold up the reporting threads.
    take_(changes);
  }
}
