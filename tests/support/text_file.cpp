/*
 * Moves whole files through binary streams, reporting failure only through the return value.
 */
#include "tests/support/text_file.h"

#include <fstream>
#include <sstream>

namespace test_support {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a late write error still shows in the result.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace test_support
