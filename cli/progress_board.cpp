#include "cli/progress_board.h"

#include <algorithm>

namespace cli {

ProgressBoard::ProgressBoard(std::FILE* out, bool live, std::vector<std::string> names)
    : out_(out), live_(live), names_(std::move(names)), lines_(names_.size()) {
  for (const std::string& name : names_) name_width_ = std::max(name_width_, name.size());
  if (live_) {
    for (std::size_t row = 0; row < names_.size(); ++row) {
      lines_[row].phase = "Waiting";
      std::fprintf(out_, "%s\n", text_of(row).c_str());
    }
    std::fflush(out_);
  }
}

std::string ProgressBoard::text_of(std::size_t row) const {
  std::string text = names_[row];
  text.append(name_width_ - names_[row].size() + 2, ' ');
  text += lines_[row].phase;
  if (lines_[row].percent >= 0) {
    text += ' ';
    text += std::to_string(lines_[row].percent);
    text += '%';
  }
  return text;
}

void ProgressBoard::show(std::size_t row, const std::string& phase, int percent) {
  std::lock_guard lock(mutex_);
  if (row >= lines_.size()) return;
  Line& line = lines_[row];
  const bool new_phase = line.phase != phase;
  if (!new_phase && line.percent == percent) return;
  line.phase = phase;
  line.percent = percent;
  if (live_) {
    redraw_live(row);
  } else if (new_phase) {
    std::fprintf(out_, "%s: %s\n", names_[row].c_str(), phase.c_str());
    std::fflush(out_);
  }
}

void ProgressBoard::redraw_live(std::size_t row) {
  // The cursor rests below the last line: go up to the row, rewrite it, come back.
  const std::size_t up = lines_.size() - row;
  std::fprintf(out_, "\x1b[%zuA\r\x1b[2K%s\x1b[%zuB\r", up, text_of(row).c_str(), up);
  std::fflush(out_);
}

}  // namespace cli
