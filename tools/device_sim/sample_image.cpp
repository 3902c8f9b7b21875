/*
 * Builds the whole image in memory and then writes it in one go. The trailer comes last because it
 * holds the CRC of the finished body.
 */
#include "tools/device_sim/sample_image.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "upgrade/crc32.h"
#include "upgrade/image_trailer.h"

bool make_sample_image(const std::string& path, std::uint32_t body_len) {
  // Keeps body plus trailer within a signed 32-bit size, so the sum below cannot wrap and the
  // length cast for the CRC stays positive.
  if (body_len > 0x7FFFFFFFu - IMAGE_TRAILER_SIZE) return false;
  std::vector<std::uint8_t> file(body_len + IMAGE_TRAILER_SIZE);
  std::uint32_t x = 0x12345678u;  // xorshift: looks like firmware, same every time
  for (std::uint32_t i = 0; i < body_len; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    file[i] = static_cast<std::uint8_t>(x);
  }
  ImageTrailer trailer{};
  std::memcpy(trailer.bytes, "KIMG", 4);  // opaque to the tool
  trailer.set_image_len(body_len);
  trailer.set_image_crc(Crc32Update(0, file.data(), static_cast<std::int32_t>(body_len)));
  std::snprintf(reinterpret_cast<char*>(trailer.bytes + 12), IMAGE_TRAILER_SIZE - 12, "sample image");
  std::memcpy(file.data() + body_len, trailer.bytes, IMAGE_TRAILER_SIZE);

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose comes first in the test, so the file is closed even after a short write.
  return std::fclose(f) == 0 && written;
}
