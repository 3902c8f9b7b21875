#pragma once
// Takes every platform::message_box while it lives, from any thread, and puts
// back the handler it replaced when it goes.
//
//   MessageBoxCapture boxes;
//   EXPECT_EQ(upgrade.load_image(path), -1);
//   EXPECT_EQ(boxes.texts(), std::vector<std::string>{"crc32 error!"});

#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace test_support {

class MessageBoxCapture {
 public:
  MessageBoxCapture();
  ~MessageBoxCapture();
  MessageBoxCapture(const MessageBoxCapture&) = delete;
  MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

  // Every text shown so far, in order.
  std::vector<std::string> texts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  platform::MessageBoxHandler previous_;
};

}  // namespace test_support
