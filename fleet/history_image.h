#pragma once
// The image as the history records it, from the loaded image and its file.

#include <optional>
#include <string>

#include "fleet/history/history_entry.h"
#include "upgrade/image.h"
#include "upgrade/minisign_format.h"

namespace fleet {

// path: the file as the user named it (only its name is kept). image: read
// with its SHA-256. signer: the trusted key that signed it, if one did.
HistoryImage history_image_of(const std::string& path, const Image& image,
                              std::optional<MinisignKeyId> signer = std::nullopt);

// 64 lower-case hex digits; empty when the image was read without its SHA-256.
std::string sha256_hex(const Image& image);

}  // namespace fleet
