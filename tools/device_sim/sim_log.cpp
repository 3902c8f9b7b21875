/*
 * Prints under one mutex, so lines logged by different threads do not mix.
 */
#include "tools/device_sim/sim_log.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex log_mutex;
}

void sim_log(const char* format, ...) {
  std::lock_guard lock(log_mutex);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
