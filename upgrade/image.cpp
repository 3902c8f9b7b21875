#include "upgrade/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "upgrade/crc32.h"
#include "upgrade/file_hashes.h"

namespace {

using Reason = ImageProblem::Reason;

// Reading and checking go in pieces of this size: each piece is checked
// while it is still in the cache, and a stop is seen within a millisecond or
// so even in an image of gigabytes.
constexpr std::size_t PIECE = 1u << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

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

  const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    sized.reason = Reason::cannot_open;
    sized.error_number = errno;
    return sized;
  }

  // One buffer for the whole file, read in one pass: the body stays where it
  // landed and the trailer is copied out of its end. Read, not mapped: a file
  // cut short or rewritten under a mapping would kill the tool or change the
  // bytes after they were checked.
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
  if (!buffer) {
    sized.reason = Reason::no_memory;
    return sized;
  }
  // The one pass: each piece is read, then its body bytes go into the CRC-32
  // and all its bytes into the hashes asked for.
  std::uint32_t computed = 0;
  FileHashes hashes(digests);
  for (std::size_t done = 0; done < size;) {
    if (stop.stop_requested()) {
      sized.reason = Reason::short_read;
      sized.error_number = ECANCELED;
      return sized;
    }
    const std::size_t n = std::min(static_cast<std::size_t>(size) - done, PIECE);
    std::uint8_t* const piece = buffer.get() + done;
    if (read_all(file.get(), piece, n) != n) {
      sized.reason = Reason::short_read;
      sized.error_number = errno;
      return sized;
    }
    if (done < body_len) {
      const std::size_t body_part = std::min<std::size_t>(n, static_cast<std::size_t>(body_len) - done);
      computed = Crc32Update(computed, piece, static_cast<std::int32_t>(body_part));
    }
    hashes.update(piece, n);
    done += n;
  }

  Image image = Image::whole_file(std::shared_ptr<const std::uint8_t[]>(std::move(buffer)),
                                  static_cast<std::int32_t>(body_len), hashes.finish());
  const ImageTrailer trailer = image.trailer();

  ImageProblem read = sized;
  read.image_len = trailer.image_len();
  read.image_crc = trailer.image_crc();
  read.computed_crc = computed;
  // image_len says how much of the body goes out; more than the body holds
  // cannot be sent, so such an image is refused before any connection.
  if (trailer.image_len() > body_len) {
    read.reason = Reason::image_len_beyond_body;
    return read;
  }
  if (computed != trailer.image_crc()) {
    read.reason = Reason::crc_mismatch;
    read.as_read = std::move(image);
    return read;
  }
  return image;
}
