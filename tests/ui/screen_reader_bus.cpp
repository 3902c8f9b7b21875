#include "tests/ui/screen_reader_bus.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace ui_test {

namespace {

// A bus for this test alone: a socket in its folder, anyone may own a name.
std::string bus_config(const std::string& socket) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" + socket + "</listen>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\"/>\n"
         "    <allow receive_sender=\"*\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// The bus and the stub end with the test, also when it is killed or aborts
// (a sanitizer's report): they get SIGTERM when its main thread goes.
std::vector<std::string> ending_with_us(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"setpriv", "--pdeathsig", "TERM"});
  return argv;
}

}  // namespace

ScreenReaderBus::ScreenReaderBus(const std::string& stub_path) {
  const std::string config = dir_.path("bus.conf");
  std::ofstream(config) << bus_config(dir_.path("bus"));
  daemon_ = std::make_unique<test_support::ChildProcess>(
      ending_with_us({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"}));
  if (!daemon_->started() || !daemon_->wait_for_output("\n", std::chrono::seconds(10))) {
    error_ = "dbus-daemon did not start (is the dbus-daemon package installed?) " + daemon_->err();
    return;
  }
  std::string address = daemon_->out();
  address = address.substr(0, address.find('\n'));
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  stub_ = std::make_unique<test_support::ChildProcess>(ending_with_us({stub_path}));
  if (!stub_->started() || !stub_->wait_for_output("ready", std::chrono::seconds(10))) {
    error_ = "the accessibility service stub did not start: " + stub_->err();
  }
}

ScreenReaderBus::~ScreenReaderBus() {
  if (stub_) stub_->stop();
  if (daemon_) daemon_->stop();
}

}  // namespace ui_test
