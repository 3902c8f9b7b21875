#pragma once
// flock with a bound on the wait, shared by the writer (exclusive) and the
// reader (shared, for a moment, to see the file between two whole lines).

#include <chrono>

namespace site {

// 0 once the lock (LOCK_EX or LOCK_SH) is held, EWOULDBLOCK when another
// program held it for all of limit, else flock's errno.
int lock_within(int fd, int operation, std::chrono::milliseconds limit);

}  // namespace site
