#pragma once
// An X server of the test's own, for tests that drive the real dialog with
// real key and mouse events: Xvfb on a display number it picks itself (so
// parallel runs never share one), ended by its pid. X clients reach it through
// its socket file in /tmp/.X11-unix, from any network namespace. xdotool then
// plays the user, through the server like any keyboard and mouse.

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
