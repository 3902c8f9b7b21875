#pragma once
// Texts from the network shown on a terminal. A device names itself with
// whatever bytes it likes; shown as they came, control characters would drive
// the terminal (move the cursor, recolour, retitle the window), bidi overrides
// would reorder what is shown around them, and bytes that are not UTF-8 would
// turn into glyphs of a width nobody can predict. So all of those become '?',
// and a column is as wide as its characters, not its bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// Wide enough for any id a person gives a device; longer texts are cut.
inline constexpr std::size_t COLUMN_WIDTH = 40;

// bytes as a terminal may show them: valid UTF-8 kept, except that C0
// controls, DEL, C1 controls (U+0080..U+009F), bidi overrides and isolates
// (U+202A..U+202E, U+2066..U+2069) and marks (U+200E, U+200F, U+061C), and the
// line and paragraph separators become '?', as does every byte that is not
// part of a valid UTF-8 sequence (a raw 0x9B, an overlong form, a surrogate).
// A text wider than max_width columns is cut to max_width - 1 and ends in
// "\u2026". 0: no limit.
std::string printable(std::string_view bytes, std::size_t max_width = COLUMN_WIDTH);

// A message of several lines that may quote outside text (an argument, a
// path): each line made printable, the line breaks kept.
std::string printable_lines(std::string_view text);

// The columns a printable() text takes: one per character, two for the East
// Asian wide ones and the emoji, none for combining marks. A fixed table, the
// same in every locale; a terminal may differ for rare characters.
std::size_t display_width(std::string_view text);

// text followed by spaces up to width columns.
std::string padded(std::string_view text, std::size_t width);

}  // namespace cli
