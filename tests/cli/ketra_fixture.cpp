#include "tests/cli/ketra_fixture.h"

#include <unistd.h>

#include "tests/support/user_folders.h"

namespace cli_test {

// Every ketra a test starts records its upgrades in a history of this
// process's own, never in the machine user's.
const test_support::UserFolders user_folders;

const test_support::UserFolders& folders() { return user_folders; }

const char* ketra_path() { return KETRA_PATH; }

KetraRun run_ketra(std::vector<std::string> args, std::chrono::milliseconds limit) {
  args.insert(args.begin(), ketra_path());
  ChildProcess ketra(std::move(args));
  KetraRun run;
  if (const std::optional<int> code = ketra.wait(limit)) run.exit_code = *code;
  else ketra.stop(std::chrono::seconds(1));
  run.out = ketra.out();
  run.err = ketra.err();
  return run;
}

namespace {

std::vector<std::string> loopback_options(const std::string& ip, std::vector<std::string> options) {
  std::vector<std::string> all = {"--bind", ip, "--port", "9800", "--no-discovery"};
  all.insert(all.end(), options.begin(), options.end());
  return all;
}

}  // namespace

LoopbackSim::LoopbackSim(const std::string& ip, std::vector<std::string> options)
    : DeviceSimProcess(loopback_options(ip, std::move(options)), std::chrono::seconds(20)) {}

}  // namespace cli_test
