#include "tests/support/image_file.h"

#include <cstdio>

#include "upgrade/crc32.h"
#include "upgrade/image_trailer.h"

namespace test_support {

namespace {

void put_word(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Where ImageTrailer reads its two words.
constexpr std::size_t IMAGE_LEN_OFFSET = 4;
constexpr std::size_t IMAGE_CRC_OFFSET = 8;

}  // namespace

std::vector<std::uint8_t> image_bytes(const std::vector<std::uint8_t>& body,
                                      std::optional<std::uint32_t> image_len,
                                      std::optional<std::uint32_t> image_crc) {
  ImageTrailer trailer;
  for (std::size_t i = 0; i < IMAGE_TRAILER_SIZE; ++i) trailer.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  put_word(trailer.bytes + IMAGE_LEN_OFFSET, image_len.value_or(static_cast<std::uint32_t>(body.size())));
  put_word(trailer.bytes + IMAGE_CRC_OFFSET,
           image_crc ? *image_crc : Crc32Update(0, body.data(), static_cast<std::int32_t>(body.size())));

  std::vector<std::uint8_t> file(body);
  file.insert(file.end(), trailer.bytes, trailer.bytes + IMAGE_TRAILER_SIZE);
  return file;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace test_support
