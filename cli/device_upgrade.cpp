#include "cli/device_upgrade.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/seconds.h"

namespace cli {

DeviceUpgrade::DeviceUpgrade(std::string ip, const UpgradeSettings& settings, ProgressBoard& board,
                             std::size_t row)
    : ip_(std::move(ip)), settings_(settings), board_(board), row_(row) {}

DeviceUpgrade::~DeviceUpgrade() {
  upgrade_.stop();
  upgrade_.set_dialog(nullptr);
}

DeviceOutcome DeviceUpgrade::run() {
  upgrade_.set_dialog(this);
  upgrade_.set_stall_timeout(settings_.stall_timeout.count());
  board_.show(row_, "Connecting");
  upgrade_.share_image(settings_.image);
  if (upgrade_.connect(ip_.c_str(), UPGRADE_PORT) != 0) {
    return ended_with(DeviceOutcome::Result::error, connect_failure());
  }
  board_.show(row_, "Sending");

  // send_image blocks until the last byte is out, while the reports come in on
  // the receive thread. A device may report its result before it has taken
  // everything, so this thread waits for the end, not for the send.
  std::thread sender([this] {
    const bool sent = upgrade_.send_image() == 0;
    std::lock_guard lock(mutex_);
    if (!sent) {
      send_failed_ = true;
      waiting_since_ = Clock::now();
      changed_.notify_all();
    }
  });
  {
    std::unique_lock lock(mutex_);
    wait_until_done(lock);
  }
  // Shutting the connection down also ends a send still in progress.
  upgrade_.disconnect();
  sender.join();
  upgrade_.stop();
  upgrade_.set_dialog(nullptr);

  std::unique_lock lock(mutex_);
  if (has_result_) {
    if (!success_) {
      lock.unlock();
      return ended_with(DeviceOutcome::Result::failure, "the device reported failure");
    }
    const bool rebooted = reboot_sent_;
    lock.unlock();
    return ended_with(DeviceOutcome::Result::success, rebooted ? "reboot sent" : "");
  }
  std::string detail;
  if (stalled_) {
    detail = "device silent for " + seconds_text(settings_.stall_timeout.count() / 1000.0) + " s while " +
             phase_name();
  } else {
    detail = std::string("connection lost while ") + phase_name();
  }
  lock.unlock();
  return ended_with(DeviceOutcome::Result::error, detail);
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
    if (ended_) return;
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

DeviceOutcome DeviceUpgrade::ended_with(DeviceOutcome::Result result, std::string detail) {
  switch (result) {
    case DeviceOutcome::Result::success: board_.show(row_, "Success"); break;
    case DeviceOutcome::Result::failure: board_.show(row_, "Failure"); break;
    case DeviceOutcome::Result::error: board_.show(row_, "Error: " + detail); break;
  }
  return {ip_, result, std::move(detail)};
}

const char* DeviceUpgrade::phase_name() const { return phase_ == Phase::burning ? "Burning" : "Sending"; }

void DeviceUpgrade::show_status(const UpgradeStatus& status) {
  std::string shown;
  int percent = -1;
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
  board_.show(row_, shown, percent);
}

bool DeviceUpgrade::reboot_ticked() {
  std::lock_guard lock(mutex_);
  // Asked on every success record; a success after a failure does not undo the
  // failure, so it gets no reboot either.
  const bool reboot = settings_.reboot && has_result_ && success_;
  reboot_sent_ = reboot_sent_ || reboot;
  return reboot;
}

void DeviceUpgrade::connection_ended(ConnectionEnd how) {
  std::lock_guard lock(mutex_);
  ended_ = true;
  stalled_ = how == ConnectionEnd::stalled;
  changed_.notify_all();
}

}  // namespace cli
