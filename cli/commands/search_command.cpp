/*
 * Runs one search of the network and prints who answered, as a table or a JSON array.
 * add_search_command binds the options to shared storage, and its callback converts the ranges and
 * calls run_search. There the sweep comes first, then the answers go into the site's device store,
 * then they are printed. Standard output carries only the list, while notices, lost answers and
 * missing devices go to standard error. No answer at all still counts as a search that ran.
 */
#include "cli/commands/search_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/commands/option_checks.h"
#include "cli/commands/search_memory.h"
#include "cli/exit_codes.h"
#include "cli/text/devices_text.h"
#include "cli/text/json_output.h"
#include "cli/text/printable.h"
#include "cli/text/search_text.h"
#include "cli/text/seconds.h"
#include "discovery/sweep.h"
#include "site/journal_location.h"
#include "site/store_location.h"
#include "cli/text/words.h"

namespace cli {
namespace {

// Takes the devices by value because it rewrites them: each text goes through printable before it
// is measured, so the widths are those of what is printed.
void print_table(std::vector<discovery::FoundDevice> devices) {
  // Columns as wide as their characters, not their bytes.
  std::size_t id_width = 2;
  // Both widths start at 2, the length of the headings "ID" and "IP", so an empty list still lines
  // up. Two more are added as a gap: a longest ID of 12 characters gives a column of 14.
  std::size_t ip_width = 2;
  for (discovery::FoundDevice& d : devices) {
    d = {printable(d.id), printable(d.ip), printable(d.mac)};
    id_width = std::max(id_width, display_width(d.id));
    ip_width = std::max(ip_width, display_width(d.ip));
  }
  auto row = [&](const std::string& id, const std::string& ip, const std::string& mac) {
    std::cout << padded(id, id_width + 2) << padded(ip, ip_width + 2) << mac << '\n';
  };
  row("ID", "IP", "MAC");
  for (const discovery::FoundDevice& d : devices) row(d.id, d.ip, d.mac);
}

}  // namespace

int run_search(const SearchOptions& options) {
  discovery::SweepRequest request;
  request.wait = to_milliseconds(options.wait_seconds);
  request.only_interface = options.interface;
  request.ranges = options.ranges;
  request.rate = options.rate;
  // Only a search with ranges announces itself and reports progress; a plain broadcast search
  // stays silent while it waits.
  if (!request.ranges.empty()) {
    std::cerr << "ketra search: " << sweep_notice(request) << '\n';
    request.progress = sweep_progress_teller("ketra search");
  }
  const discovery::SweepResult found = discovery::sweep(request);
  // Leaves before the store is touched, so a search that could not run is not recorded as one that
  // no device answered.
  if (found.failure != discovery::SweepResult::Failure::none) {
    std::cerr << "ketra search: " << sweep_failure_text(found) << '\n';
    return EXIT_UNUSABLE;
  }
  // The site remembers whoever answered, and who did not.
  site::DeviceMemory memory(
      site::device_store_path(options.history.empty() ? site::default_journal_path() : options.history));
  const std::vector<site::KnownDevice> missing = remember_search(memory, found.devices, "ketra search");
  if (options.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const discovery::FoundDevice& d : found.devices) list.push_back({{"id", d.id}, {"ip", d.ip}, {"mac", d.mac}});
    print_json(list);
  } else {
    print_table(found.devices);
    // Said only beside the table; with --json an empty array is the whole answer.
    if (found.devices.empty()) {
      std::cerr << "ketra search: "
                << fill(_("no device answered within %1 s; check the cable and the interface, or wait longer with "
                          "--wait"),
                        {seconds_text(options.wait_seconds)})
                << '\n';
    }
  }
  // Standard error only: the JSON stays the plain array that scripts read.
  if (const std::string lost = lost_answers_text(found.answers_lost); !lost.empty()) {
    std::cerr << "ketra search: " << lost << '\n';
  }
  if (const std::string text = missing_devices_text(missing, site::now_millis()); !text.empty()) {
    std::cerr << "ketra search: " << text << '\n';
  }
  return EXIT_DONE;
}

}  // namespace cli

namespace cli {

void add_search_command(CLI::App& app, int& exit_code) {
  // The callback runs during parsing, after this function has returned, so the options live in
  // shared storage that its copied pointers keep alive. exit_code is held by reference and must
  // outlive app's parsing.
  auto options = std::make_shared<SearchOptions>();
  auto ranges = std::make_shared<std::vector<std::string>>();
  CLI::App* command =
      app.add_subcommand("search", _("List the devices that answer a search: ID, IP, MAC, newest first"));
  command->add_option("--wait", options->wait_seconds, _("How long to collect answers after the last request, in seconds"))
      ->check(finite_seconds())
      ->check(at_least_zero())
      ->capture_default_str();
  command->add_option("--interface", options->interface,
                      _("Search through this network interface only (default: every up, "
                        "broadcast-capable IPv4 interface)"))
      ->type_name("NAME");
  add_range_options(command, *ranges, options->rate);
  command->add_flag("--json", options->json, _("Print a JSON array of {\"id\", \"ip\", \"mac\"}"));
  command->add_option("--history", options->history,
                      _("Remember the answers in the known devices beside this history (default: $KETRA_HISTORY, "
                        "else this user's own)"))
      ->type_name("FILE");
  command->footer(
      _("Exit codes: 0 the search ran (whether or not a device answered); 2 it could not run (UDP port\n"
        "8400 taken, unknown interface, no interface) or bad usage."));
  command->callback([options, ranges, &exit_code] {
    // The texts can be converted here because CLI11 has already run the --range check on each of
    // them.
    options->ranges = ranges_of(*ranges);
    exit_code = run_search(*options);
  });
}

}  // namespace cli
