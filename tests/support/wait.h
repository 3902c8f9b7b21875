#pragma once
// Waiting on conditions instead of sleeping for a fixed time, and counting the
// process's open descriptors and sockets to show that nothing leaked (or
// whether a test may take them all).

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/sanitizers.h"

namespace test_support {

// Polls condition every few milliseconds until it holds or the limit passes.
template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

namespace detail {
// Open descriptors, not counting the listing's own; only sockets if asked.
inline int count_descriptors(bool sockets_only) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(dir)) continue;
    if (sockets_only) {
      char link[64];
      const std::string path = std::string("/proc/self/fd/") + entry->d_name;
      const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
      if (n <= 0 || std::strncmp(link, "socket:", 7) != 0) continue;
    }
    ++count;
  }
  ::closedir(dir);
  return count;
}
}  // namespace detail

inline int open_fd_count() { return detail::count_descriptors(false); }

// Sockets only: what a leak of ours would leave open. Counting every
// descriptor misleads in the sanitizer build, where UBSan opens a pipe
// for a moment on any thread that checks a type.
inline int open_socket_count() { return detail::count_descriptors(true); }

// Empty when a test may leave the process without a free descriptor for a
// moment; else why not. In the AddressSanitizer build UBSan checks the type of
// objects with virtual functions, and when its cache misses it probes memory
// through a pipe: with no descriptor free, another thread's make_shared is then
// reported as an object with an invalid vptr.
inline const char* why_descriptors_cannot_run_out() {
  return ADDRESS_SANITIZER ? "UBSan's type check needs free descriptors of its own in this build" : "";
}

}  // namespace test_support
