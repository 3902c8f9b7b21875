#pragma once
// Takes over the services' message boxes for a while: ketra tells the user in
// its own words, so their texts are collected or dropped, never shown as is.

#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace cli {

class ScopedMessageBox {
 public:
  enum Mode { collect, drop };

  explicit ScopedMessageBox(Mode mode)
      : previous_(platform::set_message_box_handler([this, mode](const std::string& text) {
          if (mode == drop) return;
          std::lock_guard lock(mutex_);
          texts_.push_back(text);
        })) {}
  ~ScopedMessageBox() { platform::set_message_box_handler(std::move(previous_)); }
  ScopedMessageBox(const ScopedMessageBox&) = delete;
  ScopedMessageBox& operator=(const ScopedMessageBox&) = delete;

  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  platform::MessageBoxHandler previous_;
};

}  // namespace cli
