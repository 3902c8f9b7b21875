/*
 * Runs a program through posix_spawnp with its output going to files in the object's own temporary
 * directory. The other methods learn of its end through wait, which reaps the child once and keeps
 * the exit code, so later calls do not touch the pid again. The output is read from the files
 * afresh on each call, also while the child is still writing.
 */
#include "tests/support/child_process.h"
#include "tests/support/text_file.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace test_support {
ChildProcess::ChildProcess(std::vector<std::string> argv, Streams streams) {
  // Returning here leaves pid_ at -1, which makes started() false and the other calls harmless
  // no-ops.
  if (argv.empty() || !dir_.ok()) return;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, dir_.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (streams == Streams::merged) {
    // The actions run in the order they were added, so descriptor 1 is already the file. Sharing
    // its open description gives both streams one offset, and neither overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, dir_.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  // Once reaped, the pid may belong to another process, so it is signalled only while no exit code
  // is known.
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(10));
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  if (exit_code_ || pid_ <= 0) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      signalled_ = !WIFEXITED(status);
      // A child killed by SIGKILL (9) gives 137. An exit with status 137 gives the same number,
      // and signalled_ tells them apart.
      exit_code_ = signalled_ ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      return exit_code_;
    }
    // Checked after waitpid, so a limit of 0 still looks once; running() relies on that.
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ChildProcess::running() { return pid_ > 0 && !wait(std::chrono::milliseconds(0)); }

int ChildProcess::stop(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  if (!exit_code_) ::kill(pid_, SIGTERM);
  if (auto code = wait(limit)) return *code;
  ::kill(pid_, SIGKILL);
  return wait(std::chrono::seconds(10)).value_or(-1);
}

std::string ChildProcess::out() const { return dir_.ok() ? read_text(dir_.path("out")) : ""; }
std::string ChildProcess::err() const { return dir_.ok() ? read_text(dir_.path("err")) : ""; }

bool ChildProcess::wait_for_output(const std::string& text, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Searching the whole output each time also finds a text that arrived in two writes.
  while (out().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace test_support
