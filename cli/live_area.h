#pragma once
// The bottom of a terminal that ketra keeps redrawing: lines that go up for
// good (a device that ended) and, under them, the live lines (the devices in
// flight and the overall line), replaced in place. This class only makes the
// bytes to write; whoever owns the terminal writes them.
//
// The cursor rests at the start of the last live line. From there the top of
// the live lines is as many rows up as they take at the terminal's width now:
// one each while the width is the one they were drawn for (they are drawn
// narrower than that), more when the terminal has since become narrower and
// has rewrapped them (as tmux, VTE, kitty and most others do). A terminal
// that cuts lines instead of rewrapping them only loses a few lines of what
// went before from sight.

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

class LiveArea {
 public:
  // What puts `above` on the screen for good and `lines` under them, in place
  // of the live lines drawn before, for a terminal `width` columns wide.
  // `lines` must be narrower than width and hold no escape sequences; `above`
  // may hold colours and be of any width. When nothing went up and the width
  // and number of lines stayed, only the lines that changed are rewritten;
  // when nothing changed at all, it is empty.
  std::string draw(const std::vector<std::string>& above, const std::vector<std::string>& lines,
                   std::size_t width);
  // What leaves the live lines as they are and the cursor on the line under
  // them, for whatever is written next.
  std::string close();

 private:
  std::vector<std::string> shown_;
  std::size_t width_ = 0;
};

}  // namespace cli
