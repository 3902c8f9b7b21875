/*
 * Starts the simulator through ChildProcess and polls for the ready file it was told to write,
 * then takes the two ports from that file. running_ guards the shutdown: stop acts once, whether a
 * test or the destructor calls it first.
 */
#include "tests/support/device_sim_process.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/wait.h"
#include "tests/support/text_file.h"

namespace test_support {

const char* device_sim_path() {
#ifdef KETRA_DEVICE_SIM_PATH
  return KETRA_DEVICE_SIM_PATH;
#else
  // A bare name, which the spawn looks up in PATH.
  return "ketra-device-sim";
#endif
}

namespace {

int port_in(const std::string& ready, const std::string& key) {
  const auto at = ready.find(key + "=");
  // Reads the digits after the equals sign: upgrade_port=4000 gives 4000, and a missing key gives
  // -1.
  return at == std::string::npos ? -1 : std::atoi(ready.c_str() + at + key.size() + 1);
}

}  // namespace

DeviceSimProcess::DeviceSimProcess(std::vector<std::string> options,
                                   std::chrono::milliseconds start_limit) {
  if (!dir_.ok()) return;
  const std::string ready_path = dir_.path("ready");

  std::vector<std::string> args{device_sim_path()};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--ready-file");
  args.push_back(ready_path);
  process_.emplace(std::move(args), ChildProcess::Streams::merged);
  if (!process_->started()) return;

  running_ = true;
  bool exited = false;
  ready_ = wait_until(
      [&] {
        // An early exit ends the wait too; otherwise a simulator that fails at once would cost the
        // whole start_limit.
        if (!process_->running()) {
          exited = true;
          return true;
        }
        return ::access(ready_path.c_str(), F_OK) == 0;
      },
      start_limit);
  if (exited) {
    running_ = false;
    ready_ = false;
    return;
  }
  // On a timeout running_ stays true, so the destructor still ends the process.
  if (!ready_) return;
  const std::string ready = read_text(ready_path);
  upgrade_port_ = static_cast<std::uint16_t>(port_in(ready, "upgrade_port"));
  discovery_port_ = static_cast<std::uint16_t>(port_in(ready, "discovery_port"));
}

DeviceSimProcess::~DeviceSimProcess() {
  stop();
}

int DeviceSimProcess::stop() {
  if (!running_) return -1;
  running_ = false;
  const int code = process_->stop();
  // A death by signal is reported as -1, not as 128 plus the signal.
  return process_->exited_normally() ? code : -1;
}

std::string DeviceSimProcess::log() const { return process_ ? process_->out() : ""; }

bool DeviceSimProcess::wait_for_log(const std::string& text, std::chrono::milliseconds limit) const {
  return wait_until([&] { return log().find(text) != std::string::npos; }, limit);
}

}  // namespace test_support
