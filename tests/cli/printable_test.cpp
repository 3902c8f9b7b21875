// What a terminal is shown of texts that came off the network, and when it
// gets colour at all.
#include <gtest/gtest.h>

#include "cli/terminal/colour.h"
#include "cli/terminal/terminal.h"
#include "cli/text/printable.h"

namespace {

TEST(Printable, ShowsWhatIsSafeAndReplacesTheRest) {
  const struct {
    const char* name;
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: unsplit, the 31 after \x9b would become part of it.
    std::string in;
    std::string out;
    // Terminal columns of out, not bytes: the wide character has three bytes and fills two
    // columns, e with its combining accent has three bytes and fills one.
    std::size_t width;
  } cases[] = {
      {"plain", "Lamp-1", "Lamp-1", 6},
      {"C0 and DEL", "a\x1b[2Jb\x07\x7f", "a?[2Jb??", 8},
      {"raw C1 byte (CSI)", "a\x9b" "31mb", "a?31mb", 6},
      {"C1 encoded, as &#x9b; decodes", "a\xc2\x9b" "31m", "a?31m", 5},
      {"every C1 encoded", "\xc2\x80\xc2\x9f", "??", 2},
      {"just above C1", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9", 2},
      {"bidi override", "abc\xe2\x80\xae" "def", "abc?def", 7},
      {"bidi isolate", "\xe2\x81\xa6x\xe2\x81\xa9", "?x?", 3},
      {"bidi mark", "\xe2\x80\x8fx", "?x", 2},
      {"line separator", "a\xe2\x80\xa8" "b", "a?b", 3},
      {"cut sequence", "ab\xe2\x82", "ab??", 4},
      {"overlong slash", "\xc0\xaf", "??", 2},
      {"surrogate", "\xed\xa0\x80", "???", 3},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "????", 4},
      {"wide", "\xe7\x81\xaf", "\xe7\x81\xaf", 2},          // 灯
      {"emoji", "\xf0\x9f\x92\xa1", "\xf0\x9f\x92\xa1", 2},  // 💡
      {"combining", "e\xcc\x81", "e\xcc\x81", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = cli::printable(c.in);
    EXPECT_EQ(shown, c.out);
    EXPECT_EQ(cli::display_width(shown), c.width);
  }
}

TEST(Printable, CutsAtAColumnLimitCountedInCharacters) {
  const std::string ellipsis = "\xe2\x80\xa6";
  const std::string wide = "\xe7\x81\xaf";  // two columns
  const struct {
    std::string in;
    // In columns, and the ellipsis takes one of them: 41 x at limit 40 keep 39, three wide
    // characters at limit 5 keep two (2 + 2 + 1). Zero means no limit.
    std::size_t limit;
    std::string out;
  } cases[] = {
      {std::string(40, 'x'), 40, std::string(40, 'x')},
      {std::string(41, 'x'), 40, std::string(39, 'x') + ellipsis},
      // Multi-byte characters count once (or twice when wide), never by bytes.
      {[] { std::string s; for (int i = 0; i < 10; ++i) s += "\xc3\xa9"; return s; }(), 10,
       [] { std::string s; for (int i = 0; i < 10; ++i) s += "\xc3\xa9"; return s; }()},
      {wide + wide + wide, 5, wide + wide + ellipsis},
      {wide + wide + wide, 6, wide + wide + wide},
      {"abcdef", 0, "abcdef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string shown = cli::printable(c.in, c.limit);
    EXPECT_EQ(shown, c.out);
    // With limit 0 the text comes back whole, six columns wide, so the bound cannot hold there.
    if (c.limit) {
      EXPECT_LE(cli::display_width(shown), c.limit);
    }
  }
  // A column of such texts lines up.
  EXPECT_EQ(cli::padded("\xc3\xa9t\xc3\xa9", 5), "\xc3\xa9t\xc3\xa9  ");
  EXPECT_EQ(cli::padded(wide, 3), wide + " ");
}

// Colour and lines redrawn in place: only on a terminal that can take them.
// NO_COLOR turns the colour off, not the redrawing.
TEST(Terminal, ColourAndRedrawingOnlyWhereWanted) {
  const struct {
    bool terminal;
    const char* no_color;
    // Null is an unset variable. Unset, empty and dumb each rule out colour and redrawing alike,
    // even on a terminal.
    const char* term;
    bool colour;
    bool redrawn;
  } cases[] = {
      {true, nullptr, "xterm-256color", true, true},
      {true, "", "xterm", true, true},  // NO_COLOR counts only when it holds something
      {true, "1", "xterm", false, true},
      {true, nullptr, "dumb", false, false},
      {true, nullptr, nullptr, false, false},
      {true, nullptr, "", false, false},
      {false, nullptr, "xterm", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.terminal << " NO_COLOR=" << (c.no_color ? c.no_color : "(unset)")
                                    << " TERM=" << (c.term ? c.term : "(unset)"));
    EXPECT_EQ(cli::colour_wanted(c.terminal, c.no_color, c.term), c.colour);
    // Takes no NO_COLOR argument, so that variable cannot stop the redrawing.
    EXPECT_EQ(cli::redraw_wanted(c.terminal, c.term), c.redrawn);
  }
  EXPECT_EQ(cli::coloured("Success", cli::Tone::good, true), "\x1b[32mSuccess\x1b[0m");
  EXPECT_EQ(cli::coloured("Success", cli::Tone::good, false), "Success");
  // The plain tone adds no escape sequences, not even a reset, with colour on.
  EXPECT_EQ(cli::coloured("Waiting", cli::Tone::plain, true), "Waiting");
}

}  // namespace
