#pragma once
// A message bus of the test's own on which Qt believes a screen reader runs,
// so that it sends its accessibility events (and a test's update handler
// sees them): a private dbus-daemon and a stub of the desktop's accessibility
// service. Made on the main thread before QApplication, which reads the bus
// address once; both processes end with this object, or with the process.

#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace ui_test {

class ScreenReaderBus {
 public:
  // Starts both and points DBUS_SESSION_BUS_ADDRESS at the bus.
  explicit ScreenReaderBus(const std::string& stub_path);
  ~ScreenReaderBus();
  ScreenReaderBus(const ScreenReaderBus&) = delete;
  ScreenReaderBus& operator=(const ScreenReaderBus&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  test_support::TempDir dir_{"ketra-bus"};
  std::unique_ptr<test_support::ChildProcess> daemon_;
  std::unique_ptr<test_support::ChildProcess> stub_;
  std::string error_;
};

}  // namespace ui_test
