// The bytes that redraw the bottom of a terminal: the first drawing, a line
// that changed alone rewritten, lines that go up for good, and after a
// resize the live lines drawn again where they stand, or the screen painted
// again from its top when they cannot be trusted to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/terminal/live_area.h"

namespace {

// The live lines go between these: the terminal's automatic wrapping off, and on again.
const std::string NO_WRAP = "\x1b[?7l", WRAP = "\x1b[?7h";

TEST(LiveArea, OnlyWhatChangedIsRewrittenAndTheCursorComesBackToTheLastLine) {
  cli::LiveArea area;
  // The first drawing: each row cleared and written, everything below the
  // last erased, and the cursor at the start of the last line; no line
  // wrapped meanwhile, should the terminal have shrunk.
  EXPECT_EQ(area.draw({}, {"a 1%", "b 1%", "overall"}, 80, 24),
            NO_WRAP + "\x1b[2Ka 1%\n\x1b[2Kb 1%\n\x1b[2Koverall\x1b[J\r" + WRAP);
  EXPECT_EQ(area.draw({}, {"a 1%", "b 1%", "overall"}, 80, 24), "") << "nothing changed, nothing written";
  // Up two to the first line, rewritten, down two again.
  EXPECT_EQ(area.draw({}, {"a 2%", "b 1%", "overall"}, 80, 24), NO_WRAP + "\x1b[2A\r\x1b[2Ka 2%\x1b[2B\r" + WRAP);
  EXPECT_EQ(area.draw({}, {"a 2%", "b 2%", "overall 2"}, 80, 24),
            NO_WRAP + "\x1b[1A\r\x1b[2Kb 2%\x1b[1B\r\x1b[2Koverall 2\r" + WRAP);
  EXPECT_EQ(area.draw({}, {"a 2%", "b 2%", "overall 3"}, 80, 24), NO_WRAP + "\r\x1b[2Koverall 3\r" + WRAP);
}

// Written over what was there from the top of the live lines down, each row
// cleared first (which also makes tmux forget that a row went on into the
// next). Never "erase below" from the top left corner, where tmux would keep
// the whole screen in its history.
TEST(LiveArea, LinesThatGoUpOrAChangeOfShapeRedrawFromTheTopOfTheLiveLines) {
  const std::string red_80 = "\x1b[31m" + std::string(80, 'r') + "\x1b[0m";
  const std::string red_100 = "\x1b[31m" + std::string(100, 'r') + "\x1b[0m";
  const struct {
    const char* what;
    std::vector<std::string> above;
    std::vector<std::string> lines;
    std::string bytes;
  } cases[] = {
      {"a device ended", {"c  Success"}, {"a 1%", "overall"},
       "\r\x1b[2A\x1b[2Kc  Success\n" + NO_WRAP + "\x1b[2Ka 1%\n\x1b[2Koverall\x1b[J\r" + WRAP},
      // As wide as the terminal: the cursor waits in the last column, where
      // an erase would take the last character.
      {"a line that fills its row", {red_80}, {"overall"}, "\r\x1b[2A\x1b[2K" + red_80 + "\n" + NO_WRAP + "\x1b[2Koverall\x1b[J\r" + WRAP},
      // Over two rows: only the first was cleared, the rest of the second is.
      {"a line wider than the terminal", {red_100}, {"overall"},
       "\r\x1b[2A\x1b[2K" + red_100 + "\x1b[K\n" + NO_WRAP + "\x1b[2Koverall\x1b[J\r" + WRAP},
      {"one row fewer", {}, {"a 1%", "overall"}, "\r\x1b[2A" + NO_WRAP + "\x1b[2Ka 1%\n\x1b[2Koverall\x1b[J\r" + WRAP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cli::LiveArea area;
    ASSERT_FALSE(area.draw({}, {"x", "y", "overall"}, 80, 24).empty());
    EXPECT_EQ(area.draw(c.above, c.lines, 80, 24), c.bytes);
  }
}

// After a resize the live lines stay where they are when every one but the
// last fits the new width (whether the terminal rewraps or cuts, each is one
// row, and the cursor at the start of the last): drawn again there, the lines
// that went up are not written twice. Else the screen is painted from the
// top left: the latest lines that went up, as many as fit above the live
// lines, and the live lines.
TEST(LiveArea, AfterAResizeTheLiveLinesAreDrawnAgainWhereTheyStandOrTheScreenFromTheTop) {
  const std::string row(25, 'a');       // a device in flight, one row down to 26 columns
  const std::string long_line(30, 'w');  // two rows at 20 columns
  const std::string again = "\r\x1b[1A" + NO_WRAP + "\x1b[2Kb\n\x1b[2Koverall\x1b[J\r" + WRAP;
  const struct {
    const char* what;
    std::size_t width, height;
    std::string bytes;
  } cases[] = {
      {"narrower, the row still fits", 60, 24, again},
      {"narrower, down to the row", 26, 24, again},
      {"wider", 132, 24, again},
      {"taller", 80, 50, again},
      {"lower, the live lines fit", 80, 2, again},
      {"narrower than the row", 20, 24,
       "\x1b[H\x1b[2Kl1\n\x1b[2Kl2\n\x1b[2K" + long_line + "\x1b[K\n\x1b[2Kl4\n" + NO_WRAP +
           "\x1b[2Kb\n\x1b[2Koverall\x1b[J\r" + WRAP},
      // The long line would take two rows: only the last fits.
      {"narrow and low", 20, 4, "\x1b[H\x1b[2Kl4\n" + NO_WRAP + "\x1b[2Kb\n\x1b[2Koverall\x1b[J\r" + WRAP},
      {"lower than the live lines", 80, 1, "\x1b[H" + NO_WRAP + "\x1b[2Kb\n\x1b[2Koverall\x1b[J\r" + WRAP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cli::LiveArea area;
    ASSERT_FALSE(area.draw({"l1", "l2"}, {row, "overall"}, 80, 24).empty());
    ASSERT_FALSE(area.draw({long_line, "l4"}, {row, "overall"}, 80, 24).empty());
    EXPECT_EQ(area.draw({}, {"b", "overall"}, c.width, c.height), c.bytes);
  }
}

TEST(LiveArea, ClosingLeavesTheLinesAndMovesBelowThem) {
  cli::LiveArea area;
  EXPECT_EQ(area.close(), "") << "nothing was drawn";
  area.draw({}, {"overall"}, 80, 24);
  EXPECT_EQ(area.close(), "\n");
  // What comes next starts afresh under it.
  EXPECT_EQ(area.draw({}, {"again"}, 80, 24), NO_WRAP + "\x1b[2Kagain\x1b[J\r" + WRAP);
}

}  // namespace
