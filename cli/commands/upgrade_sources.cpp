#include "cli/commands/upgrade_sources.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "cli/commands/search_memory.h"
#include "cli/exit_codes.h"
#include "cli/text/address_text.h"
#include "cli/text/devices_text.h"
#include "cli/text/json_output.h"
#include "cli/text/printable.h"
#include "cli/text/search_text.h"
#include "cli/text/seconds.h"
#include "discovery/sweep.h"
#include "fleet/address_list.h"
#include "fleet/targets.h"
#include "cli/text/words.h"

namespace cli {

std::optional<std::vector<fleet::Target>> listed_devices(const UpgradeOptions& options) {
  std::vector<fleet::Target> named;
  for (const std::string& ip : options.ips) named.push_back({ip, std::nullopt, std::nullopt});
  if (options.from.empty()) return named;
  const std::string name = options.from == "-" ? std::string(_("standard input")) : printable(options.from, 0);
  std::ifstream opened;
  if (options.from != "-") {
    opened.open(options.from, std::ios::binary);
    if (!opened) {
      std::cerr << "ketra upgrade: --from " << name << ": " << fill(_("%1; nothing was sent"), {std::strerror(errno)})
                << '\n';
      return std::nullopt;
    }
  }
  fleet::AddressList file = fleet::read_address_list(options.from == "-" ? std::cin : opened);
  if (!file.ok()) {
    std::cerr << "ketra upgrade: --from " << name << ": "
              << fill(_("%1; nothing was sent"), {address_list_problem_text(file.problem)}) << '\n';
    return std::nullopt;
  }
  if (file.targets.empty() && named.empty()) {
    std::cerr << "ketra upgrade: --from " << fill(_("%1 lists no device; nothing was sent"), {name}) << '\n';
    return std::nullopt;
  }
  for (fleet::Target& t : file.targets) named.push_back(std::move(t));
  return named;
}

std::optional<SearchedDevices> searched_devices(const UpgradeOptions& options, SignalWait& signals,
                                                site::DeviceMemory& memory, int& exit_code) {
  discovery::SweepRequest request;
  request.wait = to_milliseconds(options.wait_seconds);
  request.ranges = options.ranges;
  request.only_interface = options.interface;
  request.rate = options.rate;
  request.pause_until = [&signals](std::chrono::steady_clock::time_point t) { return signals.sleep_until(t); };
  if (!request.ranges.empty()) {
    std::cerr << "ketra upgrade: " << sweep_notice(request) << '\n';
    request.progress = sweep_progress_teller("ketra upgrade");
  }
  const discovery::SweepResult found = discovery::sweep(request);
  if (found.interrupted) {
    std::cerr << "ketra upgrade: " << _("interrupted during the search; nothing was sent") << '\n';
    if (options.json) print_json(nlohmann::json::array());
    exit_code = SignalWait::exit_code(signals.first());
    return std::nullopt;
  }
  if (found.failure != discovery::SweepResult::Failure::none) {
    std::cerr << "ketra upgrade: " << sweep_failure_text(found) << '\n';
    exit_code = EXIT_UNUSABLE;
    return std::nullopt;
  }
  if (const std::string lost = lost_answers_text(found.answers_lost); !lost.empty()) {
    std::cerr << "ketra upgrade: " << lost << '\n';
  }
  // Remembered whether or not anyone answered: a site where nobody did has
  // every known device missing.
  std::vector<site::KnownDevice> missing = remember_search(memory, found.devices, "ketra upgrade");
  fleet::SearchTargets from_search = fleet::targets_of(found.devices);
  if (from_search.targets.empty() && from_search.refused.empty()) {
    std::cerr << "ketra upgrade: "
              << fill(_("no device answered the search within %1 s; check the network, or wait longer with --wait"),
                      {seconds_text(options.wait_seconds)})
              << '\n';
    if (const std::string text = missing_devices_text(missing, site::now_millis()); !text.empty()) {
      std::cerr << "ketra upgrade: " << text << '\n';
    }
    exit_code = EXIT_FAILED;
    return std::nullopt;
  }
  SearchedDevices searched;
  searched.answers = found.devices.size();
  searched.named = std::move(from_search.targets);
  searched.missing = std::move(missing);
  for (fleet::RefusedAnswer& refused : from_search.refused) searched.named.push_back(std::move(refused.target));
  return searched;
}

std::optional<std::vector<std::string>> exclusions(const UpgradeOptions& options) {
  std::vector<std::string> names = options.exclude;
  if (options.exclude_from.empty()) return names;
  std::ifstream file(options.exclude_from, std::ios::binary);
  if (!file) {
    std::cerr << "ketra upgrade: --exclude-from " << printable(options.exclude_from, 0) << ": "
              << fill(_("%1; nothing was sent"), {std::strerror(errno)}) << '\n';
    return std::nullopt;
  }
  for (std::string line; std::getline(file, line);) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t last = line.find_last_not_of(" \t\r");
    names.push_back(line.substr(first, last - first + 1));
  }
  return names;
}

}  // namespace cli
