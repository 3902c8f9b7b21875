// The live board: what a device reports is shown within bounds, and however
// fast it reports, the terminal is redrawn only so often, ending on the last state.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/progress_board.h"

namespace {

// Everything a board wrote.
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buf[4096];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, file_)) out.append(buf, n);
    return out;
  }

 private:
  std::FILE* file_;
};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ProgressBoard, PercentShownWithinZeroToHundred) {
  const struct {
    int reported;
    const char* shown;
  } cases[] = {{37, "Burning 37%"}, {1000, "Burning 100%"}, {2147483647, "Burning 100%"}, {-5, "Burning 0%"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    Captured out;
    {
      cli::ProgressBoard board(out.file(), {true, false}, {"10.1.2.3"});
      board.show(0, "Burning", c.reported);
      board.finish();
    }
    const std::string text = out.text();
    EXPECT_NE(text.find(std::string("10.1.2.3  ") + c.shown + "\x1b["), std::string::npos) << text;
  }
}

TEST(ProgressBoard, AFloodOfReportsIsRedrawnAtMostTwentyTimesASecond) {
  Captured out;
  const auto start = std::chrono::steady_clock::now();
  {
    cli::ProgressBoard board(out.file(), {true, false}, {"10.1.2.3", "10.1.2.4"});
    for (int i = 0; i < 300000; ++i) board.show(0, "Sending", i % 100);
    board.show(0, "Burning", 99);
    board.finish();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string text = out.text();
  const std::size_t redraws = count(text, "\x1b[2K");
  // One per tick at most, and the final state drawn when the board finishes.
  EXPECT_LE(redraws, static_cast<std::size_t>(seconds * cli::ProgressBoard::REDRAWS_PER_SECOND) + 2) << seconds;
  const std::string last = "Burning 99%\x1b[2B\r";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last) << text.substr(text.size() - 80);
  // The other device was never touched, so never redrawn.
  EXPECT_EQ(count(text, "10.1.2.4"), 1u);
}

TEST(ProgressBoard, ALogGetsALinePerPhaseAndNoEscapes) {
  Captured out;
  {
    cli::ProgressBoard board(out.file(), {false, false}, {"10.1.2.3"});
    for (int i = 0; i <= 100; ++i) board.show(0, "Sending", i);
    board.show(0, "Burning", 5);
    board.show(0, "Success");
  }
  EXPECT_EQ(out.text(), "10.1.2.3: Sending\n10.1.2.3: Burning\n10.1.2.3: Success\n");
}

}  // namespace
