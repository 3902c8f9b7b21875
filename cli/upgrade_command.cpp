#include "cli/upgrade_command.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "cli/device_discovery.h"
#include "cli/device_upgrade.h"
#include "cli/exit_codes.h"
#include "cli/image_check.h"
#include "cli/image_report_text.h"
#include "cli/json_output.h"
#include "cli/printable.h"
#include "cli/scoped_message_box.h"
#include "cli/seconds.h"
#include "upgrade/app_upgrade.h"

namespace cli {
namespace {

bool is_dotted_ipv4(const std::string& text) {
  in_addr addr{};
  return ::inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

std::uint32_t host_order(const std::string& ip) {
  in_addr addr{};
  ::inet_pton(AF_INET, ip.c_str(), &addr);
  return ntohl(addr.s_addr);
}

struct Targets {
  std::vector<std::string> ips;
  std::vector<DeviceOutcome> unreachable;  // answered, but with no address to connect to
};

// The devices that answer a search, once per address, in address order.
std::optional<Targets> search_targets(const UpgradeOptions& options, int& exit_code) {
  DiscoveryRequest request;
  request.wait = to_milliseconds(options.wait_seconds);
  request.ranges = options.ranges;
  request.rate = options.rate;
  request.who = "ketra upgrade";
  const DiscoveryResult found = discover_devices(request);
  if (!found.error.empty()) {
    std::cerr << "ketra upgrade: " << found.error << '\n';
    exit_code = EXIT_UNUSABLE;
    return std::nullopt;
  }
  if (const std::string lost = lost_answers_text(found.answers_lost); !lost.empty()) {
    std::cerr << "ketra upgrade: " << lost << '\n';
  }
  Targets targets;
  for (const FoundDevice& device : found.devices) {
    if (!is_dotted_ipv4(device.ip)) {
      targets.unreachable.push_back({device.ip, DeviceOutcome::Result::error,
                                     "device '" + device.id + "' answered without a usable IPv4 address"});
    } else if (std::find(targets.ips.begin(), targets.ips.end(), device.ip) == targets.ips.end()) {
      targets.ips.push_back(device.ip);
    }
  }
  std::sort(targets.ips.begin(), targets.ips.end(),
            [](const std::string& a, const std::string& b) { return host_order(a) < host_order(b); });
  if (targets.ips.empty() && targets.unreachable.empty()) {
    std::cerr << "ketra upgrade: no device answered the search within " << seconds_text(options.wait_seconds)
              << " s; check the network, or wait longer with --wait\n";
    exit_code = EXIT_FAILED;
    return std::nullopt;
  }
  return targets;
}

const char* result_name(DeviceOutcome::Result result) {
  switch (result) {
    case DeviceOutcome::Result::success: return "success";
    case DeviceOutcome::Result::failure: return "failure";
    case DeviceOutcome::Result::error: break;
  }
  return "error";
}

void print_summary(const std::vector<DeviceOutcome>& outcomes, bool json) {
  if (json) {
    nlohmann::json list = nlohmann::json::array();
    for (const DeviceOutcome& o : outcomes) {
      list.push_back({{"ip", o.ip}, {"result", result_name(o.result)}, {"detail", o.detail}});
    }
    print_json(list);
    return;
  }
  std::size_t width = 0;
  for (const DeviceOutcome& o : outcomes) width = std::max(width, printable(o.ip).size());
  std::cout << "Summary:\n";
  for (const DeviceOutcome& o : outcomes) {
    const std::string ip = printable(o.ip);
    std::cout << ip << std::string(width - ip.size() + 2, ' ');
    switch (o.result) {
      case DeviceOutcome::Result::success:
        std::cout << "Success" << (o.detail.empty() ? "" : " (" + o.detail + ")");
        break;
      case DeviceOutcome::Result::failure: std::cout << "Failure"; break;
      case DeviceOutcome::Result::error: std::cout << "Error: " << printable(o.detail); break;
    }
    std::cout << '\n';
  }
}

// What to try after each kind of ending, said once however many devices had it.
void print_hints(const std::vector<DeviceOutcome>& outcomes, double stall_timeout_seconds) {
  const struct {
    DeviceOutcome::Result result;
    const char* detail_start;
    std::string hint;
  } hints[] = {
      {DeviceOutcome::Result::failure, "", "a device reported failure: it could not take the image; try again, "
                                           "and check that the image is meant for that device"},
      {DeviceOutcome::Result::error, "connect refused",
       "connect refused: nothing listens on TCP port 9800 there; check the address ('ketra search' lists the "
       "devices)"},
      {DeviceOutcome::Result::error, "connect timed out",
       "connect timed out: no answer from that address; check the address, the cable and the device's power"},
      {DeviceOutcome::Result::error, "connect failed",
       "connect failed: the address cannot be reached from here; check the address and the routes"},
      {DeviceOutcome::Result::error, "cannot open a socket",
       "cannot open a socket: the system gave ketra no socket for that device (\"Too many open files\": "
       "upgrade fewer devices at once, or raise the limit with 'ulimit -n')"},
      {DeviceOutcome::Result::error, "connection lost",
       "connection lost: the device hung up before it reported a result; check it and upgrade it again"},
      {DeviceOutcome::Result::error, "device silent",
       "device silent: it stopped reporting; check it and upgrade it again (a slow device may need more than "
       "--stall-timeout " + seconds_text(stall_timeout_seconds) + ")"},
  };
  for (const auto& h : hints) {
    const bool seen = std::any_of(outcomes.begin(), outcomes.end(), [&](const DeviceOutcome& o) {
      return o.result == h.result && o.detail.rfind(h.detail_start, 0) == 0;
    });
    if (seen) std::cerr << "ketra upgrade: " << h.hint << '\n';
  }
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

  Targets targets;
  if (options.all) {
    int exit_code = EXIT_DONE;
    std::optional<Targets> found = search_targets(options, exit_code);
    if (!found) return exit_code;
    targets = std::move(*found);
  } else {
    for (const std::string& ip : options.ips) {
      if (std::find(targets.ips.begin(), targets.ips.end(), ip) == targets.ips.end()) targets.ips.push_back(ip);
    }
  }

  UpgradeSettings settings;
  settings.image = std::move(report.image);
  settings.reboot = options.reboot;
  settings.stall_timeout = to_milliseconds(options.stall_timeout_seconds);

  // With --json standard output carries the summary alone; the progress goes
  // to standard error.
  std::FILE* progress_out = options.json ? stderr : stdout;
  ProgressBoard board(progress_out, ::isatty(::fileno(progress_out)) == 1, targets.ips);
  // The connection's own "connect error" box is replaced by the summary.
  ScopedMessageBox quiet(ScopedMessageBox::drop);

  std::vector<std::unique_ptr<DeviceUpgrade>> devices;
  std::vector<DeviceOutcome> outcomes(targets.ips.size());
  for (std::size_t row = 0; row < targets.ips.size(); ++row) {
    devices.push_back(std::make_unique<DeviceUpgrade>(targets.ips[row], settings, board, row));
  }
  {
    std::vector<std::jthread> runs;
    for (std::size_t row = 0; row < devices.size(); ++row) {
      runs.emplace_back([&, row] { outcomes[row] = devices[row]->run(); });
    }
  }
  devices.clear();

  outcomes.insert(outcomes.end(), targets.unreachable.begin(), targets.unreachable.end());
  print_summary(outcomes, options.json);
  print_hints(outcomes, options.stall_timeout_seconds);
  const bool all_succeeded = std::all_of(outcomes.begin(), outcomes.end(), [](const DeviceOutcome& o) {
    return o.result == DeviceOutcome::Result::success;
  });
  return all_succeeded ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace cli
