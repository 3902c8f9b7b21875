#include "fleet/upgrade_attempt.h"

#include "fleet/tcp_link.h"

namespace fleet {

UpgradeAttempt::UpgradeAttempt(std::string ip, const Image& image, const AttemptSettings& settings,
                               FleetObserver* observer, std::size_t device, int attempt,
                               std::unique_ptr<DeviceLink> link)
    : ip_(std::move(ip)),
      image_(image),
      settings_(settings),
      observer_(observer),
      device_(device),
      attempt_(attempt),
      link_(std::move(link)) {
  if (link_) return;
  link_ = settings_.connection ? std::make_unique<TcpLink>(*settings_.connection) : std::make_unique<TcpLink>();
}

UpgradeAttempt::~UpgradeAttempt() {
  if (!link_->shared()) {
    link_->stop();
    link_->set_view(nullptr);
  } else if (!given_back_) {
    link_->set_view(owner_view_);
  }
}

AttemptOutcome UpgradeAttempt::run() {
  if (link_->shared()) owner_view_ = link_->view();
  link_->set_view(this);
  const std::optional<AttemptOutcome> not_connected = attempt();
  // Told only once the connection is let go of: its end says what the device
  // had acknowledged, which decides whether it may have the whole image.
  let_go();
  if (not_connected) return *not_connected;
  std::lock_guard lock(mutex_);
  return outcome_of(facts_);
}

void UpgradeAttempt::let_go() {
  link_->disconnect();
  if (!link_->shared()) {
    link_->stop();
    link_->set_view(nullptr);
    return;
  }
  // Its end is told once, soon after the drop: to this attempt, not to
  // whoever uses the connection next.
  if (opened_) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, settings_.close_grace, [this] { return ended_; });
  }
  link_->set_view(owner_view_);
  given_back_ = true;
}

std::optional<AttemptOutcome> UpgradeAttempt::attempt() {
  link_->set_stall_timeout(settings_.stall_timeout.count());
  if (observer_) observer_->connecting(device_, attempt_);
  // An interrupt calls the connect off, also one that has not begun yet.
  if (link_->connect(ip_.c_str(), settings_.port, stop_.get_token()) != 0) return connect_failed();
  opened_ = true;
  {
    std::lock_guard lock(mutex_);
    facts_.phase = Phase::sending;
    facts_.stall_timeout = settings_.stall_timeout;
    facts_.image_bytes = IMAGE_TRAILER_SIZE + std::uint64_t{image_.trailer().image_len()};
  }

  // The send runs here while the reports come in on the receive thread; a
  // result, an interrupt or the end of the connection ends it early. A device
  // may report its result before it has taken everything, so what follows
  // waits for the end, not for the send.
  const bool sent = link_->send_image(image_, send_stop_.get_token()) == 0;
  {
    std::unique_lock lock(mutex_);
    facts_.sent_all = sent;
    if (!sent) {
      send_failed_ = true;
      waiting_since_ = Clock::now();
    }
    wait_until_done(lock);
    // The device hung up after the command (rather than us giving up
    // waiting for it to): a sign that the reboot took effect.
    if (reboot_sent_at_) facts_.reboot = RebootSent{*reboot_sent_at_, ended_ && !facts_.interrupted};
  }
  return std::nullopt;
}

void UpgradeAttempt::interrupt() {
  {
    std::lock_guard lock(mutex_);
    facts_.interrupted = true;
    changed_.notify_all();
  }
  stop_.request_stop();
  send_stop_.request_stop();
  link_->disconnect();
}

AttemptOutcome UpgradeAttempt::connect_failed() const {
  AttemptFacts facts;
  facts.connect = link_->last_connect_result();
  if (facts.connect == platform::ConnectResult::ok) facts.connect = platform::ConnectResult::failed;
  facts.connect_errno = link_->last_connect_errno();
  facts.interrupted = stop_.stop_requested();
  return outcome_of(facts);
}

void UpgradeAttempt::whole_image(std::unique_lock<std::mutex>& lock) {
  if (whole_image_told_) return;
  whole_image_told_ = true;
  if (!observer_) return;
  lock.unlock();
  observer_->has_whole_image(device_);
  lock.lock();
}

void UpgradeAttempt::look_at_acknowledged(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  const std::int64_t acknowledged = link_->acknowledged_now();
  lock.lock();
  if (acknowledged >= 0 && static_cast<std::uint64_t>(acknowledged) >= facts_.image_bytes) whole_image(lock);
}

void UpgradeAttempt::wait_until_done(std::unique_lock<std::mutex>& lock) {
  // How often a device that went quiet after the last byte is asked of: a
  // silent device that has it all must be known to have it.
  constexpr std::chrono::milliseconds ACK_LOOK{100};
  for (;;) {
    if (ended_ || facts_.interrupted) return;
    if (facts_.result) {
      // The result is final. Only a reboot command is still to be delivered, and
      // the device closes the connection once it has it.
      if (!(*facts_.result && reboot_wanted_)) return;
    } else if (!send_failed_) {
      // The connection ends it: the device closes it, or stays silent and is dropped.
      if (facts_.sent_all && !whole_image_told_) {
        changed_.wait_for(lock, ACK_LOOK);
        look_at_acknowledged(lock);
      } else {
        changed_.wait(lock);
      }
      continue;
    }
    // After the reboot command the device should hang up soon; after a failed
    // send it may still say why before it does.
    if (changed_.wait_until(lock, waiting_since_ + settings_.close_grace) == std::cv_status::timeout) return;
  }
}

void UpgradeAttempt::show_status(const UpgradeStatus& status) {
  if (status.phase == UpgradePhase::success || status.phase == UpgradePhase::failure) {
    const bool success = status.phase == UpgradePhase::success;
    {
      std::lock_guard lock(mutex_);
      if (facts_.result) return;  // the first result stands
    }
    // Asked as the success arrives, which is when whoever watches decides.
    const bool reboot = success && (observer_ ? observer_->reboot_now(device_, settings_.reboot) : settings_.reboot);
    if (observer_) observer_->reported(device_, success);
    std::lock_guard lock(mutex_);
    facts_.result = success;
    reboot_wanted_ = reboot;
    waiting_since_ = Clock::now();
    changed_.notify_all();
    // Whatever of the image is still to go, the device no longer wants it.
    send_stop_.request_stop();
    return;
  }
  Phase phase;
  {
    std::lock_guard lock(mutex_);
    if (facts_.result) return;  // the first result stands
    switch (status.phase) {
      case UpgradePhase::success:
      case UpgradePhase::failure: return;
      case UpgradePhase::sending:
        facts_.phase = Phase::sending;
        if (status.position >= 100) facts_.reported_all_sent = true;
        break;
      case UpgradePhase::burning: facts_.phase = Phase::burning; break;
    }
    phase = facts_.phase;
  }
  if (observer_) observer_->progress(device_, phase, status.position);
  if (phase == Phase::burning || status.position >= 100) {
    std::unique_lock lock(mutex_);
    whole_image(lock);
  }
}

bool UpgradeAttempt::reboot_ticked() {
  std::lock_guard lock(mutex_);
  // Asked on every success record; a success after a failure does not undo the
  // failure, so it gets no reboot either. The connection sends the command as
  // soon as this returns: that moment starts the wait for the device's return.
  const bool reboot = reboot_wanted_ && facts_.result.value_or(false);
  if (reboot && !reboot_sent_at_) reboot_sent_at_ = Clock::now();
  return reboot;
}

void UpgradeAttempt::connection_ended(ConnectionEnd how) {
  const int unacknowledged = link_->unacknowledged_at_end();
  const std::int64_t acknowledged = link_->acknowledged_at_end();
  std::unique_lock lock(mutex_);
  ended_ = true;
  facts_.stalled = how == ConnectionEnd::stalled;
  facts_.reset = how == ConnectionEnd::reset;
  facts_.unacknowledged_at_end = unacknowledged;
  if (acknowledged >= 0) facts_.acknowledged_at_end = static_cast<std::uint64_t>(acknowledged);
  changed_.notify_all();
  // It hung up with everything taken in: it may be writing it now.
  if (facts_.image_bytes > 0 && had_whole_image(facts_)) whole_image(lock);
}

}  // namespace fleet
