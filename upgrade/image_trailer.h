#pragma once
// The 204 bytes at the end of an image file. The tool reads two little-endian
// words of it; every other byte goes to the device unchanged.

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr std::size_t IMAGE_TRAILER_SIZE = 204;

struct ImageTrailer {
  std::uint8_t bytes[IMAGE_TRAILER_SIZE];

  std::uint32_t image_len() const { return word_at(4); }  // body bytes sent
  std::uint32_t image_crc() const { return word_at(8); }  // CRC-32 of the body

 private:
  std::uint32_t word_at(std::size_t offset) const {
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
  }
};
static_assert(sizeof(ImageTrailer) == IMAGE_TRAILER_SIZE);
