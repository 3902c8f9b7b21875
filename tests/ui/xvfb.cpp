#include "tests/ui/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "tests/support/child_process.h"

namespace ui_test {

Xvfb::Xvfb() {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    error_ = "no pipe for Xvfb";
    return;
  }
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Ends with the test, also when the test is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(125);
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    // -displayfd: the number it took goes here once it takes clients.
    if (ready[1] == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else {
      ::dup2(ready[1], 3);
    }
    const char* const argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24",
                                "-nolisten", "tcp", "-noreset", nullptr};
    ::execvp(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(ready[1]);
  if (pid_ < 0) {
    ::close(ready[0]);
    error_ = "cannot start Xvfb";
    return;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{ready[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (::read(ready[0], &c, 1) != 1) break;
    number.push_back(c);
  }
  ::close(ready[0]);
  if (number.empty() || number.back() != '\n') {
    error_ = "Xvfb did not start (is the xvfb package installed?)";
    return;
  }
  number.pop_back();
  display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  test_support::ChildProcess run(std::move(argv));
  if (!run.started()) return "cannot start xdotool (is the xdotool package installed?)";
  const std::optional<int> code = run.wait(std::chrono::seconds(20));
  if (!code) return "xdotool did not finish";
  if (*code != 0) return "xdotool failed: " + run.err();
  return {};
}

}  // namespace ui_test
