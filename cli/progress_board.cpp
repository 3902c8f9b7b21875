/*
 * Keeps one line of state per device and writes it to out_. When live, show() only marks a line
 * dirty and the ticker thread redraws the dirty ones, so a burst of reports costs one redraw;
 * otherwise show() prints each new phase itself. mutex_ keeps show(), the ticker and finish() from
 * mixing their state or output.
 */
#include "cli/progress_board.h"

#include <algorithm>

#include "cli/printable.h"
#include "platform/worker_thread.h"

namespace cli {

ProgressBoard::ProgressBoard(std::FILE* out, Style style, std::vector<std::string> names)
    : out_(out), style_(style), lines_(names.size()) {
  for (const std::string& name : names) {
    names_.push_back(printable(name));
    name_width_ = std::max(name_width_, display_width(names_.back()));
  }
  if (!style_.live) return;
  // Each row is printed before the ticker starts, because redraw() finds a row by counting up from
  // the cursor below the last one.
  for (std::size_t row = 0; row < names_.size(); ++row) {
    lines_[row].phase = "Waiting";
    std::fprintf(out_, "%s\n", text_of(row).c_str());
  }
  std::fflush(out_);
  ticker_ = std::jthread([this](std::stop_token stop) { tick(stop); });
}

ProgressBoard::~ProgressBoard() { finish(); }

std::string ProgressBoard::text_of(std::size_t row) const {
  const Line& line = lines_[row];
  std::string text = padded(names_[row], name_width_ + 2);
  text += coloured(line.phase, line.tone, style_.colour);
  if (line.percent) {
    text += ' ';
    text += std::to_string(*line.percent);
    text += '%';
  }
  return text;
}

void ProgressBoard::show(std::size_t row, const std::string& phase, std::optional<int> percent, Tone tone) {
  // Clamped before the comparison, so 120 after 100 in the same phase counts as no change.
  if (percent) percent = std::clamp(*percent, 0, 100);
  std::lock_guard lock(mutex_);
  if (row >= lines_.size()) return;
  Line& line = lines_[row];
  const bool new_phase = line.phase != phase;
  if (!new_phase && line.percent == percent) return;
  line.phase = phase;
  line.percent = percent;
  line.tone = tone;
  if (style_.live) {
    line.dirty = true;
    // No ticker is left after finish(), so the change is drawn here.
    if (finished_) redraw_dirty();
  } else if (new_phase) {
    std::fprintf(out_, "%s: %s\n", names_[row].c_str(), coloured(phase, tone, style_.colour).c_str());
    std::fflush(out_);
  }
}

void ProgressBoard::finish() {
  // Joined before the lock is taken: the ticker locks mutex_ to redraw, and waiting for it under
  // the lock could deadlock. On a second call, such as the destructor's, it is no longer joinable.
  if (ticker_.joinable()) {
    ticker_.request_stop();
    ticker_.join();
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  if (style_.live) redraw_dirty();
}

void ProgressBoard::tick(std::stop_token stop) {
  const auto period = std::chrono::milliseconds(1000 / REDRAWS_PER_SECOND);
  for (;;) {
    platform::sleep_for(stop, period);
    if (stop.stop_requested()) return;  // finish() draws the rest
    std::lock_guard lock(mutex_);
    redraw_dirty();
  }
}

// Callers hold mutex_.
void ProgressBoard::redraw_dirty() {
  bool any = false;
  for (std::size_t row = 0; row < lines_.size(); ++row) {
    if (!lines_[row].dirty) continue;
    lines_[row].dirty = false;
    redraw(row);
    any = true;
  }
  if (any) std::fflush(out_);
}

void ProgressBoard::redraw(std::size_t row) {
  // The cursor rests below the last line: go up to the row, rewrite it, come back.
  const std::size_t up = lines_.size() - row;
  // Of 5 lines, row 0 is 5 up and row 4 is 1 up; the count is never 0, and moving down by the same
  // count restores the cursor.
  std::fprintf(out_, "\x1b[%zuA\r\x1b[2K%s\x1b[%zuB\r", up, text_of(row).c_str(), up);
}

}  // namespace cli
