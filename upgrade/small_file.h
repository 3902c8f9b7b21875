#pragma once
// Reads a file that is known to be small (a key, a signature) without trusting
// it to be: a folder, a pipe or a device is refused before a byte is read, and
// so is anything larger than the caller's bound, however large it claims or
// turns out to be.

#include <cstddef>
#include <string>
#include <variant>

struct SmallFileProblem {
  enum class Reason {
    missing,      // no such file (ENOENT, or a folder on the way that is not one)
    not_regular,  // a folder, a pipe, a device
    too_large,    // over the bound
    cannot_read,  // open or read failed: error_number says why
  };
  Reason reason = Reason::missing;
  int error_number = 0;
};

using SmallFileRead = std::variant<std::string, SmallFileProblem>;

SmallFileRead read_small_file(const std::string& path, std::size_t max_bytes);
