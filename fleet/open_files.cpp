/*
 * Raises the soft descriptor limit, counts open descriptors through /proc/self/fd, and from two
 * such figures, passed in by the caller, works out how many devices fit at once.
 */
#include "fleet/open_files.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace fleet {

std::uint64_t raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::numeric_limits<std::uint64_t>::max();
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<std::uint64_t>::max();
  return limit.rlim_cur;
}

std::optional<std::size_t> open_descriptor_count() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return std::nullopt;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count > 0 ? count - 1 : 0;  // the listing's own descriptor
}

// With limit 64, 10 in use and 8 spare, 46 devices fit: 100 jobs become 46, while 20 stay 20.
// Raising jobs to 1 first keeps clamp's lower bound from exceeding its upper one.
std::size_t jobs_within_limit(std::size_t jobs, std::uint64_t limit, std::size_t in_use) {
  jobs = std::max<std::size_t>(jobs, 1);
  const std::uint64_t taken = static_cast<std::uint64_t>(in_use) + SPARE_DESCRIPTORS;
  const std::uint64_t room = limit > taken ? (limit - taken) / DESCRIPTORS_PER_DEVICE : 0;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(room, 1, jobs));
}

}  // namespace fleet
