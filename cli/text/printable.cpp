#include "cli/text/printable.h"

#include <cstdint>

namespace cli {
namespace {

struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;  // 0: the byte at the start is not valid UTF-8
};

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// One code point at the start of text, strictly as RFC 3629 has it: no
// overlong forms, no surrogates, nothing above U+10FFFF.
Decoded decode(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  char32_t code = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, code = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, code = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(byte(i))) return {};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  return {code, length};
}

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Characters that change how a terminal behaves or orders what follows.
bool unsafe(char32_t c) {
  return c < 0x20 || c == 0x7F || in(c, 0x80, 0x9F) ||  // C0, DEL, C1
         in(c, 0x202A, 0x202E) || in(c, 0x2066, 0x2069) ||  // bidi overrides and isolates
         c == 0x200E || c == 0x200F || c == 0x061C ||       // bidi marks
         c == 0x2028 || c == 0x2029;                        // line and paragraph separators
}

int columns(char32_t c) {
  // Combining marks and invisible joiners sit on the character before them.
  if (in(c, 0x0300, 0x036F) || in(c, 0x1AB0, 0x1AFF) || in(c, 0x1DC0, 0x1DFF) || in(c, 0x20D0, 0x20FF) ||
      in(c, 0xFE20, 0xFE2F) || in(c, 0xFE00, 0xFE0F) || in(c, 0x200B, 0x200D) || in(c, 0x2060, 0x2064) ||
      c == 0xFEFF) {
    return 0;
  }
  // East Asian wide and full-width forms, and the emoji blocks.
  if (in(c, 0x1100, 0x115F) || in(c, 0x231A, 0x231B) || in(c, 0x2329, 0x232A) || in(c, 0x2E80, 0x303E) ||
      in(c, 0x3041, 0x33FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xA000, 0xA4CF) ||
      in(c, 0xAC00, 0xD7A3) || in(c, 0xF900, 0xFAFF) || in(c, 0xFE30, 0xFE4F) || in(c, 0xFF00, 0xFF60) ||
      in(c, 0xFFE0, 0xFFE6) || in(c, 0x1F300, 0x1F64F) || in(c, 0x1F900, 0x1F9FF) || in(c, 0x20000, 0x3FFFD)) {
    return 2;
  }
  return 1;
}

constexpr std::string_view ELLIPSIS = "\u2026";

}  // namespace

std::string printable(std::string_view bytes, std::size_t max_width) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t width = 0;
  // Where the text would be cut if it turns out too wide: the last point at
  // which it, plus the ellipsis, still fits.
  std::size_t cut_at = 0;
  bool cut_set = false;
  while (!bytes.empty()) {
    const Decoded d = decode(bytes);
    std::string_view piece = "?";
    int wide = 1;
    if (d.length != 0 && !unsafe(d.code)) {
      piece = bytes.substr(0, d.length);
      wide = columns(d.code);
    }
    bytes.remove_prefix(d.length != 0 ? d.length : 1);
    if (max_width != 0 && width + wide > max_width - 1 && !cut_set) {
      cut_at = out.size();
      cut_set = true;
    }
    width += static_cast<std::size_t>(wide);
    if (max_width != 0 && width > max_width) {
      out.resize(cut_at);
      out += ELLIPSIS;
      return out;
    }
    out += piece;
  }
  return out;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  while (!text.empty()) {
    const Decoded d = decode(text);
    width += d.length != 0 ? static_cast<std::size_t>(columns(d.code)) : 1;
    text.remove_prefix(d.length != 0 ? d.length : 1);
  }
  return width;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t has = display_width(text);
  if (has < width) out.append(width - has, ' ');
  return out;
}

std::string printable_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out += printable(text.substr(0, end), 0);
    if (end == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace cli
