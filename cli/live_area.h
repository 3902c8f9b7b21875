#pragma once
// The bottom of a terminal that ketra keeps redrawing: lines that go up for
// good (a device that ended) and, under them, the live lines (the devices in
// flight and the overall line), replaced in place. This class only makes the
// bytes to write; whoever owns the terminal writes them.
//
// The cursor rests at the start of the last live line, and the live lines are
// drawn narrower than the terminal, so from there their top is one row up per
// line. That holds while the terminal grows. When it shrinks it may rewrap
// what is on it, or scroll it, or take a drawing made for the old size after
// the new one; so then the screen is painted again from its top left corner:
// the latest lines that went up, as many as fit, and the live lines under
// them, which leaves nothing of the old drawing anywhere (what was on the
// screen before ketra's first line is painted over too).

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace cli {

class LiveArea {
 public:
  // The latest lines that went up, kept to paint the screen again; more
  // than any terminal has rows.
  static constexpr std::size_t KEPT_LINES = 1000;

  // What puts `above` on the screen for good and `lines` under them, in place
  // of the live lines drawn before, for a terminal of width x height. `lines`
  // must be narrower than width, fewer than height, and hold no escape
  // sequences; `above` may hold colours and be of any width. When nothing went
  // up and the size and the number of lines stayed, only the lines that
  // changed are rewritten; when nothing changed at all, it is empty.
  std::string draw(const std::vector<std::string>& above, const std::vector<std::string>& lines,
                   std::size_t width, std::size_t height);
  // What leaves the live lines as they are and the cursor on the line under
  // them, for whatever is written next.
  std::string close();

 private:
  std::string in_place(const std::vector<std::string>& lines) const;
  std::string from_the_top(const std::vector<std::string>& lines, std::size_t width, std::size_t height) const;

  std::vector<std::string> shown_;
  std::size_t width_ = 0;
  std::size_t height_ = 0;
  std::deque<std::string> went_up_;  // the latest, last
};

}  // namespace cli
