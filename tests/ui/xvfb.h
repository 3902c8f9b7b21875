#pragma once
// An X server of the test's own, for tests that drive the real dialog with
// real key and mouse events: Xvfb on a display number that no other server
// holds, ended by its pid. X clients reach it through its socket file in
// /tmp/.X11-unix, from any network namespace. xdotool then plays the user,
// through the server like any keyboard and mouse.
//
// The number is chosen here, not by Xvfb's -displayfd: that looks for a free
// number by its abstract socket, which in a network namespace of its own is
// always free, and so it takes :0 and replaces the socket file of a server
// that other programs on the machine use. With a number given, Xvfb takes its
// lock file first and stops if another server holds it.

#include <sys/types.h>

#include <string>
#include <vector>

namespace ui_test {

class Xvfb {
 public:
  // Starts it and waits (bounded) until it takes clients.
  Xvfb();
  // SIGTERM to its pid, then waits for it.
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// Runs xdotool with args on the display in DISPLAY; empty when it did its
// part, else what went wrong.
std::string xdotool(const std::vector<std::string>& args);

}  // namespace ui_test
