#include "site/journal_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "site/journal_location.h"
#include "site/journal_lock.h"
#include "site/journal_refusal.h"
#include "platform/unique_fd.h"

namespace site {
namespace {

// Whether the file's last byte is a '\n' (or the file is empty).
bool ends_with_newline(int fd, off_t size) {
  if (size == 0) return true;
  char last = 0;
  return ::pread(fd, &last, 1, size - 1) == 1 && last == '\n';
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

AppendResult failed(AppendResult::Step step, int error) { return {step, error}; }

}  // namespace

AppendResult append_journal_line(const std::string& path, std::string_view line,
                                 std::chrono::milliseconds lock_wait) {
  using Step = AppendResult::Step;
  if (path.empty()) return failed(Step::place, ENOENT);
  if (const int error = make_journal_folders(path)) return failed(Step::folder, error);
  // Read as well: the last byte says whether a half-written line needs closing.
  // Never through a link, and never waiting on whatever else stands there.
  const platform::UniqueFd file(
      ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (file.get() < 0) return failed(Step::open, errno == ELOOP ? JOURNAL_IS_SYMLINK : errno);
  struct stat info{};
  if (::fstat(file.get(), &info) != 0) return failed(Step::open, errno);
  if (!S_ISREG(info.st_mode)) return failed(Step::open, JOURNAL_NOT_REGULAR);
  if (const int error = lock_within(file.get(), LOCK_EX, lock_wait)) return failed(Step::lock, error);

  if (::fstat(file.get(), &info) != 0) return failed(Step::write, errno);
  // One write for the whole line: with the '\n' that closes a half-written
  // line before it, when there is one.
  std::string closed;
  if (!ends_with_newline(file.get(), info.st_size)) {
    closed.reserve(line.size() + 1);
    closed += '\n';
    closed += line;
    line = closed;
  }
  if (const int error = write_all(file.get(), line)) {
    // Still under the lock, so nobody else appended since the size was read.
    [[maybe_unused]] const int ignored = ::ftruncate(file.get(), info.st_size);
    return failed(Step::write, error);
  }
  return {};
}

}  // namespace site
