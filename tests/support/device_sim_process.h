#pragma once
// Runs ketra-device-sim as a child process for one test: starts it with the
// given options plus --ready-file, waits (bounded) until it listens, reads its
// real ports, and ends it by its pid with SIGTERM. Its log goes to a file the
// test can read.
//
//   DeviceSimProcess sim({"--bind", "127.0.0.1", "--port", "0", "--no-discovery"});
//   ASSERT_TRUE(sim.ready()) << sim.log();
//   upgrade.connect("127.0.0.1", sim.upgrade_port());

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace test_support {

// Path of the built ketra-device-sim.
const char* device_sim_path();

class DeviceSimProcess {
 public:
  explicit DeviceSimProcess(std::vector<std::string> options,
                            std::chrono::milliseconds start_limit = std::chrono::seconds(10));
  ~DeviceSimProcess();
  DeviceSimProcess(const DeviceSimProcess&) = delete;
  DeviceSimProcess& operator=(const DeviceSimProcess&) = delete;

  bool ready() const { return ready_; }
  std::uint16_t upgrade_port() const { return upgrade_port_; }
  std::uint16_t discovery_port() const { return discovery_port_; }
  pid_t pid() const { return running_ ? process_->pid() : -1; }

  // Everything it logged so far.
  std::string log() const;
  // Waits until its log holds text.
  bool wait_for_log(const std::string& text,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Sends SIGTERM and reaps it; returns its exit status (-1 if not a clean exit).
  int stop();

 private:
  TempDir dir_{"ketra-sim"};  // holds the ready file
  std::optional<ChildProcess> process_;
  bool running_ = false;  // started, and neither ended by itself nor stopped
  bool ready_ = false;
  std::uint16_t upgrade_port_ = 0;
  std::uint16_t discovery_port_ = 0;
};

}  // namespace test_support
