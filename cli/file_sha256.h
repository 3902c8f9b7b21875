#pragma once
// The SHA-256 of a whole file, read in pieces (libsodium), for matching an
// image against the history, which knows images by that digest.

#include <optional>
#include <string>

namespace cli {

struct FileDigest {
  std::optional<std::string> sha256;  // 64 lower-case hex digits
  int error = 0;                      // errno when the file could not be read (EISDIR for a folder)
};

FileDigest file_sha256(const std::string& path);

}  // namespace cli
