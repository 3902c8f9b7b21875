#include "cli/live_area.h"

#include <algorithm>
#include <string_view>

#include "cli/printable.h"

namespace cli {
namespace {

std::string up(std::size_t rows) { return rows ? "\x1b[" + std::to_string(rows) + "A" : ""; }
std::string down(std::size_t rows) { return rows ? "\x1b[" + std::to_string(rows) + "B" : ""; }

// The rows a line drawn earlier takes now that the terminal is width wide.
std::size_t rows_of(const std::string& line, std::size_t width) {
  const std::size_t columns = display_width(line);
  return std::max<std::size_t>(1, (columns + width - 1) / width);
}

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

}  // namespace

std::string LiveArea::draw(const std::vector<std::string>& above, const std::vector<std::string>& lines,
                           std::size_t width) {
  width = std::max<std::size_t>(width, 1);
  std::string out;
  if (above.empty() && !shown_.empty() && width == width_ && lines.size() == shown_.size()) {
    // In place: from the last line up to each line that changed, and back.
    std::size_t at = shown_.size() - 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == shown_[i]) continue;
      out += i < at ? up(at - i) : down(i - at);
      out += "\r\x1b[2K" + lines[i];
      at = i;
    }
    if (out.empty()) return out;
    out += down(shown_.size() - 1 - at) + "\r";
  } else {
    if (!shown_.empty()) {
      std::size_t rows = 0;
      for (std::size_t i = 0; i + 1 < shown_.size(); ++i) rows += rows_of(shown_[i], width);
      out += "\r" + up(rows);
    }
    // Written over what was there, each line's rest erased after it, and
    // below the last line everything. Never "erase below" from the top left
    // corner: tmux then keeps the whole screen in its history first, and the
    // live lines drawn before would stay there for anyone scrolling back.
    for (const std::string& line : above) {
      // A line that ends in the last column leaves the cursor there, where an
      // erase would take its last character; it filled its row anyway.
      const std::size_t columns = visible_width(line);
      out += line + (columns == 0 || columns % width != 0 ? "\x1b[K\n" : "\n");
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += lines[i] + (i + 1 < lines.size() ? "\x1b[K\n" : "\x1b[J\r");
    }
  }
  shown_ = lines;
  width_ = width;
  return out;
}

std::string LiveArea::close() {
  if (shown_.empty()) return "";
  shown_.clear();
  return "\n";
}

}  // namespace cli
