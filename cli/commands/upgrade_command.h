#pragma once
// ketra upgrade: one image to many devices, a bounded number at a time.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "discovery/address_range.h"
#include "discovery/request_pacing.h"
#include "fleet/batch.h"
#include "fleet/start_schedule.h"
#include "fleet/rollout.h"
#include "upgrade/app_upgrade.h"

namespace CLI {
class App;
}

namespace cli {

struct UpgradeOptions {
  std::string image;
  std::vector<std::string> ips;  // --ip, in the order given
  std::string from;              // --from: a file of devices ("-": standard input)
  bool all = false;              // every device that answers a search
  double wait_seconds = 3;       // how long --all listens for answers
  std::string interface;         // --all searches through this interface only (empty: every one)
  std::vector<discovery::AddressRange> ranges;    // --all also asks these address by address
  double rate = discovery::DEFAULT_REQUEST_RATE;  // requests per second to them
  bool reboot = false;
  std::optional<double> confirm_seconds;  // --confirm: wait this long for each to come back
  std::size_t jobs = fleet::DEFAULT_JOBS;  // devices in progress at once
  int retries = 0;                        // further attempts after an error before the whole image
  bool json = false;
  bool skip_done = false;  // leave out devices the history says run this image already
  std::string history;     // the journal to read and append to; empty: $KETRA_HISTORY or the user's own
  // Devices never to contact, each named by its IP, ID or MAC (as ketra
  // history --device matches), given one by one and in a file.
  std::vector<std::string> exclude;
  std::string exclude_from;
  double stall_timeout_seconds = DEFAULT_STALL_TIMEOUT_MS / 1000.0;
  // When the progress goes to a pipe or a file: the count line this often.
  double progress_every_seconds = 10;
  // A staged rollout: wave sizes (empty: all at once), the soak time between
  // waves, and how many devices may fail before the run halts.
  std::vector<fleet::DeviceCount> waves;
  double wave_pause_seconds = 0;
  std::optional<fleet::DeviceCount> max_failures;
  // Shows the plan and sends nothing to any device (a search for --all runs).
  bool dry_run = false;
  // Unattended: devices start only inside these daily windows (none: any
  // time); for this long the run waits for devices that could not be reached
  // (with --all, known devices that did not answer too), searching this often.
  std::vector<fleet::DailyWindow> windows;
  std::optional<std::chrono::seconds> persist;
  double search_every_seconds = 10;
  // Where the run's events (JSON lines) and metrics (Prometheus text) go; empty: nowhere.
  std::string events, metrics;
};

int run_upgrade(const UpgradeOptions& options);

// Declares `ketra upgrade` on app, its options and their checks, with a callback that runs it and
// leaves its exit code in exit_code.
void add_upgrade_command(CLI::App& app, int& exit_code);

}  // namespace cli
