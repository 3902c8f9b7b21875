// The board as ketra drives it, writing to a file: in a log a line per
// device that ended or is tried again and the overall line, with no escape
// sequences; on a terminal the same endings in colour, and however fast the
// devices report, only so many redraws.
#include <gtest/gtest.h>

#include <mutex>

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/board/progress_board.h"
#include "fleet/verdict.h"

namespace {

using fleet::Phase;
using fleet::Reason;
using fleet::Result;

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

cli::ProgressBoard::Run four_devices() {
  cli::ProgressBoard::Run run;
  run.names = {"10.1.2.3", "10.1.2.4", "10.1.2.5", "10.1.2.6"};
  run.image_bytes = 1000;
  run.retries = 2;
  return run;
}

fleet::AttemptOutcome attempt(Result result, Reason reason) {
  fleet::AttemptOutcome o;
  o.result = result;
  o.reason = reason;
  o.phase = Phase::sending;
  return o;
}

fleet::DeviceOutcome device(Result result, Reason reason, int attempts) {
  fleet::DeviceOutcome o;
  o.result = result;
  o.reason = reason;
  o.attempts = attempts;
  return o;
}

// Device 0 succeeds, 1 is tried again and succeeds, 2 reports failure, and
// 3 never starts (the run was stopped). The overall line counts as the run
// does, by each device's verdict.
void run_four(cli::ProgressBoard& board) {
  fleet::RunCounts counts;
  counts.total = 4;
  std::mutex mutex;
  board.count_from([&] {
    std::lock_guard lock(mutex);
    return counts;
  });
  const auto settled = [&](std::size_t d, const fleet::DeviceOutcome& o) {
    {
      std::lock_guard lock(mutex);
      counts.add(fleet::verdict_of(o));
    }
    board.settled(d, o);
  };
  board.start(3);
  for (std::size_t d = 0; d < 3; ++d) board.connecting(d, 1);
  for (int p = 0; p <= 100; ++p) board.progress(0, Phase::sending, p);
  board.progress(0, Phase::burning, 40);
  board.attempt_ended(1, attempt(Result::error, Reason::lost_while_sending), 2);
  board.attempt_ended(0, attempt(Result::success, Reason::none), 0);
  settled(0, device(Result::success, Reason::none, 1));
  board.attempt_ended(2, attempt(Result::failure, Reason::reported_failure), 0);
  settled(2, device(Result::failure, Reason::reported_failure, 1));
  board.connecting(1, 2);
  board.attempt_ended(1, attempt(Result::success, Reason::none), 0);
  settled(1, device(Result::success, Reason::none, 2));
  settled(3, device(Result::error, Reason::not_started, 0));
  board.finish();
}

TEST(ProgressBoard, ALogGetsALinePerEndingAndRetryThenTheOverallLine) {
  Captured out;
  {
    cli::ProgressBoard board(out.file(), {false, false}, four_devices());
    run_four(board);
  }
  const std::string text = out.text();
  const std::string lines =
      "10.1.2.4: Error: connection lost while Sending; trying again (attempt 2 of 3)\n"
      "10.1.2.3: Success\n"
      "10.1.2.5: Failure: the device reported failure\n"
      "10.1.2.4: Success (2 attempts)\n";
  ASSERT_EQ(text.substr(0, lines.size()), lines) << text;
  // The time, and the speed once a second has passed, depend on the machine.
  EXPECT_EQ(text.substr(lines.size()).rfind("3 of 4 done, 1 failed, 1 not started, 0:0", 0), 0u) << text;
  EXPECT_EQ(count(text, "\n"), 5u) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

TEST(ProgressBoard, OnATerminalEndingsGoUpInColourAboveTheOverallLine) {
  Captured out;
  {
    cli::ProgressBoard board(out.file(), {true, true}, four_devices());
    run_four(board);
  }
  const std::string text = out.text();
  EXPECT_NE(text.find("\x1b[2K10.1.2.4  \x1b[33mError: connection lost while Sending\x1b[0m; trying again (attempt 2 of 3)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\x1b[2K10.1.2.3  \x1b[32mSuccess\x1b[0m\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\x1b[2K10.1.2.5  \x1b[31mFailure: the device reported failure\x1b[0m\n"), std::string::npos)
      << text;
  // The last thing drawn: the overall line, and the cursor under it.
  const std::size_t last = text.rfind("3 of 4 done, 1 failed, 1 not started, 0:0");
  ASSERT_NE(last, std::string::npos) << text;
  EXPECT_GT(last, text.rfind("10.1.2.4  \x1b[32mSuccess")) << text;
  // Back at its start, wrapping on again, and down a line.
  const std::string end = "\r\x1b[?7h\n";
  EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
  EXPECT_EQ(text.find("10.1.2.6"), std::string::npos) << "never started: no line of its own\n" << text;
}

TEST(ProgressBoard, AFloodOfReportsIsRedrawnAtMostTwentyTimesASecond) {
  Captured out;
  const auto start = std::chrono::steady_clock::now();
  {
    cli::ProgressBoard board(out.file(), {true, false}, four_devices());
    board.start(1);
    board.connecting(0, 1);
    for (int i = 0; i < 300000; ++i) board.progress(0, Phase::sending, i % 100);
    board.progress(0, Phase::burning, 99);
    board.finish();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string text = out.text();
  // The row is written once per redraw at most, and once more at the end.
  const std::size_t redraws = count(text, "10.1.2.3  Sending");
  EXPECT_LE(redraws, static_cast<std::size_t>(seconds * cli::ProgressBoard::REDRAWS_PER_SECOND) + 2) << seconds;
  // Ending on the last state, the cursor under the overall line.
  const std::size_t last = text.rfind("10.1.2.3  Burning     [===================>]  99%");
  ASSERT_NE(last, std::string::npos) << text;
  EXPECT_EQ(text.find("10.1.2.3  Sending", last), std::string::npos) << text;
  const std::string end = "\r\x1b[?7h\n";
  EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
}

}  // namespace
