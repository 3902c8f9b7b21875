#pragma once
// What the command-line tests share: the built ketra and simulator, addresses
// of their own on loopback, simulated devices there, and image files.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/device_sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folders.h"

namespace cli_test {

using test_support::ChildProcess;

const char* ketra_path();

// The state and config folders every ketra of this process is given.
const test_support::UserFolders& folders();

// 127.0.1.x, x = this build's base + k (k below 80): the normal, asan and tsan builds may
// run side by side without meeting on port 9800.
std::string test_ip(int k);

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

// Writes body then a trailer whose image_len and image_crc default to the body's
// length and CRC-32. Returns path.
std::string write_image(const std::string& path, const std::vector<std::uint8_t>& body,
                        std::optional<std::uint32_t> image_len = std::nullopt,
                        std::optional<std::uint32_t> image_crc = std::nullopt);
std::vector<std::uint8_t> pattern_body(std::size_t len);

}  // namespace cli_test
