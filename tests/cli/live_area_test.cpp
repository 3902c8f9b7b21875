// The bytes that redraw the bottom of a terminal: the first drawing, a line
// that changed alone rewritten, lines that go up for good, and the way back
// to the top after the terminal became narrower and rewrapped what was drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/live_area.h"

namespace {

TEST(LiveArea, OnlyWhatChangedIsRewrittenAndTheCursorComesBackToTheLastLine) {
  cli::LiveArea area;
  // The first drawing: the cursor ends at the start of the last line.
  EXPECT_EQ(area.draw({}, {"a 1%", "b 1%", "overall"}, 80), "a 1%\x1b[K\nb 1%\x1b[K\noverall\x1b[J\r");
  EXPECT_EQ(area.draw({}, {"a 1%", "b 1%", "overall"}, 80), "") << "nothing changed, nothing written";
  // Up two to the first line, rewritten, down two again.
  EXPECT_EQ(area.draw({}, {"a 2%", "b 1%", "overall"}, 80), "\x1b[2A\r\x1b[2Ka 2%\x1b[2B\r");
  EXPECT_EQ(area.draw({}, {"a 2%", "b 2%", "overall 2"}, 80),
            "\x1b[1A\r\x1b[2Kb 2%\x1b[1B\r\x1b[2Koverall 2\r");
  EXPECT_EQ(area.draw({}, {"a 2%", "b 2%", "overall 3"}, 80), "\r\x1b[2Koverall 3\r");
}

// Each line is written over what was there and the rest of its row erased;
// below the last line, everything. Never "erase below" from the top left
// corner, where tmux would keep the whole screen in its history.
TEST(LiveArea, LinesThatGoUpOrAChangeOfShapeRedrawFromTheTop) {
  const std::string red_80 = "\x1b[31m" + std::string(80, 'r') + "\x1b[0m";
  const struct {
    const char* what;
    std::vector<std::string> above;
    std::vector<std::string> lines;
    std::size_t width;
    std::string bytes;
  } cases[] = {
      {"a device ended", {"c  Success"}, {"a 1%", "overall"}, 80,
       "\r\x1b[2Ac  Success\x1b[K\na 1%\x1b[K\noverall\x1b[J\r"},
      // As wide as the terminal: the cursor waits in the last column, where
      // an erase would take the last character.
      {"a line that fills its row", {red_80}, {"overall"}, 80, "\r\x1b[2A" + red_80 + "\noverall\x1b[J\r"},
      {"one row fewer", {}, {"a 1%", "overall"}, 80, "\r\x1b[2Aa 1%\x1b[K\noverall\x1b[J\r"},
      // 30 columns: the 25-column lines were rewrapped to one row each still.
      {"narrower", {}, {"a", "b", "overall"}, 30, "\r\x1b[2Aa\x1b[K\nb\x1b[K\noverall\x1b[J\r"},
      // 10 columns: each of the two lines above the last now takes three rows.
      {"much narrower", {}, {"a", "b", "overall"}, 10, "\r\x1b[6Aa\x1b[K\nb\x1b[K\noverall\x1b[J\r"},
      {"wider", {}, {"a", "b", "overall"}, 132, "\r\x1b[2Aa\x1b[K\nb\x1b[K\noverall\x1b[J\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cli::LiveArea area;
    const std::string wide(25, 'x');
    ASSERT_FALSE(area.draw({}, {wide, wide, "overall"}, 80).empty());
    EXPECT_EQ(area.draw(c.above, c.lines, c.width), c.bytes);
  }
}

TEST(LiveArea, ClosingLeavesTheLinesAndMovesBelowThem) {
  cli::LiveArea area;
  EXPECT_EQ(area.close(), "") << "nothing was drawn";
  area.draw({}, {"overall"}, 80);
  EXPECT_EQ(area.close(), "\n");
  // What comes next starts afresh under it.
  EXPECT_EQ(area.draw({}, {"again"}, 80), "again\x1b[J\r");
}

}  // namespace
