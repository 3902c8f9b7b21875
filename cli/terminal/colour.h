#pragma once
// Outcomes in colour, for a person at a terminal only: escape sequences in a log
// or a pipe are noise, and some people cannot or do not want to see colour.

#include <string>
#include <string_view>

namespace cli {

// Colour only on a terminal, when NO_COLOR is unset or empty (no-color.org),
// and when TERM names a terminal that is not "dumb". The arguments are
// isatty() of the stream and getenv("NO_COLOR") and getenv("TERM").
inline bool colour_wanted(bool terminal, const char* no_color, const char* term) {
  if (!terminal) return false;
  if (no_color && *no_color) return false;
  return term && *term && std::string_view(term) != "dumb";
}

// What an outcome means to the reader.
enum class Tone { plain, good, bad, caution };

inline std::string coloured(std::string_view text, Tone tone, bool on) {
  const char* start = nullptr;
  switch (tone) {
    case Tone::good: start = "\x1b[32m"; break;     // green
    case Tone::bad: start = "\x1b[31m"; break;      // red
    case Tone::caution: start = "\x1b[33m"; break;  // yellow
    case Tone::plain: break;
  }
  if (!on || !start || text.empty()) return std::string(text);
  return start + std::string(text) + "\x1b[0m";
}

}  // namespace cli
