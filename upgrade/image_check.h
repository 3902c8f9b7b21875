#pragma once
// The check of an image before anything is sent, for both faces: one read of
// the file for its CRC-32 against its trailer, the hashes a signature needs
// and any others asked for (the SHA-256 the history knows an image by), and,
// once keys are trusted, its signature. A damaged image is still told apart
// from a forged one: its signature is checked too.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "upgrade/image.h"
#include "upgrade/image_signature.h"
#include "upgrade/trusted_keys.h"

// Whether the image is kept in memory to be sent, or only checked (through a
// small buffer, unless an older kind of signature needs the whole file).
enum class KeepImage { yes, no };

struct ImageCheckResult {
  // What the read gave: with KeepImage::yes the image to send, else only its
  // values.
  std::variant<Image, CheckedImage, ImageProblem> read = ImageProblem{};
  // Whether a trusted key signed it; nothing when the file could not be read
  // far enough to tell.
  std::optional<SignatureVerdict> signature;
  // Trusted key files that were skipped, to be reported.
  std::vector<KeyFileProblem> key_problems;

  enum class State { good, damaged, unusable };
  State state() const;
  const ImageProblem* problem() const { return std::get_if<ImageProblem>(&read); }
  bool signature_refused() const;
  // Not to be sent: damaged, unusable, or its signature refused.
  bool refused() const { return state() != State::good || signature_refused(); }
  // The trusted key that signed it, if one did.
  std::optional<MinisignKeyId> signer() const;

  // What the trailer says and what the body came to, as far as the file was read.
  struct Values {
    std::optional<std::uint64_t> body_len;
    std::optional<std::uint32_t> image_len, image_crc, computed_crc;
  };
  Values values() const;
};

// Reads path once and checks it; also: hashes wanted besides those the
// signature needs. Stopped through stop, it reads as a problem.
ImageCheckResult check_image(const std::string& path, KeepImage keep, const TrustedKeys& keys,
                             ImageDigestRequest also = {}, std::stop_token stop = {});
