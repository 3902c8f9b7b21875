/*
 * Records what an upgrade reports to its view, so that a test can compare the calls afterwards.
 * Status and end-of-connection calls append text under one mutex, which the getters also take, so
 * the upgrade and the test may run on different threads. The reboot answer is an atomic outside
 * that lock.
 */
#pragma once
// An UpgradeView that writes down every call, in order, as text:
// "Sending: 37", "Burning: 100", "Success:", "Failure:", and "ended" or
// "stalled" for the end of a connection.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/wait.h"
#include "upgrade/upgrade_view.h"

class RecordingView final : public UpgradeView {
 public:
  explicit RecordingView(bool reboot = false) : reboot_(reboot) {}

  void show_status(const UpgradeStatus& status) override {
    static const char* const words[] = {"Sending:", "Burning:", "Success:", "Failure:"};
    // The phase is the index into words, so the table must keep the order of the enumerators.
    std::string call = words[static_cast<int>(status.phase)];
    const bool positioned = status.phase == UpgradePhase::sending || status.phase == UpgradePhase::burning;
    if (positioned) call += " " + std::to_string(status.position);
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    if (positioned) progress_ = status.position;
  }
  bool reboot_ticked() override { return reboot_.load(); }
  void connection_ended(ConnectionEnd how) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(how == ConnectionEnd::stalled ? "stalled" : "ended");
    ++ended_;
  }

  void set_reboot(bool ticked) { reboot_.store(ticked); }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }
  int ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  // No lock is taken here, since ended() locks the mutex itself on each check and it is not
  // recursive.
  bool wait_ended(int count = 1) const {
    return test_support::wait_until([&] { return ended() >= count; });
  }
  // Leaves progress_ and ended_ alone, so a later wait_ended() still counts ends from before.
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // As new: no calls, no ends.
  void reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    progress_ = -1;
    ended_ = 0;
  }

 private:
  std::atomic<bool> reboot_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  int progress_ = -1;
  int ended_ = 0;
};
