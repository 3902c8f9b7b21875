// The board's words and layout as pure functions: the overall line, the rows
// of devices in flight, which of them fit on a terminal of a given size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/board/board_text.h"
#include "cli/text/printable.h"

namespace {

using cli::InFlight;
using cli::Overall;
using cli::Stage;

TEST(BoardText, ClockAndRateReadAsAPersonWouldSayThem) {
  const struct {
    double seconds;
    // Fractions of a second are dropped and negative times show as zero. Hours appear only when
    // there are some: 3723 is 3600 + 2 * 60 + 3, so 1:02:03.
    const char* shown;
  } clocks[] = {{0, "0:00"}, {-3, "0:00"}, {42.9, "0:42"}, {80, "1:20"}, {3599, "59:59"}, {3723, "1:02:03"}};
  for (const auto& c : clocks) EXPECT_EQ(cli::clock_text(c.seconds), c.shown) << c.seconds;
  // Units step by 1000, and the rounded figure picks the unit: 999.4 stays 999 B/s, but 999.6
  // would round to 1000 and so becomes 1.0 kB/s. Above B/s, a figure below ten keeps one decimal.
  // GB/s is the largest unit, hence 3000 GB/s.
  const struct {
    double bytes_per_s;
    const char* shown;
  } rates[] = {{0, "0 B/s"},       {512, "512 B/s"},     {999.4, "999 B/s"}, {999.6, "1.0 kB/s"},
               {850e3, "850 kB/s"}, {4.24e6, "4.2 MB/s"}, {48e6, "48 MB/s"},  {2.5e9, "2.5 GB/s"},
               {3e12, "3000 GB/s"}};
  for (const auto& r : rates) EXPECT_EQ(cli::rate_text(r.bytes_per_s), r.shown) << r.bytes_per_s;
}

// done includes the failed ones, so failed must not exceed it: the subtraction below is unsigned
// and would wrap. The total is fixed at 40.
Overall overall(std::size_t done, std::size_t failed, std::size_t in_progress, double elapsed) {
  Overall o;
  o.counts.total = 40;
  o.counts.settled = done;
  o.counts.failed = failed;
  o.counts.succeeded = done - failed;
  o.in_progress = in_progress;
  o.elapsed_s = elapsed;
  return o;
}

TEST(BoardText, TheOverallLineSaysOnlyWhatIsKnown) {
  // Neither a time left nor any bytes are set, so the line has no part for them, while "0 failed"
  // is still said.
  Overall start = overall(0, 0, 8, 0.4);
  Overall midway = overall(17, 2, 8, 42.5);
  midway.left_s = 79.2;  // shown rounded up
  midway.bytes = 2040000000ull;  // 48 MB/s over 42.5 s
  // The 12 done are 9 succeeded, 1 failed, 1 unknown and 1 not back. The line has to get 12 from
  // 40 settled less 28 not started. Its rate is 1000 bytes over 61 s, about 16 B/s.
  Overall rare = overall(12, 1, 0, 61);
  rare.counts.settled = 12 + 28;  // those never started are settled too, not done
  rare.counts.succeeded = 9;
  rare.counts.unknown = 1;
  rare.counts.not_back = 1;
  rare.counts.not_started = 28;
  rare.bytes = 1000;
  Overall soon = overall(39, 0, 1, 30);
  soon.left_s = 0.01;  // never "0:00 left" while something is
  // in_progress counts the devices coming back as well: of these 6, 4 are coming back, so the line
  // says 2 in progress.
  Overall back = overall(2, 0, 6, 10);
  back.coming_back = 4;  // they hold no place of --jobs
  // With nothing in flight the "in progress" part goes away. The ull keeps the product,
  // 2976000000, from overflowing a 32-bit int.
  Overall end = overall(40, 1, 0, 62);
  end.bytes = 62ull * 48000000;
  const struct {
    const Overall& o;
    const char* line;
  } cases[] = {
      {start, "0 of 40 done, 0 failed, 8 in progress, 0:00 elapsed"},
      {midway, "17 of 40 done, 2 failed, 8 in progress, 0:42 elapsed, about 1:20 left, 48 MB/s"},
      {rare, "12 of 40 done, 1 failed, 1 unknown, 1 did not come back, 28 not started, 1:01 elapsed, 16 B/s"},
      {soon, "39 of 40 done, 0 failed, 1 in progress, 0:30 elapsed, about 0:01 left"},
      {end, "40 of 40 done, 1 failed, 1:02 elapsed, 48 MB/s"},
      {back, "2 of 40 done, 0 failed, 2 in progress, 4 coming back, 0:10 elapsed"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::overall_text(c.o), c.line);
}

// Parts are dropped whole from the end until the line fits. Up to "8 in progress" it is exactly 38
// columns, so width 38 keeps that part and 37 loses it. At width 10 even the first part is too
// long, so it is cut to 9 columns and an ellipsis.
TEST(BoardText, ANarrowOverallLineKeepsWholePartsFromTheStart) {
  Overall midway = overall(17, 2, 8, 42.5);
  midway.left_s = 79.2;
  const struct {
    std::size_t width;
    const char* line;
  } cases[] = {
      {200, "17 of 40 done, 2 failed, 8 in progress, 0:42 elapsed, about 1:20 left"},
      {60, "17 of 40 done, 2 failed, 8 in progress, 0:42 elapsed"},
      {38, "17 of 40 done, 2 failed, 8 in progress"},
      {37, "17 of 40 done, 2 failed"},
      {10, "17 of 40 \u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::overall_text(midway, c.width), c.line) << c.width;
}

InFlight row(std::size_t device, Stage stage, int percent = 0, int attempt = 1) {
  InFlight r;
  r.device = device;
  r.stage = stage;
  r.percent = percent;
  r.attempt = attempt;
  return r;
}

// The bar is 20 columns wide, its head included: 47% gives 9 full columns (9.4 rounded down), the
// head and 10 blanks. At 100% all 20 are full and there is no head. The largest int is among the
// cases because multiplying it by the bar's width would overflow unless it is clamped first.
TEST(BoardText, ARowSaysTheStageWithABarWhereThereIsAPosition) {
  const struct {
    InFlight r;
    const char* text;
  } cases[] = {
      {row(0, Stage::connecting), "10.1.0.7    Connecting"},
      {row(0, Stage::connecting, 0, 2), "10.1.0.7    Connecting  attempt 2 of 3"},
      {row(0, Stage::sending, 0), "10.1.0.7    Sending     [>                   ]   0%"},
      {row(0, Stage::sending, 47), "10.1.0.7    Sending     [=========>          ]  47%"},
      {row(0, Stage::burning, 99), "10.1.0.7    Burning     [===================>]  99%"},
      {row(0, Stage::burning, 100), "10.1.0.7    Burning     [====================] 100%"},
      // A device may report anything: shown within 0..100.
      {row(0, Stage::burning, 1000), "10.1.0.7    Burning     [====================] 100%"},
      {row(0, Stage::burning, 2147483647), "10.1.0.7    Burning     [====================] 100%"},
      {row(0, Stage::sending, -5), "10.1.0.7    Sending     [>                   ]   0%"},
      {row(0, Stage::waiting_to_retry, 0, 3), "10.1.0.7    Waiting     to try again, attempt 3 of 3"},
      {row(0, Stage::rebooting), "10.1.0.7    Rebooting   waiting for it to answer again"},
  };
  // The 8-character name is padded to 10 columns, with two more before the stage; the last
  // argument is the 3 in "attempt 2 of 3".
  for (const auto& c : cases) EXPECT_EQ(cli::row_text("10.1.0.7", 10, c.r, 3), c.text);
}

// A site of many devices: names 10.1.0.1 ..., the first `flying` in flight.
struct Site {
  std::vector<std::string> names;
  cli::LiveFrame frame;
  Site(std::size_t devices, std::size_t flying, std::size_t jobs) {
    // Moves to the next third octet after 250 devices, so the last one stays within 1 to 250:
    // device 250 is 10.1.1.1. Up to 1000 devices, no name is longer than the 10 columns of
    // name_width.
    for (std::size_t i = 0; i < devices; ++i) names.push_back("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
    frame.names = names;
    frame.name_width = 10;
    frame.most_rows = jobs;
    frame.in_progress = flying;
    // At most jobs rows are given, though in_progress counts every device in flight. The
    // difference has to turn up in the "... and N more" line.
    for (std::size_t i = 0; i < std::min(flying, jobs); ++i) frame.rows.push_back(row(i, Stage::sending, 50));
    frame.overall = overall(0, 0, flying, 3);
  }
};

TEST(BoardText, TheLiveLinesOnATerminalOfThirtyRows) {
  Site site(40, 3, 8);
  // Replaces the rows at 50% that the constructor made, to have a different stage or position in
  // each line.
  site.frame.rows = {row(0, Stage::burning, 90), row(1, Stage::sending, 5), row(2, Stage::connecting)};
  site.frame.overall = overall(17, 1, 3, 42);
  site.frame.overall.left_s = 80;
  const std::vector<std::string> expected = {
      "10.1.0.1    Burning     [==================> ]  90%",
      "10.1.0.2    Sending     [=>                  ]   5%",
      "10.1.0.3    Connecting",
      "17 of 40 done, 1 failed, 3 in progress, 0:42 elapsed, about 1:20 left",
  };
  EXPECT_EQ(cli::live_lines(site.frame, 120, 30), expected);
}

// The live lines may take half the terminal's height, rounded down, but at least one line. Height
// 17 allows 8: the overall line and the count leave room for 6 of the 8 devices, so 2 more are
// counted. Height 30 allows 15, so 13 of 32 devices are shown and 19 counted. At height 3 only one
// line is allowed, and the count gives way to the overall line.
TEST(BoardText, RowsThatDoNotFitAreCountedAndTheOverallLineIsAlwaysLast) {
  const struct {
    std::size_t flying, jobs, width, height;
    std::size_t rows;  // device rows shown
    std::size_t more;  // in the "... and N more" line; 0: no such line
  } cases[] = {
      {8, 8, 120, 30, 8, 0},        // all fit
      {0, 8, 120, 30, 0, 0},        // nothing in flight: the overall line alone
      {8, 8, 120, 18, 8, 0},        // 8 rows and the overall line in half of 18 rows
      {8, 8, 120, 17, 6, 2},        // one row short: the last two make way for the count
      {32, 32, 120, 30, 13, 19},    // more jobs than fit
      {1000, 32, 120, 30, 13, 987}, // a big site: never more rows than fit
      {12, 8, 120, 30, 8, 4},       // 8 upgrading, 4 more waiting to come back
      {8, 8, 120, 5, 0, 8},         // room for the count alone
      {8, 8, 120, 3, 0, 0},         // for the overall line alone
      {8, 8, 120, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flying << " in flight, " << c.jobs << " jobs, " << c.width << "x"
                                    << c.height);
    Site site(std::max<std::size_t>(c.flying, 1), c.flying, c.jobs);
    const std::vector<std::string> lines = cli::live_lines(site.frame, c.width, c.height);
    // ASSERT rather than EXPECT, as the checks below index into lines and would run past its end
    // if it were shorter.
    ASSERT_EQ(lines.size(), c.rows + (c.more ? 1 : 0) + 1);
    EXPECT_LE(lines.size(), std::max<std::size_t>(c.height / 2, 1));
    for (std::size_t i = 0; i < c.rows; ++i) EXPECT_EQ(lines[i].rfind(site.names[i] + " ", 0), 0u) << lines[i];
    if (c.more) {
      EXPECT_EQ(lines[c.rows], "... and " + std::to_string(c.more) + " more in progress");
    }
    EXPECT_EQ(lines.back().rfind("0 of ", 0), 0u) << lines.back();
  }
}

// A line that fills the last column can make a terminal wrap, and the block would then take more
// rows than it has lines.
TEST(BoardText, NoLiveLineIsAsWideAsTheTerminal) {
  Site site(40, 8, 8);
  site.frame.overall = overall(17, 2, 8, 42);
  site.frame.overall.left_s = 80;
  site.frame.overall.bytes = 1 << 30;
  for (const std::size_t width : {120u, 80u, 57u, 40u, 12u, 2u, 1u}) {
    SCOPED_TRACE(width);
    const std::vector<std::string> lines = cli::live_lines(site.frame, width, 30);
    // 8 rows and the overall line fit in half of 30 rows; a narrow terminal shortens lines but
    // does not drop them.
    ASSERT_EQ(lines.size(), 9u);
    // Measured in columns, not bytes: an ellipsis is three bytes in UTF-8 but one column. At width
    // 1 the bound is 2, so a line may still hold one column.
    for (const std::string& line : lines) EXPECT_LT(cli::display_width(line), std::max<std::size_t>(width, 2)) << line;
  }
}

}  // namespace
