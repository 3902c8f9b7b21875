#pragma once
// A descriptor that any thread can make readable, for a thread that waits in
// poll() (for a signal, say) to learn that something else has changed.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/unique_fd.h"

namespace platform {

class Wakeup {
 public:
  Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), error_(fd_ ? 0 : errno) {}

  int fd() const { return fd_.get(); }
  // errno of the failed creation (fd() is then -1), else 0.
  int error() const { return error_; }
  // Any thread.
  void notify() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
  }
  // Readable no more until the next notify().
  void drain() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_.get(), &count, sizeof count);
  }

 private:
  UniqueFd fd_;
  int error_;
};

}  // namespace platform
