#pragma once
// The bottom of a terminal that ketra keeps redrawing: lines that go up for
// good (a device that ended) and, under them, the live lines (the devices in
// flight and the overall line), replaced in place. This class only makes the
// bytes to write; whoever owns the terminal writes them.
//
// The cursor rests at the start of the last live line, and the live lines are
// drawn narrower than the terminal, so from there their top is one row up per
// line. That still holds after a resize as long as every live line but the
// last fits the new width: a terminal that rewraps its lines (most do) or one
// that cuts them leaves each of those on one row, and the cursor with the
// start of the last. Then the live lines are drawn again where they are, and
// nothing that went up is written twice (a terminal that rewraps may have
// pushed some of it into its history, and would keep both). The live lines
// are written with automatic wrapping off, so a drawing that a terminal takes
// after it shrank (it was resized while the drawing was on its way) has its
// lines cut, not spread over more rows, and the cursor still rests where it
// should.
//
// Otherwise nothing on the screen can be trusted: a rewrapping terminal took
// a line over two rows, a cutting one did not. Then the screen is painted
// again from its top left corner: the latest lines that went up, as many as
// fit, and the live lines under them, which leaves nothing of the old drawing
// anywhere (what was on the screen before ketra's first line is painted over
// too).
//
// Every row is cleared before it is written. Besides what was there, that
// drops a terminal's note that the row went on into the next: tmux, widened,
// would otherwise join two lines of ours into one.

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
  // Whether the live lines shown still stand where drawn at this new size.
  bool still_in_place(std::size_t width, std::size_t height) const;
  std::string from_the_top(const std::vector<std::string>& lines, std::size_t width, std::size_t height) const;

  std::vector<std::string> shown_;
  std::size_t width_ = 0;
  std::size_t height_ = 0;
  std::deque<std::string> went_up_;  // the latest, last
};

}  // namespace cli
