#include "cli/terminal/live_area.h"

#include <algorithm>
#include <string_view>

#include "cli/text/printable.h"

namespace cli {
namespace {

std::string up(std::size_t rows) { return rows ? "\x1b[" + std::to_string(rows) + "A" : ""; }
std::string down(std::size_t rows) { return rows ? "\x1b[" + std::to_string(rows) + "B" : ""; }

// The columns a line takes on the screen, its colours left out.
std::size_t visible_width(std::string_view line) {
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      i += 2;
      while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7e)) ++i;  // to the final byte
      continue;
    }
    plain += line[i];
  }
  return display_width(plain);
}

std::size_t rows_of(std::string_view line, std::size_t width) {
  return std::max<std::size_t>(1, (visible_width(line) + width - 1) / width);
}

// The live lines are written with the terminal's automatic wrapping off: a
// terminal that takes a drawing at a smaller width than it was made for (it
// was resized while the drawing was on its way) cuts a line rather than give
// it a second row, maybe scrolling, so the cursor still comes to rest at the
// start of the last line. The next drawing is made for the new width.
constexpr std::string_view NO_WRAP = "\x1b[?7l";
constexpr std::string_view WRAP = "\x1b[?7h";

// Each row is cleared and written, and below the last, everything erased.
// Never "erase below" from the top left corner: tmux then keeps the whole
// screen in its history first, and live lines drawn before would stay there
// for anyone scrolling back.
std::string over(const std::vector<std::string>& above, const std::vector<std::string>& lines, std::size_t width) {
  std::string out;
  for (const std::string& line : above) {
    // A line wider than the terminal clears only its first row first; its
    // last row's rest is erased after it. A line that ends in the last column
    // leaves the cursor there, where an erase would take its last character;
    // it filled its row anyway.
    const std::size_t columns = visible_width(line);
    out += "\x1b[2K" + line + (columns > width && columns % width != 0 ? "\x1b[K\n" : "\n");
  }
  out += NO_WRAP;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += "\x1b[2K" + lines[i] + (i + 1 < lines.size() ? "\n" : "\x1b[J\r");
  }
  out += WRAP;
  return out;
}

}  // namespace

std::string LiveArea::draw(const std::vector<std::string>& above, const std::vector<std::string>& lines,
                           std::size_t width, std::size_t height) {
  width = std::max<std::size_t>(width, 1);
  for (const std::string& line : above) went_up_.push_back(line);
  while (went_up_.size() > KEPT_LINES) went_up_.pop_front();
  std::string out;
  if (shown_.empty()) {
    out = over(above, lines, width);
  } else if ((width != width_ || height != height_) && !still_in_place(width, height)) {
    out = from_the_top(lines, width, height);
  } else if (!above.empty() || lines.size() != shown_.size() || width != width_ || height != height_) {
    out = "\r" + up(shown_.size() - 1) + over(above, lines, width);
  } else {
    out = in_place(lines);
  }
  shown_ = lines;
  width_ = width;
  height_ = height;
  return out;
}

bool LiveArea::still_in_place(std::size_t width, std::size_t height) const {
  if (shown_.size() > height) return false;
  // The last may now take more rows: they are under the cursor, and erased.
  return std::all_of(shown_.begin(), shown_.end() - 1,
                     [&](const std::string& line) { return visible_width(line) < width; });
}

std::string LiveArea::in_place(const std::vector<std::string>& lines) const {
  // From the last line up to each line that changed, and back.
  std::string out;
  std::size_t at = shown_.size() - 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == shown_[i]) continue;
    out += i < at ? up(at - i) : down(i - at);
    out += "\r\x1b[2K" + lines[i];
    at = i;
  }
  if (out.empty()) return out;
  return std::string(NO_WRAP) + out + down(shown_.size() - 1 - at) + "\r" + std::string(WRAP);
}

std::string LiveArea::from_the_top(const std::vector<std::string>& lines, std::size_t width,
                                   std::size_t height) const {
  // The latest lines that went up, as many as fill the rows above the live lines.
  std::size_t free = height > lines.size() ? height - lines.size() : 0;
  auto first = went_up_.end();
  while (first != went_up_.begin()) {
    const std::size_t rows = rows_of(*(first - 1), width);
    if (rows > free) break;
    free -= rows;
    --first;
  }
  return "\x1b[H" + over(std::vector<std::string>(first, went_up_.end()), lines, width);
}

std::string LiveArea::close() {
  if (shown_.empty()) return "";
  shown_.clear();
  return "\n";
}

}  // namespace cli
