#pragma once
// What `ketra upgrade` shows while it runs. On a terminal every device has a
// line that is redrawn in place; in a log (a pipe or a file) every change of
// phase is one new line, so the log reads top to bottom.
//
// A device may report as fast as it likes; the terminal gets the latest state
// of each line at most REDRAWS_PER_SECOND times a second, from a thread of the
// board's own, and finish() draws the final state.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/colour.h"

namespace cli {

class ProgressBoard {
 public:
  static constexpr int REDRAWS_PER_SECOND = 20;

  struct Style {
    bool live = false;    // lines redrawn in place (a terminal tall enough for them)
    bool colour = false;  // outcomes in colour
  };

  ProgressBoard(std::FILE* out, Style style, std::vector<std::string> names);
  ~ProgressBoard();
  ProgressBoard(const ProgressBoard&) = delete;
  ProgressBoard& operator=(const ProgressBoard&) = delete;

  // A device's state. percent: the position it reported, shown within 0..100
  // whatever it said; none for phases that have no position. Any thread.
  void show(std::size_t row, const std::string& phase, std::optional<int> percent = std::nullopt,
            Tone tone = Tone::plain);
  // Draws what is still to be drawn; later changes are drawn at once. Call
  // before anything else is written to the same stream.
  void finish();

 private:
  struct Line {
    std::string phase;
    std::optional<int> percent;
    Tone tone = Tone::plain;
    bool dirty = false;
  };
  std::string text_of(std::size_t row) const;
  void redraw(std::size_t row);
  void redraw_dirty();
  void tick(std::stop_token stop);

  std::mutex mutex_;
  std::FILE* out_;
  const Style style_;
  std::vector<std::string> names_;
  std::vector<Line> lines_;
  std::size_t name_width_ = 0;
  bool finished_ = false;
  std::jthread ticker_;  // live only
};

}  // namespace cli
