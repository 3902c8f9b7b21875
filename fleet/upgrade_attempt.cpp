#include "fleet/upgrade_attempt.h"

namespace fleet {

UpgradeAttempt::UpgradeAttempt(std::string ip, const Image& image, const AttemptSettings& settings,
                               FleetObserver* observer, std::size_t device, int attempt)
    : ip_(std::move(ip)),
      image_(image),
      settings_(settings),
      observer_(observer),
      device_(device),
      attempt_(attempt) {
  // The outcome says what went wrong; a box per device would say it again.
  upgrade_.set_boxes(false);
}

UpgradeAttempt::~UpgradeAttempt() {
  upgrade_.stop();
  upgrade_.set_dialog(nullptr);
}

AttemptOutcome UpgradeAttempt::run() {
  upgrade_.set_dialog(this);
  upgrade_.set_stall_timeout(settings_.stall_timeout.count());
  if (observer_) observer_->connecting(device_, attempt_);
  // An interrupt calls the connect off, also one that has not begun yet.
  if (upgrade_.connect(ip_.c_str(), settings_.port, stop_.get_token()) != 0) return connect_failed();
  {
    std::lock_guard lock(mutex_);
    phase_ = Phase::sending;
  }

  // The send runs here while the reports come in on the receive thread; a
  // result, an interrupt or the end of the connection ends it early. A device
  // may report its result before it has taken everything, so what follows
  // waits for the end, not for the send.
  const bool sent = upgrade_.send_image(image_, send_stop_.get_token()) == 0;
  bool closed_by_device = false;
  {
    std::unique_lock lock(mutex_);
    sent_all_ = sent;
    if (!sent) {
      send_failed_ = true;
      waiting_since_ = Clock::now();
    }
    wait_until_done(lock);
    closed_by_device = ended_ && !interrupted_;
  }
  upgrade_.disconnect();
  upgrade_.stop();
  upgrade_.set_dialog(nullptr);
  return after_connection(closed_by_device);
}

void UpgradeAttempt::interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  stop_.request_stop();
  send_stop_.request_stop();
  upgrade_.disconnect();
}

AttemptOutcome UpgradeAttempt::connect_failed() const {
  AttemptOutcome outcome;
  outcome.phase = Phase::connecting;
  if (stop_.stop_requested()) {
    outcome.reason = Reason::interrupted_connecting;
    return outcome;
  }
  switch (upgrade_.last_connect_result()) {
    case platform::ConnectResult::refused: outcome.reason = Reason::connect_refused; break;
    case platform::ConnectResult::timed_out: outcome.reason = Reason::connect_timed_out; break;
    case platform::ConnectResult::no_socket:
      outcome.reason = Reason::no_socket;
      outcome.error_number = upgrade_.last_connect_errno();
      break;
    default: outcome.reason = Reason::connect_failed; break;
  }
  return outcome;
}

// Cut off by us once the whole image is out, the device may be writing it,
// whatever it last reported: the warning errs on the side of care.
bool UpgradeAttempt::may_be_writing() const { return sent_all_ || had_whole_image(); }

// Whether the device has the whole image, which decides that it is never sent
// again: it says so (burning, or all of it received), or everything sent went
// out and its side took all of it in without throwing any away. The last
// bytes handed to the socket may still be in our buffers, and a device that
// hangs up halfway resets the connection over what it did not read: neither
// got the whole image, so another try cannot flash it twice.
bool UpgradeAttempt::had_whole_image() const {
  if (phase_ == Phase::burning || reported_all_sent_) return true;
  return sent_all_ && !reset_ && unacknowledged_at_end_ == 0;
}

AttemptOutcome UpgradeAttempt::after_connection(bool closed_by_device) {
  std::lock_guard lock(mutex_);
  AttemptOutcome outcome;
  outcome.phase = phase_;
  if (has_result_) {
    // A result is final, also when an interrupt came while the reboot command
    // was still waiting for the device to hang up.
    if (!success_) {
      outcome.result = Result::failure;
      outcome.reason = Reason::reported_failure;
    } else {
      outcome.result = Result::success;
      outcome.reason = Reason::none;
      if (reboot_sent_at_) outcome.reboot = RebootSent{*reboot_sent_at_, closed_by_device};
    }
  } else if (interrupted_) {
    outcome.reason = may_be_writing() ? Reason::interrupted_after_image : Reason::interrupted_sending;
  } else if (had_whole_image()) {
    // Never tried again: the device may be writing the image it has.
    outcome.result = Result::unknown;
    outcome.reason = stalled_ ? Reason::silent_after_image : Reason::lost_after_image;
  } else {
    outcome.reason = stalled_ ? Reason::silent_while_sending : Reason::lost_while_sending;
  }
  if (stalled_) outcome.stall_timeout = settings_.stall_timeout;
  return outcome;
}

void UpgradeAttempt::wait_until_done(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (ended_ || interrupted_) return;
    if (has_result_) {
      // The result is final. Only a reboot command is still to be delivered, and
      // the device closes the connection once it has it.
      if (!(success_ && settings_.reboot)) return;
    } else if (!send_failed_) {
      // The connection ends it: the device closes it, or stays silent and is dropped.
      changed_.wait(lock);
      continue;
    }
    // After the reboot command the device should hang up soon; after a failed
    // send it may still say why before it does.
    if (changed_.wait_until(lock, waiting_since_ + settings_.close_grace) == std::cv_status::timeout) return;
  }
}

void UpgradeAttempt::show_status(const UpgradeStatus& status) {
  Phase phase;
  {
    std::lock_guard lock(mutex_);
    if (has_result_) return;  // the first result stands
    switch (status.phase) {
      case UpgradePhase::success:
      case UpgradePhase::failure:
        has_result_ = true;
        success_ = status.phase == UpgradePhase::success;
        waiting_since_ = Clock::now();
        changed_.notify_all();
        // Whatever of the image is still to go, the device no longer wants it.
        send_stop_.request_stop();
        return;
      case UpgradePhase::sending:
        phase_ = Phase::sending;
        if (status.position >= 100) reported_all_sent_ = true;
        break;
      case UpgradePhase::burning: phase_ = Phase::burning; break;
    }
    phase = phase_;
  }
  if (observer_) observer_->progress(device_, phase, status.position);
}

bool UpgradeAttempt::reboot_ticked() {
  std::lock_guard lock(mutex_);
  // Asked on every success record; a success after a failure does not undo the
  // failure, so it gets no reboot either. The connection sends the command as
  // soon as this returns: that moment starts the wait for the device's return.
  const bool reboot = settings_.reboot && has_result_ && success_;
  if (reboot && !reboot_sent_at_) reboot_sent_at_ = Clock::now();
  return reboot;
}

void UpgradeAttempt::connection_ended(ConnectionEnd how) {
  const int unacknowledged = upgrade_.unacknowledged_at_end();
  std::lock_guard lock(mutex_);
  ended_ = true;
  stalled_ = how == ConnectionEnd::stalled;
  reset_ = how == ConnectionEnd::reset;
  unacknowledged_at_end_ = unacknowledged;
  changed_.notify_all();
}

}  // namespace fleet
