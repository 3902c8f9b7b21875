/*
 * Turns SIGINT and SIGTERM into data on a descriptor that poll() can watch beside one other. The
 * constructor blocks the signals before it opens the signalfd, since an unblocked signal would
 * still get its default action. wait() does the polling and keeps the first signal; sleep_until()
 * repeats wait() without a second descriptor.
 */
#include "cli/terminal/signal_wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace cli {

SignalWait::SignalWait() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  fd_.reset(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd_) error_ = errno;
}

SignalWait::~SignalWait() = default;

int SignalWait::wait(int other_fd, const Clock::time_point* deadline) {
  pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {other_fd, POLLIN, 0}};
  for (;;) {
    int timeout = -1;
    if (deadline) {
      // Rounded up, so 0.4 ms left polls for 1 ms instead of spinning at 0; a deadline already
      // passed clamps to 0, one quick look.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 60000));
    }
    const int n = ::poll(fds, other_fd >= 0 ? 2 : 1, timeout);
    if (n < 0 && errno == EINTR) continue;
    // Looked at before other_fd, so a signal wins when both are ready.
    if (n > 0 && (fds[0].revents & POLLIN)) {
      signalfd_siginfo info{};
      if (::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        const int signal = static_cast<int>(info.ssi_signo);
        if (first_ == 0) first_ = signal;
        return signal;
      }
    }
    // Hang-up and error bits count too, not just POLLIN.
    if (n > 0 && other_fd >= 0 && fds[1].revents != 0) return 0;
    // A long deadline is waited out in slices of at most a minute.
    if (!deadline || Clock::now() >= *deadline) return 0;
  }
}

bool SignalWait::sleep_until(Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    if (wait(-1, &deadline) != 0) return false;
  }
  return true;
}

}  // namespace cli
