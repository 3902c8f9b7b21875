#include "site/journal_lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace site {

int lock_within(int fd, int operation, std::chrono::milliseconds limit) {
  // flock itself waits without a bound; polling with growing pauses keeps a
  // stopped program that holds the lock from stopping this one too.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::steady_clock::duration pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(std::min(pause, deadline - now));
    pause = std::min<std::chrono::steady_clock::duration>(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace site
