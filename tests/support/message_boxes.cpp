/*
 * Records message box texts through a handler that shares one mutex with texts().
 */
#include "tests/support/message_boxes.h"

namespace test_support {

// previous_ is declared last, so mutex_ and texts_ already exist when the handler is installed.
MessageBoxCapture::MessageBoxCapture()
    : previous_(platform::set_message_box_handler([this](const std::string& text) {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
      })) {}

MessageBoxCapture::~MessageBoxCapture() { platform::set_message_box_handler(std::move(previous_)); }

std::vector<std::string> MessageBoxCapture::texts() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

}  // namespace test_support
