#pragma once
// A program run by a test: its standard output and error go to files the test
// reads, and it is waited for with a bound and ended by its own pid.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace test_support {

class ChildProcess {
 public:
  // Standard error in a file of its own, or in the same file as standard
  // output (one log, in the order it was written).
  enum class Streams { separate, merged };

  // Starts argv[0] (a path, or a name searched in PATH) with its arguments.
  explicit ChildProcess(std::vector<std::string> argv, Streams streams = Streams::separate);
  // Kills it (SIGKILL) if it still runs, and removes its files.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Its exit code (128 + signal when killed), or nothing when it is still
  // running after limit.
  std::optional<int> wait(std::chrono::milliseconds limit);
  bool running();
  // SIGTERM, then waits for it; SIGKILL when it does not end within limit.
  int stop(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Whether it has ended by exiting rather than by a signal.
  bool exited_normally() const { return exit_code_ && !signalled_; }

  std::string out() const;
  std::string err() const;
  // Polls standard output until it holds text.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit) const;

 private:
  TempDir dir_{"ketra-child"};  // its standard output and error
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  bool signalled_ = false;
};

}  // namespace test_support
