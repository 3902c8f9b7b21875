#pragma once
// What ketra asks of the stream it shows progress on: whether a person watches
// it on a terminal that can redraw, and how big that terminal is now.

#include <cstddef>
#include <cstdio>
#include <optional>

namespace cli {

bool is_terminal(std::FILE* out);

// Lines may be redrawn in place: a terminal whose TERM names one that moves
// its cursor (not unset, not "dumb"). The arguments are isatty() of the
// stream and getenv("TERM").
bool redraw_wanted(bool terminal, const char* term);

struct TerminalSize {
  std::size_t columns = 0;
  std::size_t rows = 0;
};
// The terminal's size now, or nothing when out is no terminal or it does not
// say (a size of 0).
std::optional<TerminalSize> terminal_size(std::FILE* out);

}  // namespace cli
