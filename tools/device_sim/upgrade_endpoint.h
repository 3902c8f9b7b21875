#pragma once
// The device's upgrade side: takes the trailer and the body on TCP, checks the
// body's CRC-32, reports progress and the result in 136-byte records, and waits a
// while for the reboot command. Several connections are served at once.

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace CLI {
class App;
}

struct UpgradeOptions {
  int port = 9800;
  bool disabled = false;       // --no-upgrade
  int burn_ms = 1000;
  bool fail_burn = false;
  long long close_after = -1;  // close after this many received bytes; -1 never
  bool silent = false;
  bool unknown_record = false;
  bool short_record = false;
  bool stall = false;
  int chunk = 0;               // send records this many bytes at a time; 0 whole
  int reboot_wait_ms = 3000;   // how long to wait for the reboot after the result
  double flood_seconds = 0;    // after the body, "Sending:" records as fast as they go
};

void add_upgrade_options(CLI::App& app, UpgradeOptions& options);

class UpgradeEndpoint {
 public:
  explicit UpgradeEndpoint(const UpgradeOptions& options) : options_(options) {}
  ~UpgradeEndpoint() { stop(); }
  UpgradeEndpoint(const UpgradeEndpoint&) = delete;
  UpgradeEndpoint& operator=(const UpgradeEndpoint&) = delete;

  // Listens on bind_address and starts accepting. Returns the port, or -1.
  int start(const std::string& bind_address);
  // Ends every connection and joins every thread.
  void stop();

 private:
  void accept_loop(std::stop_token stop);

  UpgradeOptions options_;
  int listener_ = -1;
  std::mutex sessions_mutex_;
  struct Running {
    std::atomic<bool> done{false};
    std::jthread thread;
  };
  std::list<Running> sessions_;
  std::jthread acceptor_;
};
