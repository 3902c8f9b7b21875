#include "cli/device_upgrade.h"

#include <cstring>
#include <thread>

#include "cli/seconds.h"

namespace cli {

DeviceUpgrade::DeviceUpgrade(std::string ip, const UpgradeSettings& settings, ProgressBoard* board,
                             std::size_t row)
    : ip_(std::move(ip)), settings_(settings), board_(board), row_(row) {}

DeviceUpgrade::~DeviceUpgrade() {
  upgrade_.stop();
  upgrade_.set_dialog(nullptr);
}

void DeviceUpgrade::show(const std::string& phase, std::optional<int> percent, Tone tone) {
  if (board_) board_->show(row_, phase, percent, tone);
}

AttemptOutcome DeviceUpgrade::run() {
  upgrade_.set_dialog(this);
  upgrade_.set_stall_timeout(settings_.stall_timeout.count());
  show("Connecting");
  upgrade_.share_image(settings_.image);
  // An interrupt calls the connect off, also one that has not begun yet.
  if (upgrade_.connect(ip_.c_str(), UPGRADE_PORT, stop_.get_token()) != 0) {
    if (stop_.stop_requested()) {
      return ended_with(AttemptOutcome::cut_short("interrupted while connecting; nothing was sent"));
    }
    return ended_with(AttemptOutcome::error(connect_failure(), true));
  }
  {
    std::lock_guard lock(mutex_);
    phase_ = Phase::sending;
  }
  show("Sending");

  // send_image blocks until the last byte is out, while the reports come in on
  // the receive thread. A device may report its result before it has taken
  // everything, so this thread waits for the end, not for the send.
  std::thread sender([this] {
    const bool sent = upgrade_.send_image() == 0;
    std::lock_guard lock(mutex_);
    sent_all_ = sent;
    if (!sent) {
      send_failed_ = true;
      waiting_since_ = Clock::now();
      changed_.notify_all();
    }
  });
  bool closed_by_device = false;
  {
    std::unique_lock lock(mutex_);
    wait_until_done(lock);
    closed_by_device = ended_ && !interrupted_;
  }
  // Shutting the connection down also ends a send still in progress.
  upgrade_.disconnect();
  sender.join();
  upgrade_.stop();
  upgrade_.set_dialog(nullptr);

  std::unique_lock lock(mutex_);
  return after_connection(lock, closed_by_device);
}

void DeviceUpgrade::interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  stop_.request_stop();
  upgrade_.disconnect();
}

AttemptOutcome DeviceUpgrade::after_connection(std::unique_lock<std::mutex>& lock, bool closed_by_device) {
  AttemptOutcome outcome;
  if (has_result_) {
    // A result is final, also when an interrupt came while the reboot command
    // was still waiting for the device to hang up.
    if (!success_) {
      outcome = AttemptOutcome::failure("the device reported failure");
    } else {
      outcome = AttemptOutcome::success(reboot_sent_at_ ? "reboot sent" : "");
      if (reboot_sent_at_) outcome.reboot = RebootSent{*reboot_sent_at_, closed_by_device};
    }
  } else if (interrupted_) {
    outcome = AttemptOutcome::cut_short(interrupted_detail());
  } else if (stalled_) {
    outcome = AttemptOutcome::error(
        "device silent for " + seconds_text(settings_.stall_timeout.count() / 1000.0) + " s while " + phase_name(),
        true);
  } else {
    outcome = AttemptOutcome::error(std::string("connection lost while ") + phase_name(), true);
  }
  lock.unlock();
  return ended_with(std::move(outcome));
}

std::string DeviceUpgrade::interrupted_detail() const {
  // Once the whole image is out the device may be writing it, whatever it
  // last reported: cutting its power then could leave it without firmware.
  if (phase_ == Phase::burning || sent_all_) {
    return std::string("interrupted while ") + phase_name() + " \u2014 it may still be writing; do not power it off";
  }
  return "interrupted while Sending; the device did not get the whole image";
}

std::string DeviceUpgrade::connect_failure() const {
  switch (upgrade_.last_connect_result()) {
    case platform::ConnectResult::refused: return "connect refused";
    case platform::ConnectResult::timed_out: return "connect timed out";
    case platform::ConnectResult::no_socket:
      return std::string("cannot open a socket: ") + std::strerror(upgrade_.last_connect_errno());
    default: break;
  }
  return "connect failed";
}

void DeviceUpgrade::wait_until_done(std::unique_lock<std::mutex>& lock) {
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

AttemptOutcome DeviceUpgrade::ended_with(AttemptOutcome outcome) {
  switch (outcome.result) {
    case DeviceOutcome::Result::success: show("Success", std::nullopt, Tone::good); break;
    case DeviceOutcome::Result::failure: show("Failure", std::nullopt, Tone::bad); break;
    case DeviceOutcome::Result::error:
      show("Error: " + outcome.detail, std::nullopt, outcome.interrupted ? Tone::caution : Tone::bad);
      break;
  }
  return outcome;
}

const char* DeviceUpgrade::phase_name() const { return phase_ == Phase::burning ? "Burning" : "Sending"; }

void DeviceUpgrade::show_status(const UpgradeStatus& status) {
  std::string shown;
  int percent = 0;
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
        return;  // the board shows the outcome once the device is done
      case UpgradePhase::sending: phase_ = Phase::sending; break;
      case UpgradePhase::burning: phase_ = Phase::burning; break;
    }
    shown = phase_name();
    percent = status.position;
  }
  show(shown, percent);
}

bool DeviceUpgrade::reboot_ticked() {
  std::lock_guard lock(mutex_);
  // Asked on every success record; a success after a failure does not undo the
  // failure, so it gets no reboot either. The connection sends the command as
  // soon as this returns: that moment starts the wait for the device's return.
  const bool reboot = settings_.reboot && has_result_ && success_;
  if (reboot && !reboot_sent_at_) reboot_sent_at_ = Clock::now();
  return reboot;
}

void DeviceUpgrade::connection_ended(ConnectionEnd how) {
  std::lock_guard lock(mutex_);
  ended_ = true;
  stalled_ = how == ConnectionEnd::stalled;
  changed_.notify_all();
}

}  // namespace cli
