#pragma once
// An UpgradeView that writes down every call, in order, as text:
// "Sending: 37", "Burning: 100", "Success:", "Failure:", "ended".

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/wait.h"
#include "upgrade/upgrade_view.h"

class RecordingView final : public UpgradeView {
 public:
  explicit RecordingView(bool reboot = false) : reboot_(reboot) {}

  void set_status_text(const char* text) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(text);
  }
  void set_progress(int position) override {
    std::lock_guard lock(mutex_);
    // Shown together with the text before it, which is how the device means it.
    if (!calls_.empty()) calls_.back() += " " + std::to_string(position);
    else calls_.push_back(std::to_string(position));
    progress_ = position;
  }
  bool reboot_ticked() override { return reboot_.load(); }
  void connection_ended() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("ended");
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
  bool wait_ended(int count = 1) const {
    return test_support::wait_until([&] { return ended() >= count; });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  std::atomic<bool> reboot_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  int progress_ = -1;
  int ended_ = 0;
};
