#include "tools/device_sim/sample_image.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "upgrade/crc32.h"
#include "upgrade/image_trailer.h"

namespace {

void put_word(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

bool make_sample_image(const std::string& path, std::uint32_t body_len) {
  if (body_len > 0x7FFFFFFFu - IMAGE_TRAILER_SIZE) return false;
  std::vector<std::uint8_t> file(body_len + IMAGE_TRAILER_SIZE);
  std::uint32_t x = 0x12345678u;  // xorshift: looks like firmware, same every time
  for (std::uint32_t i = 0; i < body_len; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    file[i] = static_cast<std::uint8_t>(x);
  }
  std::uint8_t* trailer = file.data() + body_len;
  std::memcpy(trailer, "KIMG", 4);  // opaque to the tool
  put_word(trailer + 4, body_len);
  put_word(trailer + 8, Crc32Update(0, file.data(), static_cast<std::int32_t>(body_len)));
  std::snprintf(reinterpret_cast<char*>(trailer + 12), IMAGE_TRAILER_SIZE - 12, "sample image");

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && written;
}
