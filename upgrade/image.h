#pragma once
// A firmware image as a value: the trailer and the body, read once from the
// file and never changed after. Copies share one body, so any number of
// connections can send the same image without a copy each.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

#include "upgrade/image_trailer.h"

class Image {
 public:
  // Nothing loaded: a zero trailer and an empty body.
  Image() = default;
  Image(const ImageTrailer& trailer, std::shared_ptr<const std::uint8_t[]> body, std::int32_t body_len)
      : trailer_(trailer), body_(std::move(body)), body_len_(body_len) {}

  const ImageTrailer& trailer() const { return trailer_; }
  const std::uint8_t* body() const { return body_.get(); }
  std::int32_t body_len() const { return body_len_; }

 private:
  ImageTrailer trailer_{};
  std::shared_ptr<const std::uint8_t[]> body_;
  std::int32_t body_len_ = 0;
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
  // crc_mismatch only: the image as read, which load_image keeps loaded.
  Image as_read;

  // The body's length, once the size is known to be that of an image.
  std::optional<std::uint64_t> body_len() const;
};

using ImageLoad = std::variant<Image, ImageProblem>;

// Reads the whole file once (stat, one open, one pass of reads into one buffer
// of the file's size; sizes are checked before anything is allocated) and
// checks the body against image_crc. Shows nothing and starts no thread.
// A stop requested on `stop` (from another thread: the caller has stopped
// waiting) ends the reading or the check within one piece of some megabytes,
// as a short_read with ECANCELED; the buffer is freed before it returns.
ImageLoad read_image(const char* path, std::stop_token stop = {});
