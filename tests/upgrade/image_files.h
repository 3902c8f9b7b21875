#pragma once
// Image files for tests, written to a temporary folder that goes away with it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/image_file.h"

inline void put_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// body followed by a trailer whose image_len is given and whose image_crc matches.
inline std::vector<std::uint8_t> make_image(const std::vector<std::uint8_t>& body, std::uint32_t image_len) {
  return test_support::image_bytes(body, image_len);
}

inline std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> bytes(n);
  std::uint32_t x = 0x9E3779B9u * (seed + 1u);
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/ketra-test-XXXXXX";
    path_ = ::mkdtemp(name) ? name : "/tmp";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = path_ + "/" + name;
    test_support::write_file(path, bytes);
    return path;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
