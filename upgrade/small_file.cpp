#include "upgrade/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/unique_fd.h"

namespace {

using Reason = SmallFileProblem::Reason;

SmallFileProblem problem(Reason reason, int error_number = 0) { return {reason, error_number}; }

}  // namespace

SmallFileRead read_small_file(const std::string& path, std::size_t max_bytes) {
  // Non-blocking, so that a pipe put in a file's place cannot hold the open
  // until something writes to it; it is refused just below.
  const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return problem(Reason::missing, error);
    return problem(Reason::cannot_read, error);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return problem(Reason::cannot_read, errno);
  if (!S_ISREG(info.st_mode)) return problem(Reason::not_regular);
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return problem(Reason::too_large);

  // One byte more than allowed tells a file that grew since fstat.
  std::string text(max_bytes + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return problem(Reason::cannot_read, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) return problem(Reason::too_large);
  text.resize(got);
  return text;
}
