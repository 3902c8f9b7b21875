#pragma once
// The 204 bytes at the end of an image file. The tool reads two little-endian
// words of it; every other byte goes to the device unchanged.

#include <cstddef>
#include <cstdint>

#include "upgrade/wire.h"

inline constexpr std::size_t IMAGE_TRAILER_SIZE = 204;

struct ImageTrailer {
  // Where the two words the tool reads sit in the trailer.
  static constexpr std::size_t IMAGE_LEN_OFFSET = 4;
  static constexpr std::size_t IMAGE_CRC_OFFSET = 8;

  std::uint8_t bytes[IMAGE_TRAILER_SIZE];

  std::uint32_t image_len() const { return wire::get_le32(bytes + IMAGE_LEN_OFFSET); }  // body bytes sent
  std::uint32_t image_crc() const { return wire::get_le32(bytes + IMAGE_CRC_OFFSET); }  // CRC-32 of the body

  // For whoever builds images: the sample image writer and the tests.
  void set_image_len(std::uint32_t len) { wire::put_le32(bytes + IMAGE_LEN_OFFSET, len); }
  void set_image_crc(std::uint32_t crc) { wire::put_le32(bytes + IMAGE_CRC_OFFSET, crc); }
};
static_assert(sizeof(ImageTrailer) == IMAGE_TRAILER_SIZE);
