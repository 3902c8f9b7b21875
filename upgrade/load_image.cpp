#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>

#include "platform/message_box.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/crc32.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool read_at(std::FILE* f, long offset, void* into, std::size_t len) {
  if (std::fseek(f, offset, SEEK_SET) != 0) return false;
  return std::fread(into, 1, len, f) == len;
}

}  // namespace

void AppUpgrade::clear_image() {
  body.reset();
  body_len = 0;
  trailer = ImageTrailer{};
}

int AppUpgrade::load_image(const char* path) {
  struct stat info {};
  if (path == nullptr || ::stat(path, &info) != 0) return -1;  // keeps the image loaded before

  // From here on the old image is gone, whatever becomes of the new one.
  clear_image();

  const std::int64_t size = info.st_size;
  const std::int64_t new_body_len = size - static_cast<std::int64_t>(IMAGE_TRAILER_SIZE);
  if (new_body_len < 0 || new_body_len > std::numeric_limits<std::int32_t>::max()) return -1;

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return -1;

  std::unique_ptr<std::uint8_t[]> new_body(new (std::nothrow)
                                               std::uint8_t[static_cast<std::size_t>(new_body_len)]);
  if (!new_body) return -1;

  // The trailer first, then the whole body in one read; a file that shrank since
  // stat, or cannot be read at all (a directory), comes up short here.
  ImageTrailer new_trailer{};
  if (!read_at(file.get(), static_cast<long>(new_body_len), new_trailer.bytes, IMAGE_TRAILER_SIZE) ||
      !read_at(file.get(), 0, new_body.get(), static_cast<std::size_t>(new_body_len))) {
    return -1;
  }
  file.reset();

  // image_len says how much of the body goes out; more than the body holds cannot
  // be sent, so such an image is refused before any connection.
  if (new_trailer.image_len() > static_cast<std::uint64_t>(new_body_len)) return -1;

  body = std::move(new_body);
  body_len = static_cast<std::int32_t>(new_body_len);
  trailer = new_trailer;

  if (Crc32Update(0, body.get(), body_len) != trailer.image_crc()) {
    platform::message_box("crc32 error!");
    return -1;
  }
  return 0;
}

int AppUpgrade::share_image(const AppUpgrade& loaded) {
  body = loaded.body;
  body_len = loaded.body_len;
  trailer = loaded.trailer;
  return 0;
}
