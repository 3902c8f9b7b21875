#include "upgrade/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/unique_fd.h"
#include "upgrade/crc32.h"
#include "upgrade/file_hashes.h"

namespace {

using Reason = ImageProblem::Reason;

// Reading and checking go in pieces of this size: each piece is checked
// while it is still in the processor's cache, and a stop is seen within a
// fraction of a millisecond even in an image of gigabytes.
constexpr std::size_t PIECE = 256u << 10;

// Reads len bytes, as many calls as the system needs. Fewer means the file
// ended early (errno 0) or a read failed (errno says why).
std::size_t read_all(int fd, std::uint8_t* into, std::size_t len) {
  std::size_t got = 0;
  while (got < len) {
    const ssize_t n = ::read(fd, into + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = 0;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

ImageProblem problem(Reason reason, int error_number = 0) {
  ImageProblem p;
  p.reason = reason;
  p.error_number = error_number;
  return p;
}

// A file opened for the pass, its size checked to be an image's; or why not.
struct OpenedImage {
  std::uint64_t size = 0;
  std::uint64_t body_len = 0;
  int fd = -1;
};

std::variant<OpenedImage, ImageProblem> open_image(const char* path) {
  struct stat info {};
  if (path == nullptr) return problem(Reason::missing, EFAULT);
  if (::stat(path, &info) != 0) return problem(Reason::missing, errno);
  if (!S_ISREG(info.st_mode)) return problem(Reason::not_regular);

  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  ImageProblem sized = problem(Reason::shorter_than_trailer);
  sized.size = size;
  if (size < IMAGE_TRAILER_SIZE) return sized;
  const std::uint64_t body_len = size - IMAGE_TRAILER_SIZE;
  if (body_len > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    sized.reason = Reason::too_large;
    return sized;
  }
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    sized.reason = Reason::cannot_open;
    sized.error_number = errno;
    return sized;
  }
  return OpenedImage{size, body_len, fd};
}

// What the one pass found.
struct Pass {
  ImageTrailer trailer{};
  std::uint32_t crc = 0;
  ImageDigests digests;
};

// The one pass over the file: each piece is read, then its body bytes go into
// the CRC-32 and all its bytes into the hashes asked for, which work on
// threads of their own behind the reading once there is more than one piece.
// With `whole`, the pieces land one after another in it (the file's size);
// without, they take turns in a few small buffers, each used again once every
// hash is done with it, and only the trailer is kept. A problem (short_read)
// when the file ended early, a read failed or a stop came.
std::variant<Pass, ImageProblem> read_pass(const OpenedImage& file, std::uint8_t* whole, const std::stop_token& stop,
                                           ImageDigestRequest wanted) {
  // Enough for the reader to run a piece or two ahead of the hashes.
  constexpr std::size_t RING = 4;
  std::vector<std::uint8_t> scratch(whole == nullptr ? PIECE * std::min<std::uint64_t>(RING, file.size / PIECE + 1) : 0);
  Pass pass;
  FileHashes hashes(wanted, file.size > PIECE);
  std::uint64_t pieces = 0;
  for (std::uint64_t done = 0; done < file.size; ++pieces) {
    if (stop.stop_requested()) return problem(Reason::short_read, ECANCELED);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(file.size - done, PIECE));
    std::uint8_t* piece = nullptr;
    if (whole != nullptr) {
      piece = whole + done;
    } else {
      const std::size_t slots = scratch.size() / PIECE;
      // The buffer's last piece must be hashed before it is read over.
      if (pieces >= slots) hashes.wait_for(pieces - slots + 1);
      piece = scratch.data() + (pieces % slots) * PIECE;
    }
    if (read_all(file.fd, piece, n) != n) return problem(Reason::short_read, errno);
    if (done < file.body_len) {
      const std::size_t body_part = static_cast<std::size_t>(std::min<std::uint64_t>(n, file.body_len - done));
      pass.crc = Crc32Update(pass.crc, piece, static_cast<std::int32_t>(body_part));
    }
    // The trailer's bytes in this piece, which may be split across two.
    const std::uint64_t end = done + n;
    if (end > file.body_len) {
      const std::uint64_t from = std::max(done, file.body_len);
      std::memcpy(pass.trailer.bytes + (from - file.body_len), piece + (from - done),
                  static_cast<std::size_t>(end - from));
    }
    hashes.update(piece, n);
    done = end;
  }
  pass.digests = hashes.finish();
  return pass;
}

// The values read, and whether the trailer's words hold for the body; nothing
// when they do.
std::optional<ImageProblem> judge(const OpenedImage& file, const Pass& pass) {
  ImageProblem read = problem(Reason::crc_mismatch);
  read.size = file.size;
  read.image_len = pass.trailer.image_len();
  read.image_crc = pass.trailer.image_crc();
  read.computed_crc = pass.crc;
  read.digests = pass.digests;
  // image_len says how much of the body goes out; more than the body holds
  // cannot be sent, so such an image is refused before any connection.
  if (pass.trailer.image_len() > file.body_len) {
    read.reason = Reason::image_len_beyond_body;
    return read;
  }
  if (pass.crc != pass.trailer.image_crc()) return read;
  return std::nullopt;
}

// The problem of a pass that did not finish, with the size known by then.
ImageProblem sized(ImageProblem p, const OpenedImage& file) {
  p.size = file.size;
  return p;
}

}  // namespace

Image Image::whole_file(std::shared_ptr<const std::uint8_t[]> file, std::int32_t body_len,
                        const ImageDigests& digests) {
  ImageTrailer trailer;
  std::memcpy(trailer.bytes, file.get() + body_len, IMAGE_TRAILER_SIZE);
  Image image(trailer, std::move(file), body_len);
  image.whole_file_ = true;
  image.digests_ = digests;
  return image;
}

std::span<const std::uint8_t> Image::file_bytes() const {
  if (!whole_file_) return {};
  return {body_.get(), static_cast<std::size_t>(body_len_) + IMAGE_TRAILER_SIZE};
}

std::optional<std::uint64_t> ImageProblem::body_len() const {
  switch (reason) {
    case Reason::missing:
    case Reason::not_regular:
    case Reason::shorter_than_trailer:
    case Reason::too_large:
    case Reason::cannot_open: return std::nullopt;
    default: break;
  }
  if (!size) return std::nullopt;
  return *size - IMAGE_TRAILER_SIZE;
}

ImageLoad read_image(const char* path, std::stop_token stop, ImageDigestRequest digests) {
  std::variant<OpenedImage, ImageProblem> opened = open_image(path);
  if (ImageProblem* p = std::get_if<ImageProblem>(&opened)) return std::move(*p);
  const OpenedImage& file = std::get<OpenedImage>(opened);
  const platform::UniqueFd closes(file.fd);

  // One buffer for the whole file, read in one pass: the body stays where it
  // landed and the trailer is copied out of its end. Read, not mapped: a file
  // cut short or rewritten under a mapping would kill the tool or change the
  // bytes after they were checked.
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(file.size)]);
  if (!buffer) return sized(problem(Reason::no_memory), file);
  std::variant<Pass, ImageProblem> pass = read_pass(file, buffer.get(), stop, digests);
  if (ImageProblem* p = std::get_if<ImageProblem>(&pass)) return sized(std::move(*p), file);

  Image image = Image::whole_file(std::shared_ptr<const std::uint8_t[]>(std::move(buffer)),
                                  static_cast<std::int32_t>(file.body_len), std::get<Pass>(pass).digests);
  std::optional<ImageProblem> wrong = judge(file, std::get<Pass>(pass));
  if (!wrong) return image;
  if (wrong->reason == Reason::crc_mismatch) wrong->as_read = std::move(image);
  return std::move(*wrong);
}

ImageCheck check_image_file(const char* path, std::stop_token stop, ImageDigestRequest digests) {
  std::variant<OpenedImage, ImageProblem> opened = open_image(path);
  if (ImageProblem* p = std::get_if<ImageProblem>(&opened)) return std::move(*p);
  const OpenedImage& file = std::get<OpenedImage>(opened);
  const platform::UniqueFd closes(file.fd);

  std::variant<Pass, ImageProblem> pass = read_pass(file, nullptr, stop, digests);
  if (ImageProblem* p = std::get_if<ImageProblem>(&pass)) return sized(std::move(*p), file);
  if (std::optional<ImageProblem> wrong = judge(file, std::get<Pass>(pass))) return std::move(*wrong);
  return CheckedImage{std::get<Pass>(pass).trailer, static_cast<std::int32_t>(file.body_len),
                      std::get<Pass>(pass).digests};
}
