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

#include "platform/unique_fd.h"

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
  bool hang_up_burning = false;  // after the body, report burning once and close
  int chunk = 0;               // send records this many bytes at a time; 0 whole
  int reboot_wait_ms = 3000;   // how long to wait for the reboot after the result
  double flood_seconds = 0;    // after the body, "Sending:" records as fast as they go
  int reboot_downtime_ms = 0;  // down this long after the reboot command; negative: for good
};

void add_upgrade_options(CLI::App& app, UpgradeOptions& options);

class RebootDowntime;

class UpgradeEndpoint {
 public:
  // downtime: shared with the discovery side; a reboot command starts it.
  UpgradeEndpoint(const UpgradeOptions& options, RebootDowntime& downtime)
      : options_(options), downtime_(downtime) {}
  ~UpgradeEndpoint() { stop(); }
  UpgradeEndpoint(const UpgradeEndpoint&) = delete;
  UpgradeEndpoint& operator=(const UpgradeEndpoint&) = delete;

  // Listens on bind_address and starts accepting. Returns the port, or -1.
  // While the device is down after a reboot it does not listen at all, so
  // connections are refused as by a device that is off.
  int start(const std::string& bind_address);
  // Ends every connection and joins every thread.
  void stop();

 private:
  void accept_loop(std::stop_token stop);
  // The listening socket on bind_address_:port_, or -1.
  platform::UniqueFd open_listener();
  // Closes the listener while the device is down and opens it again after.
  void follow_downtime();

  UpgradeOptions options_;
  RebootDowntime& downtime_;
  std::string bind_address_;
  int port_ = 0;
  platform::UniqueFd listener_;  // the acceptor's alone once it runs
  std::mutex sessions_mutex_;
  struct Running {
    std::atomic<bool> done{false};
    std::jthread thread;
  };
  std::list<Running> sessions_;
  std::jthread acceptor_;
};
