// ketra-device-sim: a simulated device for tests, benchmarks and demos. With no
// options it behaves as a healthy device on 127.0.0.1; --bind 0.0.0.0 makes it
// one on every address (inside a network namespace of one's own, say), where
// it also takes connections to any loopback address, as a stand-in for many
// devices at once.

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "ketra_version.h"
#include "tools/device_sim/discovery_responder.h"
#include "tools/device_sim/ready_file.h"
#include "tools/device_sim/reboot_downtime.h"
#include "tools/device_sim/sample_image.h"
#include "tools/device_sim/sim_config.h"
#include "tools/device_sim/sim_log.h"
#include "tools/device_sim/upgrade_endpoint.h"

int main(int argc, char** argv) {
  CLI::App app{"Simulated Ketra device", "ketra-device-sim"};
  app.set_version_flag("--version", "ketra-device-sim " KETRA_VERSION);
  // An option given twice takes its last value: a script gives every device
  // the same options and one device more of its own, which win.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  SimConfig config;
  app.add_option("--bind", config.bind,
                 "address to listen on (0.0.0.0: every address). Bound to one address, the simulator hears only "
                 "searches sent to that address: a broadcast search (255.255.255.255) reaches a socket bound to "
                 "0.0.0.0 alone")
      ->capture_default_str()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--ready-file", config.ready_file, "write the real ports here once listening");

  UpgradeOptions upgrade_options;
  add_upgrade_options(app, upgrade_options);

  DiscoveryOptions discovery_options;
  add_discovery_options(app, discovery_options);

  std::string image_path;
  std::uint32_t image_size = 64 * 1024;
  app.add_option("--make-image", image_path, "write a valid sample image to PATH and exit");
  app.add_option("--size", image_size, "body length of the sample image");

  CLI11_PARSE(app, argc, argv);

  if (!image_path.empty()) {
    if (!make_sample_image(image_path, image_size)) {
      std::fprintf(stderr, "cannot write %s\n", image_path.c_str());
      return 1;
    }
    return 0;
  }

  // Every thread inherits the blocked signals; only main takes them, with sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // As many connections as the system allows: one simulator may serve a whole
  // site's worth of devices at once.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  RebootDowntime downtime(upgrade_options.reboot_downtime_ms);
  UpgradeEndpoint upgrade(upgrade_options, downtime);
  int upgrade_port = 0;
  if (!upgrade_options.disabled) {
    upgrade_port = upgrade.start(config.bind);
    if (upgrade_port < 0) {
      std::fprintf(stderr, "upgrade: cannot listen on %s:%d\n", config.bind.c_str(), upgrade_options.port);
      return 1;
    }
  }

  DiscoveryResponder discovery(discovery_options, downtime);
  int discovery_port = 0;
  if (!discovery_options.disabled) {
    discovery_port = discovery.start(config.bind);
    if (discovery_port < 0) {
      std::fprintf(stderr, "discovery: cannot listen on %s:%d\n", config.bind.c_str(), discovery_options.port);
      return 1;
    }
  }

  sim_log("ready: upgrade_port=%d discovery_port=%d", upgrade_port, discovery_port);
  if (!config.ready_file.empty() && !write_ready_file(config.ready_file, upgrade_port, discovery_port)) {
    std::fprintf(stderr, "cannot write %s\n", config.ready_file.c_str());
    return 1;
  }

  int signal = 0;
  sigwait(&signals, &signal);
  sim_log("stopping on signal %d", signal);
  discovery.stop();
  upgrade.stop();
  return 0;
}
