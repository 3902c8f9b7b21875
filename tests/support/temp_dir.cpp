/*
 * Makes a uniquely named folder under /tmp, writes files into it and deletes the whole tree at the
 * end.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>

#include "tests/support/image_file.h"

namespace test_support {

TempDir::TempDir(const std::string& prefix) {
  std::string name = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place; on failure dir_ stays empty.
  if (::mkdtemp(name.data())) dir_ = name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string TempDir::file(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  const std::string at = path(name);
  write_file(at, bytes);
  return at;
}

}  // namespace test_support
