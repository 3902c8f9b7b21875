/*
 * Asks about the descriptor behind a stdio stream: whether it is a terminal, and its window size,
 * fetched anew on each call.
 */
#include "cli/terminal/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string_view>

namespace cli {

bool is_terminal(std::FILE* out) { return ::isatty(::fileno(out)) == 1; }

bool redraw_wanted(bool terminal, const char* term) {
  // The null test comes before *term, as getenv() gives null for an unset variable.
  return terminal && term && *term && std::string_view(term) != "dumb";
}

std::optional<TerminalSize> terminal_size(std::FILE* out) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

}  // namespace cli
