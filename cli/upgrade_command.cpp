#include "cli/upgrade_command.h"

#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>

#include "cli/colour.h"
#include "cli/device_address.h"
#include "cli/device_discovery.h"
#include "cli/device_file.h"
#include "cli/exit_codes.h"
#include "cli/image_check.h"
#include "cli/image_report_text.h"
#include "cli/json_output.h"
#include "cli/open_files.h"
#include "cli/scoped_message_box.h"
#include "cli/seconds.h"
#include "cli/signal_wait.h"
#include "cli/upgrade_run.h"
#include "cli/upgrade_summary.h"

namespace cli {
namespace {

std::uint32_t host_order(const std::string& ip) {
  in_addr addr{};
  ::inet_pton(AF_INET, ip.c_str(), &addr);
  return ntohl(addr.s_addr);
}

struct Targets {
  std::vector<Target> devices;
  std::vector<DeviceOutcome> unreachable;  // answered, but with no address to connect to
};

// Each address once, the first mention's id kept.
void add_target(Targets& targets, std::set<std::string>& seen, Target target) {
  if (seen.insert(target.ip).second) targets.devices.push_back(std::move(target));
}

// The devices that answer a search, once per address, in address order. Empty
// with exit_code set when there is nothing to upgrade.
std::optional<Targets> search_targets(const UpgradeOptions& options, SignalWait& signals, int& exit_code) {
  DiscoveryRequest request;
  request.wait = to_milliseconds(options.wait_seconds);
  request.ranges = options.ranges;
  request.rate = options.rate;
  request.who = "ketra upgrade";
  request.pause_until = [&signals](std::chrono::steady_clock::time_point t) { return signals.sleep_until(t); };
  const DiscoveryResult found = discover_devices(request);
  if (found.interrupted) {
    std::cerr << "ketra upgrade: interrupted during the search; nothing was sent\n";
    if (options.json) print_json(nlohmann::json::array());
    exit_code = SignalWait::exit_code(signals.first());
    return std::nullopt;
  }
  if (!found.error.empty()) {
    std::cerr << "ketra upgrade: " << found.error << '\n';
    exit_code = EXIT_UNUSABLE;
    return std::nullopt;
  }
  if (const std::string lost = lost_answers_text(found.answers_lost); !lost.empty()) {
    std::cerr << "ketra upgrade: " << lost << '\n';
  }
  Targets targets;
  std::set<std::string> seen;
  for (const FoundDevice& device : found.devices) {
    if (!device_address_problem(device.ip).empty()) {
      DeviceOutcome o;
      o.ip = device.ip;
      o.id = device.id;
      o.detail = "device '" + device.id + "' answered without a usable IPv4 address";
      targets.unreachable.push_back(std::move(o));
    } else {
      add_target(targets, seen, {device.ip, device.id});
    }
  }
  std::sort(targets.devices.begin(), targets.devices.end(),
            [](const Target& a, const Target& b) { return host_order(a.ip) < host_order(b.ip); });
  if (targets.devices.empty() && targets.unreachable.empty()) {
    std::cerr << "ketra upgrade: no device answered the search within " << seconds_text(options.wait_seconds)
              << " s; check the network, or wait longer with --wait\n";
    exit_code = EXIT_FAILED;
    return std::nullopt;
  }
  // Said before anything is sent: a search may bring in more than expected
  // (every answer counts, forged ones too).
  std::cerr << "ketra upgrade: " << found.devices.size() << " answer" << (found.devices.size() == 1 ? "" : "s")
            << " to the search, " << targets.devices.size() << " device" << (targets.devices.size() == 1 ? "" : "s")
            << " to upgrade\n";
  return targets;
}

std::optional<Targets> listed_targets(const UpgradeOptions& options) {
  Targets targets;
  std::set<std::string> seen;
  for (const std::string& ip : options.ips) add_target(targets, seen, {ip, std::nullopt});
  if (!options.from.empty()) {
    DeviceFile file = read_device_file(options.from);
    if (!file.error.empty()) {
      std::cerr << "ketra upgrade: --from " << file.error << "; nothing was sent\n";
      return std::nullopt;
    }
    for (ListedDevice& d : file.devices) add_target(targets, seen, {std::move(d.ip), std::move(d.id)});
    if (targets.devices.empty()) {
      std::cerr << "ketra upgrade: --from " << (options.from == "-" ? "standard input" : options.from)
                << " lists no device; nothing was sent\n";
      return std::nullopt;
    }
  }
  return targets;
}

// A live board needs a line per device on the screen: redrawing a line that has
// scrolled off the top would overwrite others.
bool fits_on_screen(std::FILE* out, std::size_t lines) {
  winsize size{};
  const std::size_t rows = ::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
  return lines < rows;
}

bool is_terminal(std::FILE* out) { return ::isatty(::fileno(out)) == 1; }

bool colour_for(std::FILE* out) {
  return colour_wanted(is_terminal(out), std::getenv("NO_COLOR"), std::getenv("TERM"));
}

// How many at once: as asked, unless the open files allowed leave no room.
std::size_t jobs_to_run(std::size_t asked, std::size_t devices, std::uint64_t file_limit) {
  const std::size_t wanted = std::min(asked, std::max<std::size_t>(devices, 1));
  // Not even the descriptors can be listed: take it that none is left.
  const std::uint64_t in_use = open_descriptor_count().value_or(file_limit);
  const std::size_t jobs = jobs_within_limit(wanted, file_limit, static_cast<std::size_t>(in_use));
  if (jobs < wanted) {
    std::cerr << "ketra upgrade: " << jobs << " device" << (jobs == 1 ? "" : "s")
              << " at a time instead of " << wanted << ": the limit of open files (" << file_limit
              << ") leaves no room for more; raise it with 'ulimit -n' for more at once\n";
  }
  return jobs;
}

}  // namespace

int run_upgrade(const UpgradeOptions& options) {
  // Read and checked once; the devices' connections share this image.
  ImageReport report = check_image(options.image);
  if (report.verdict != ImageReport::Verdict::good) {
    std::cerr << "ketra upgrade: " << image_problem_text(options.image, report)
              << "; nothing was sent (see 'ketra check " << options.image << "')\n";
    return EXIT_UNUSABLE;
  }
  // With keys trusted, only an image signed by one of them goes out.
  print_key_problems(std::cerr, "ketra upgrade", report);
  if (signature_refused(report)) {
    std::cerr << "ketra upgrade: " << signature_problem_text(options.image, report) << "; nothing was sent\n";
    return EXIT_UNUSABLE;
  }
  Targets targets;
  if (!options.all) {
    std::optional<Targets> listed = listed_targets(options);
    if (!listed) return EXIT_UNUSABLE;
    targets = std::move(*listed);
  }

  // From here on Ctrl-C is the run's to handle; no thread exists yet, so every
  // one started later has the signals blocked too.
  SignalWait signals;
  const std::uint64_t file_limit = raise_open_file_limit();

  if (options.all) {
    int exit_code = EXIT_DONE;
    std::optional<Targets> found = search_targets(options, signals, exit_code);
    if (!found) return exit_code;
    targets = std::move(*found);
  }

  // With --json standard output carries the summary alone; the progress goes
  // to standard error.
  std::FILE* progress_out = options.json ? stderr : stdout;
  RunPlan plan;
  plan.settings.image = std::move(report.image);
  plan.settings.reboot = options.reboot;
  plan.settings.stall_timeout = to_milliseconds(options.stall_timeout_seconds);
  plan.retries = options.retries;
  if (options.confirm_seconds) plan.confirm_within = to_milliseconds(*options.confirm_seconds);
  plan.progress_out = progress_out;
  plan.board_style.live = is_terminal(progress_out) && fits_on_screen(progress_out, targets.devices.size());
  plan.board_style.colour = colour_for(progress_out);
  plan.targets = targets.devices;

  UpgradeRun run(std::move(plan), signals);
  if (const std::string problem = run.prepare(); !problem.empty()) {
    std::cerr << "ketra upgrade: " << problem << "; nothing was sent\n";
    return EXIT_UNUSABLE;
  }
  // Counted once everything that stays open is, the port for the answers included.
  const std::size_t jobs = jobs_to_run(options.jobs, targets.devices.size(), file_limit);
  std::vector<DeviceOutcome> outcomes;
  {
    // The connection's own "connect error" box is replaced by the summary.
    ScopedMessageBox quiet(ScopedMessageBox::drop);
    outcomes = run.run(jobs);
  }

  outcomes.insert(outcomes.end(), targets.unreachable.begin(), targets.unreachable.end());
  SummaryStyle style;
  style.confirm_within_s = options.confirm_seconds;
  if (options.json) {
    print_json(summary_json(outcomes, style));
    std::cerr << "ketra upgrade: " << count_line(outcomes, style) << '\n';
  } else {
    style.colour = colour_for(stdout);
    std::cout << summary_text(outcomes, style) << std::flush;
  }
  print_hints(std::cerr, outcomes, options.stall_timeout_seconds);
  if (const int signal = signals.first()) {
    std::cerr << "ketra upgrade: interrupted (" << (signal == SIGINT ? "Ctrl-C" : "SIGTERM")
              << "): devices not yet done were left as the summary says\n";
    return SignalWait::exit_code(signal);
  }
  const bool all_succeeded = std::all_of(outcomes.begin(), outcomes.end(),
                                         [&](const DeviceOutcome& o) { return succeeded(o, style); });
  return all_succeeded ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace cli
