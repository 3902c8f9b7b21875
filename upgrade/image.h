#pragma once
// A firmware image as a value: the trailer and the body, read once from the
// file and never changed after. Copies share one body, so any number of
// connections can send the same image without a copy each.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <variant>

#include "upgrade/image_trailer.h"

using Blake2b512 = std::array<std::uint8_t, 64>;
using Sha256 = std::array<std::uint8_t, 32>;

// Hashes of the whole file (body and trailer) that the read works out in the
// same pass as the CRC-32, beside the reading. None by default: each costs
// more than the read and the CRC-32 together.
struct ImageDigestRequest {
  bool blake2b512 = false;  // what a minisign signature covers (see image_signature.h)
  bool sha256 = false;      // the file's usual fingerprint, for records
};

struct ImageDigests {
  std::optional<Blake2b512> blake2b512;
  std::optional<Sha256> sha256;
};

class Image {
 public:
  // Nothing loaded: a zero trailer and an empty body.
  Image() = default;
  Image(const ImageTrailer& trailer, std::shared_ptr<const std::uint8_t[]> body, std::int32_t body_len)
      : trailer_(trailer), body_(std::move(body)), body_len_(body_len) {}
  // As read_image makes it: one buffer with the whole file, the body and then
  // the trailer, and the hashes that were asked for.
  static Image whole_file(std::shared_ptr<const std::uint8_t[]> file, std::int32_t body_len,
                          const ImageDigests& digests);

  const ImageTrailer& trailer() const { return trailer_; }
  const std::uint8_t* body() const { return body_.get(); }
  std::int32_t body_len() const { return body_len_; }

  // The file's bytes as read, in which the CRC-32 and the hashes were worked
  // out and from which the body is sent; empty for an image not read from a file.
  std::span<const std::uint8_t> file_bytes() const;
  const ImageDigests& digests() const { return digests_; }
  const std::optional<Sha256>& sha256() const { return digests_.sha256; }

 private:
  ImageTrailer trailer_{};
  std::shared_ptr<const std::uint8_t[]> body_;
  std::int32_t body_len_ = 0;
  bool whole_file_ = false;  // the trailer follows the body in body_
  ImageDigests digests_;
};

// Why an image file cannot be sent, with every value read before that became
// clear, so a caller can say exactly what is wrong.
struct ImageProblem {
  enum class Reason {
    missing,                // stat failed (error_number says why)
    not_regular,            // a folder, a device, a pipe
    shorter_than_trailer,   // fewer than 204 bytes
    too_large,              // the body does not fit a signed 32-bit length
    cannot_open,            // error_number says why
    no_memory,              // no buffer of the file's size could be had
    short_read,             // it ended early or a read failed (error_number, or 0 for an early
                            // end; ECANCELED when a stop was asked for)
    image_len_beyond_body,  // the trailer asks to send more than the body holds
    crc_mismatch,           // the body's CRC-32 differs from image_crc
  };

  Reason reason = Reason::missing;
  int error_number = 0;
  std::optional<std::uint64_t> size;  // of the file, once stat gave it
  std::optional<std::uint32_t> image_len;
  std::optional<std::uint32_t> image_crc;
  std::optional<std::uint32_t> computed_crc;
  // The hashes asked for, once the whole file was read.
  ImageDigests digests;
  // crc_mismatch from read_image only: the image as read, which load_image
  // keeps loaded.
  Image as_read;

  // The body's length, once the size is known to be that of an image.
  std::optional<std::uint64_t> body_len() const;
};

using ImageLoad = std::variant<Image, ImageProblem>;

// Reads the whole file once (stat, one open, one pass of reads into one buffer
// of the file's size; sizes are checked before anything is allocated) and
// checks the body against image_crc; the hashes asked for come from the same
// pass, each on a thread of its own beside the reading, joined before it
// returns. Shows nothing.
// A stop requested on `stop` (from another thread: the caller has stopped
// waiting) ends the reading or the check within one piece of 256 KiB,
// as a short_read with ECANCELED; the buffer is freed before it returns.
ImageLoad read_image(const char* path, std::stop_token stop = {}, ImageDigestRequest digests = {});

// What checking a file found when nothing of it is kept.
struct CheckedImage {
  ImageTrailer trailer{};
  std::int32_t body_len = 0;
  ImageDigests digests;
};

using ImageCheck = std::variant<CheckedImage, ImageProblem>;

// The same checks and hashes as read_image, from the same one pass, for a
// caller that sends nothing: the file goes through one small buffer instead
// of being held whole, so a check of gigabytes takes no more memory than one of
// kilobytes, and no time to fill fresh memory. Never no_memory; as_read stays
// empty.
ImageCheck check_image_file(const char* path, std::stop_token stop = {}, ImageDigestRequest digests = {});
