/*
 * Gathers an image's name, size, checksums and signing key for the history.
 */
#include "fleet/history_image.h"

#include "upgrade/file_hashes.h"
#include "upgrade/image_trailer.h"

namespace fleet {

std::string sha256_hex(const Image& image) { return image.sha256() ? hex_text(*image.sha256()) : std::string(); }

HistoryImage history_image_of(const std::string& path, const Image& image, std::optional<MinisignKeyId> signer) {
  HistoryImage h;
  h.name = image_file_name(path);
  // The whole file's size, body and trailer, added up in 64 bits.
  h.size = static_cast<std::uint64_t>(image.body_len()) + IMAGE_TRAILER_SIZE;
  h.image_crc = image.trailer().image_crc();
  h.sha256 = sha256_hex(image);
  // Without a signer key_id keeps its default.
  if (signer) h.key_id = key_id_hex(*signer);
  return h;
}

}  // namespace fleet
