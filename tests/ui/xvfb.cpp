#include "tests/ui/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "tests/support/child_process.h"

namespace ui_test {

namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string lock_path(int display) { return "/tmp/.X" + std::to_string(display) + "-lock"; }
std::string socket_path(int display) { return "/tmp/.X11-unix/X" + std::to_string(display); }

// The pid written in a display's lock file, or -1.
pid_t lock_holder(int display) {
  std::ifstream lock(lock_path(display));
  long pid = -1;
  return lock >> pid ? static_cast<pid_t>(pid) : -1;
}

pid_t start_xvfb(int display) {
  const std::string name = ":" + std::to_string(display);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Ends with the test, also when the test is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(125);
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    const char* const argv[] = {"Xvfb", name.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                                "-noreset", nullptr};
    ::execvp(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  return pid;
}

}  // namespace

Xvfb::Xvfb() {
  // Spread over a range, so that runs of other people start from other numbers.
  const int first = 100 + static_cast<int>(::getpid() % 800);
  for (int tried = 0; tried < 100; ++tried) {
    const int display = 100 + (first - 100 + tried) % 800;
    if (exists(lock_path(display)) || exists(socket_path(display))) continue;
    pid_ = start_xvfb(display);
    if (pid_ < 0) break;
    // Ready once its socket is there and the lock is its own; gone if another
    // server took the number first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ended = false;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended = true;
        break;
      }
      if (lock_holder(display) == pid_ && exists(socket_path(display))) {
        display_ = ":" + std::to_string(display);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) break;  // neither up nor gone: given up, and ended by the destructor
    pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) break;  // no Xvfb to run
  }
  error_ = "Xvfb did not start (is the xvfb package installed?)";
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
