#pragma once
// What the command-line tests share: the built ketra and simulator, addresses
// simulated devices on loopback addresses of their own (tests/support/test_network.h),
// and image files (tests/support/image_file.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/device_sim_process.h"
#include "tests/support/image_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folders.h"

namespace cli_test {

using test_support::ChildProcess;

const char* ketra_path();

// The state and config folders every ketra of this process is given.
const test_support::UserFolders& folders();

struct KetraRun {
  int exit_code = -1;  // -1: it did not end within the limit (and was killed)
  std::string out;
  std::string err;
};
KetraRun run_ketra(std::vector<std::string> args,
                   std::chrono::milliseconds limit = std::chrono::seconds(60));

// A simulated device's upgrade side on ip:9800 (no discovery), waited for
// longer than usual: the sanitizer builds start it slowly.
class LoopbackSim : public test_support::DeviceSimProcess {
 public:
  explicit LoopbackSim(const std::string& ip, std::vector<std::string> options = {});
  bool wait_for_log(const std::string& text,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    return DeviceSimProcess::wait_for_log(text, limit);
  }
};

using test_support::TempDir;

}  // namespace cli_test
