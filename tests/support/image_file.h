#pragma once
// Image files as the tool reads them: a body, then the trailer that gives the
// body's length and CRC-32. Tests bend either word to build damaged images.
//
//   write_image(path, pattern(5000));                  // a good image
//   write_image(path, body, std::nullopt, crc ^ 1);    // fails its check
//   const Image image = test_image(100000);            // loaded, for the engine

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "upgrade/image.h"

namespace test_support {

// body then a trailer whose image_len and image_crc default to the body's
// length and CRC-32. The trailer's other bytes are a fixed non-zero pattern, so
// that a test can tell them passed on unchanged.
std::vector<std::uint8_t> image_bytes(const std::vector<std::uint8_t>& body,
                                      std::optional<std::uint32_t> image_len = std::nullopt,
                                      std::optional<std::uint32_t> image_crc = std::nullopt);

// The same file with another image_len in its trailer (the CRC-32 still matches).
std::vector<std::uint8_t> with_image_len(std::vector<std::uint8_t> file, std::uint32_t image_len);

// n bytes that look like firmware, the same for the same seed.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed = 1);

// Writes bytes to path, replacing what was there; false if that failed.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Writes image_bytes(body, image_len, image_crc) to path; returns path.
std::string write_image(const std::string& path, const std::vector<std::uint8_t>& body,
                        std::optional<std::uint32_t> image_len = std::nullopt,
                        std::optional<std::uint32_t> image_crc = std::nullopt);

// A good image of body_len bytes of pattern(), loaded as the tool loads one.
Image test_image(std::size_t body_len);

}  // namespace test_support
