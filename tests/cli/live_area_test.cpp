// The bytes that redraw the bottom of a terminal: the first drawing, a line
// that changed alone rewritten, lines that go up for good, and after a
// resize the screen painted again from its top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/live_area.h"

namespace {

TEST(LiveArea, OnlyWhatChangedIsRewrittenAndTheCursorComesBackToTheLastLine) {
  cli::LiveArea area;
  // The first drawing: each line's rest of row erased, everything below the
  // last, and the cursor at the start of the last line.
  EXPECT_EQ(area.draw({}, {"a 1%", "b 1%", "overall"}, 80, 24), "a 1%\x1b[K\nb 1%\x1b[K\noverall\x1b[J\r");
  EXPECT_EQ(area.draw({}, {"a 1%", "b 1%", "overall"}, 80, 24), "") << "nothing changed, nothing written";
  // Up two to the first line, rewritten, down two again.
  EXPECT_EQ(area.draw({}, {"a 2%", "b 1%", "overall"}, 80, 24), "\x1b[2A\r\x1b[2Ka 2%\x1b[2B\r");
  EXPECT_EQ(area.draw({}, {"a 2%", "b 2%", "overall 2"}, 80, 24),
            "\x1b[1A\r\x1b[2Kb 2%\x1b[1B\r\x1b[2Koverall 2\r");
  EXPECT_EQ(area.draw({}, {"a 2%", "b 2%", "overall 3"}, 80, 24), "\r\x1b[2Koverall 3\r");
}

// Written over what was there from the top of the live lines down. Never
// "erase below" from the top left corner, where tmux would keep the whole
// screen in its history.
TEST(LiveArea, LinesThatGoUpOrAChangeOfShapeRedrawFromTheTopOfTheLiveLines) {
  const std::string red_80 = "\x1b[31m" + std::string(80, 'r') + "\x1b[0m";
  const struct {
    const char* what;
    std::vector<std::string> above;
    std::vector<std::string> lines;
    std::string bytes;
  } cases[] = {
      {"a device ended", {"c  Success"}, {"a 1%", "overall"},
       "\r\x1b[2Ac  Success\x1b[K\na 1%\x1b[K\noverall\x1b[J\r"},
      // As wide as the terminal: the cursor waits in the last column, where
      // an erase would take the last character.
      {"a line that fills its row", {red_80}, {"overall"}, "\r\x1b[2A" + red_80 + "\noverall\x1b[J\r"},
      {"one row fewer", {}, {"a 1%", "overall"}, "\r\x1b[2Aa 1%\x1b[K\noverall\x1b[J\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cli::LiveArea area;
    ASSERT_FALSE(area.draw({}, {"x", "y", "overall"}, 80, 24).empty());
    EXPECT_EQ(area.draw(c.above, c.lines, 80, 24), c.bytes);
  }
}

// A terminal that shrank may have rewrapped or scrolled the old drawing, or
// taken a drawing made for the old size after the new one: nothing of it can
// be trusted, so the screen is painted from the top left: the latest lines
// that went up, as many as fit above the live lines, and the live lines. One
// that grew keeps the live lines where they were.
TEST(LiveArea, AfterAResizeTheScreenIsPaintedFromTheTopOrTheLiveLinesAgain) {
  const std::string long_line(30, 'w');  // two rows at 20 columns
  const struct {
    const char* what;
    std::size_t width, height;
    std::string bytes;
  } cases[] = {
      {"narrower", 60, 24, "\x1b[Hl1\x1b[K\nl2\x1b[K\n" + long_line + "\x1b[K\nl4\x1b[K\na\x1b[K\noverall\x1b[J\r"},
      {"wider", 132, 24, "\r\x1b[1Aa\x1b[K\noverall\x1b[J\r"},
      {"taller", 80, 50, "\r\x1b[1Aa\x1b[K\noverall\x1b[J\r"},
      {"wider but lower", 132, 4, "\x1b[H" + long_line + "\x1b[K\nl4\x1b[K\na\x1b[K\noverall\x1b[J\r"},
      {"lower", 80, 4, "\x1b[H" + long_line + "\x1b[K\nl4\x1b[K\na\x1b[K\noverall\x1b[J\r"},
      // The long line would take two rows: only the last fits.
      {"narrow and low", 20, 4, "\x1b[Hl4\x1b[K\na\x1b[K\noverall\x1b[J\r"},
      {"no room above", 80, 2, "\x1b[Ha\x1b[K\noverall\x1b[J\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cli::LiveArea area;
    ASSERT_FALSE(area.draw({"l1", "l2"}, {"a", "overall"}, 80, 24).empty());
    ASSERT_FALSE(area.draw({long_line, "l4"}, {"a", "overall"}, 80, 24).empty());
    EXPECT_EQ(area.draw({}, {"a", "overall"}, c.width, c.height), c.bytes);
  }
}

TEST(LiveArea, ClosingLeavesTheLinesAndMovesBelowThem) {
  cli::LiveArea area;
  EXPECT_EQ(area.close(), "") << "nothing was drawn";
  area.draw({}, {"overall"}, 80, 24);
  EXPECT_EQ(area.close(), "\n");
  // What comes next starts afresh under it.
  EXPECT_EQ(area.draw({}, {"again"}, 80, 24), "again\x1b[J\r");
}

}  // namespace
