/*
 * Runs one device search and prints the devices found to standard output, as a table or as JSON,
 * with notices and failures on standard error. run_search turns the options into a SweepRequest,
 * hands it to discovery::sweep and prints from the result. Finding no device still returns
 * EXIT_DONE; a failed sweep returns EXIT_UNUSABLE before anything is listed.
 */
#include "cli/search_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "cli/printable.h"
#include "cli/search_text.h"
#include "cli/seconds.h"
#include "discovery/sweep.h"

namespace cli {
namespace {

// Takes a copy, since each field is replaced by its printable form before it is measured; widths
// taken from the raw text might not fit what is shown.
void print_table(std::vector<discovery::FoundDevice> devices) {
  // Columns as wide as their characters, not their bytes.
  std::size_t id_width = 2;
  // Both widths start at 2, the width of the headings ID and IP. With ids 4 and 9 columns wide,
  // the IP column starts after 11.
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
  // Printed before the sweep starts, so it is there to read while the search runs.
  if (!request.ranges.empty()) std::cerr << "ketra search: " << sweep_notice(request) << '\n';
  const discovery::SweepResult found = discovery::sweep(request);
  if (found.failure != discovery::SweepResult::Failure::none) {
    std::cerr << "ketra search: " << sweep_failure_text(found) << '\n';
    return EXIT_UNUSABLE;
  }
  if (options.json) {
    // Made an array explicitly, so that a search without devices prints an empty array and not
    // null.
    nlohmann::json list = nlohmann::json::array();
    for (const discovery::FoundDevice& d : found.devices) list.push_back({{"id", d.id}, {"ip", d.ip}, {"mac", d.mac}});
    print_json(list);
  } else {
    print_table(found.devices);
    if (found.devices.empty()) {
      std::cerr << "ketra search: no device answered within " << seconds_text(options.wait_seconds)
                << " s; check the cable and the interface, or wait longer with --wait\n";
    }
  }
  // Standard error only: the JSON stays the plain array that scripts read.
  if (const std::string lost = lost_answers_text(found.answers_lost); !lost.empty()) {
    std::cerr << "ketra search: " << lost << '\n';
  }
  return EXIT_DONE;
}

}  // namespace cli
