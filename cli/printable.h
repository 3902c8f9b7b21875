#pragma once
// Texts from the network shown on a terminal: control bytes would break the
// table or drive the terminal, so they are shown as '?'.

#include <string>

namespace cli {

inline std::string printable(std::string text) {
  for (char& c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  return text;
}

}  // namespace cli
