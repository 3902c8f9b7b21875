/*
 * Builds firmware images in memory as a body followed by its trailer, and stores or loads them for
 * tests. The vector from image_bytes is what write_image puts on disk and what test_image reads
 * back through read_image. Overriding the length or CRC changes only the trailer, not the body.
 */
#include "tests/support/image_file.h"

#include <algorithm>
#include <cstdio>

#include "tests/support/temp_dir.h"
#include "upgrade/crc32.h"
#include "upgrade/image_trailer.h"

namespace test_support {

std::vector<std::uint8_t> image_bytes(const std::vector<std::uint8_t>& body,
                                      std::optional<std::uint32_t> image_len,
                                      std::optional<std::uint32_t> image_crc) {
  ImageTrailer trailer;
  // Filled before the setters run, since a later fill would overwrite the length and CRC they
  // store.
  for (std::size_t i = 0; i < IMAGE_TRAILER_SIZE; ++i) trailer.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  trailer.set_image_len(image_len.value_or(static_cast<std::uint32_t>(body.size())));
  // Presence decides, not value: a given CRC of 0 is written as 0 instead of being computed.
  trailer.set_image_crc(image_crc ? *image_crc
                                  : Crc32Update(0, body.data(), static_cast<std::int32_t>(body.size())));

  std::vector<std::uint8_t> file(body);
  file.insert(file.end(), trailer.bytes, trailer.bytes + IMAGE_TRAILER_SIZE);
  return file;
}

std::vector<std::uint8_t> with_image_len(std::vector<std::uint8_t> file, std::uint32_t image_len) {
  // A file too short to hold a trailer comes back unchanged; the subtraction below would point
  // before its start.
  if (file.size() < IMAGE_TRAILER_SIZE) return file;
  ImageTrailer trailer;
  std::copy(file.end() - IMAGE_TRAILER_SIZE, file.end(), trailer.bytes);
  trailer.set_image_len(image_len);
  std::copy(trailer.bytes, trailer.bytes + IMAGE_TRAILER_SIZE, file.end() - IMAGE_TRAILER_SIZE);
  return file;
}

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(n);
  // Adding 1 keeps the start value non-zero for seed 0.
  std::uint32_t x = 0x9E3779B9u * (seed + 1u);
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only when flushed.
  return std::fclose(f) == 0 && written;
}

std::string write_image(const std::string& path, const std::vector<std::uint8_t>& body,
                        std::optional<std::uint32_t> image_len, std::optional<std::uint32_t> image_crc) {
  write_file(path, image_bytes(body, image_len, image_crc));
  return path;
}

Image test_image(std::size_t body_len) {
  const TempDir dir;
  ImageLoad load = read_image(write_image(dir.path("fw.img"), pattern(body_len)).c_str());
  return std::get<Image>(std::move(load));
}

}  // namespace test_support
