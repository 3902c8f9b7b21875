#pragma once
// The image check of `ketra check` and `ketra upgrade`: the dialog's own load
// and CRC-32 test, told apart into "damaged" and "cannot be used at all".

#include <cstdint>
#include <optional>
#include <string>

#include "upgrade/image.h"

namespace cli {

struct ImageReport {
  enum class Verdict { good, mismatch, unusable };

  Verdict verdict = Verdict::unusable;
  std::string problem;  // what makes the image unusable
  // Known once the file has been read.
  std::optional<std::uint64_t> body_len;
  std::optional<std::uint32_t> image_len;
  std::optional<std::uint32_t> image_crc;
  std::optional<std::uint32_t> computed_crc;
  // A good image, ready to be shared by every device's connection.
  Image image;
};

// Reads path once and checks it.
ImageReport check_image(const std::string& path);

}  // namespace cli
