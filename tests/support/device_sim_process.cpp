#include "tests/support/device_sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/wait.h"

extern char** environ;

namespace test_support {

const char* device_sim_path() {
#ifdef KETRA_DEVICE_SIM_PATH
  return KETRA_DEVICE_SIM_PATH;
#else
  return "ketra-device-sim";
#endif
}

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int port_in(const std::string& ready, const std::string& key) {
  const auto at = ready.find(key + "=");
  return at == std::string::npos ? -1 : std::atoi(ready.c_str() + at + key.size() + 1);
}

}  // namespace

DeviceSimProcess::DeviceSimProcess(std::vector<std::string> options,
                                   std::chrono::milliseconds start_limit) {
  char dir_template[] = "/tmp/ketra-sim-XXXXXX";
  if (!::mkdtemp(dir_template)) return;
  dir_ = dir_template;
  const std::string ready_path = dir_ + "/ready";
  const std::string log_path = dir_ + "/log";

  std::vector<std::string> args{device_sim_path()};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--ready-file");
  args.push_back(ready_path);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    return;
  }

  bool exited = false;
  ready_ = wait_until(
      [&] {
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          exited = true;
          return true;
        }
        return ::access(ready_path.c_str(), F_OK) == 0;
      },
      start_limit);
  if (exited) {
    pid_ = -1;
    ready_ = false;
    return;
  }
  if (!ready_) return;
  const std::string ready = read_file(ready_path);
  upgrade_port_ = static_cast<std::uint16_t>(port_in(ready, "upgrade_port"));
  discovery_port_ = static_cast<std::uint16_t>(port_in(ready, "discovery_port"));
}

DeviceSimProcess::~DeviceSimProcess() {
  stop();
  if (!dir_.empty()) {
    ::unlink((dir_ + "/ready").c_str());
    ::unlink((dir_ + "/log").c_str());
    ::rmdir(dir_.c_str());
  }
}

int DeviceSimProcess::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DeviceSimProcess::log() const { return dir_.empty() ? "" : read_file(dir_ + "/log"); }

bool DeviceSimProcess::wait_for_log(const std::string& text, std::chrono::milliseconds limit) const {
  return wait_until([&] { return log().find(text) != std::string::npos; }, limit);
}

}  // namespace test_support
