#pragma once
// The image check of `ketra check` and `ketra upgrade`: the dialog's own load
// and CRC-32 test, told apart into "damaged" and "cannot be used at all", and
// the signature check when keys are trusted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "upgrade/image.h"
#include "upgrade/image_signature.h"
#include "upgrade/trusted_keys.h"

namespace cli {

struct ImageReport {
  enum class Verdict { good, mismatch, unusable };

  Verdict verdict = Verdict::unusable;
  std::string problem;  // what makes the image unusable
  // Known once the file has been read.
  std::optional<std::uint64_t> body_len;
  std::optional<std::uint32_t> image_len;
  std::optional<std::uint32_t> image_crc;
  std::optional<std::uint32_t> computed_crc;
  // A good image read with Keep::image, ready to be shared by every device's
  // connection.
  Image image;
  // Whether it is signed by a trusted key; nothing when the file could not be
  // read far enough to tell.
  std::optional<SignatureVerdict> signature;
  // Trusted key files that were skipped, to be reported.
  std::vector<KeyFileProblem> key_problems;
};

// Whether the image is kept for sending (upgrade) or only checked (check: it
// then goes through a small buffer, unless an older kind of signature needs the
// whole file).
enum class Keep { image, nothing };

// Reads path once and checks its CRC-32 and, with keys trusted, its signature;
// `also`: hashes wanted besides (the SHA-256 for a record), from the same pass.
ImageReport check_image(const std::string& path, Keep keep = Keep::image,
                        const TrustedKeys& keys = load_trusted_keys(), ImageDigestRequest also = {});

// Whether the signature check turns the image down.
bool signature_refused(const ImageReport& report);

}  // namespace cli
