/*
 * Hashes a file in pieces of 1 MiB, so memory use does not grow with its size, and returns either
 * the hex digest or an errno value.
 */
#include "cli/file_sha256.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace cli {

FileDigest file_sha256(const std::string& path) {
  FileDigest digest;
  if (sodium_init() < 0) {
    digest.error = ENOSYS;
    return digest;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    digest.error = errno;
    return digest;
  }
  struct stat info{};
  // Opening a folder read-only succeeds, so it has to be recognised here.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    digest.error = EISDIR;
    return digest;
  }
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> piece(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    // A signal arrived before any byte was read; nothing is lost by reading again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno.
      digest.error = errno;
      ::close(fd);
      return digest;
    }
    if (n == 0) break;
    crypto_hash_sha256_update(&state, piece.data(), static_cast<unsigned long long>(n));
  }
  ::close(fd);
  unsigned char sum[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, sum);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, sum, sizeof sum);
  digest.sha256 = hex;
  return digest;
}

}  // namespace cli
