#pragma once
// What `ketra upgrade` shows while it runs. On a terminal every device has a
// line that is redrawn in place; in a log (a pipe or a file) every change of
// phase is one new line, so the log reads top to bottom.

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace cli {

class ProgressBoard {
 public:
  ProgressBoard(std::FILE* out, bool live, std::vector<std::string> names);
  ProgressBoard(const ProgressBoard&) = delete;
  ProgressBoard& operator=(const ProgressBoard&) = delete;

  // percent < 0: the phase has none. Safe from any thread.
  void show(std::size_t row, const std::string& phase, int percent = -1);

 private:
  struct Line {
    std::string phase;
    int percent = -1;
  };
  std::string text_of(std::size_t row) const;
  void redraw_live(std::size_t row);

  std::mutex mutex_;
  std::FILE* out_;
  bool live_;
  std::vector<std::string> names_;
  std::vector<Line> lines_;
  std::size_t name_width_ = 0;
};

}  // namespace cli
