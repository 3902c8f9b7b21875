// ketra: the command-line companion of the Ketra Upgrade Tool. The same search
// and upgrade as the dialog, headless and scriptable, for many devices at once.

#include <arpa/inet.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <exception>
#include <iostream>

#include "cli/address_range.h"
#include "cli/check_command.h"
#include "cli/exit_codes.h"
#include "cli/search_command.h"
#include "cli/upgrade_command.h"
#include "ketra_version.h"

namespace {

// Strictly four decimal parts: the connection reads the text as inet_addr does,
// which would take "010" as octal and "1.2.3" as 1.2.0.3.
const CLI::Validator DOTTED_IPV4(
    [](const std::string& text) {
      in_addr addr{};
      return ::inet_pton(AF_INET, text.c_str(), &addr) == 1
                 ? std::string()
                 : "'" + text + "' is not an IPv4 address in dotted form, such as 192.168.1.20";
    },
    "IPV4");

const char* const EXIT_CODES_HELP =
    "Exit codes: 0 done; 1 a device did not succeed (or the image's CRC-32 does not match);\n"
    "2 nothing could be started (bad usage, unusable image, UDP port 8400 taken).";

// NaN and infinity parse as numbers and slip through range checks.
CLI::Validator finite(const std::string& what) {
  return CLI::Validator(
      [what](const std::string& text) {
        try {
          std::size_t used = 0;
          if (std::isfinite(std::stod(text, &used)) && used == text.size()) return std::string();
        } catch (const std::exception&) {
        }
        return "'" + text + "' is not " + what;
      },
      "");
}
const CLI::Validator FINITE = finite("a number of seconds");

// The whole message is the range's: CLI11 puts the option's name in front.
const CLI::Validator ADDRESS_RANGE(
    [](const std::string& text) { return cli::parse_range(text).error; }, "");

std::vector<cli::AddressRange> ranges_of(const std::vector<std::string>& texts) {
  std::vector<cli::AddressRange> ranges;
  for (const std::string& text : texts) ranges.push_back(*cli::parse_range(text).range);
  return ranges;
}

const std::string RANGE_HELP =
    "Also ask every host address of this range one by one, for devices behind a router that "
    "a broadcast does not reach (repeatable; at most a /" +
    std::to_string(cli::LARGEST_RANGE_PREFIX) + ", such as 10.20.0.0/16)";
const std::string RATE_HELP =
    "With --range: requests per second, evenly spaced (1 to " +
    std::to_string(static_cast<long>(cli::HIGHEST_REQUEST_RATE)) + ")";

// --range and --rate, the same on search and upgrade --all.
CLI::Option* add_range_options(CLI::App* command, std::vector<std::string>& ranges, double& rate) {
  CLI::Option* range = command->add_option("--range", ranges, RANGE_HELP)->type_name("CIDR")->check(ADDRESS_RANGE);
  command->add_option("--rate", rate, RATE_HELP)
      ->check(finite("a number of requests per second"))
      ->check(CLI::Range(1.0, cli::HIGHEST_REQUEST_RATE))
      ->capture_default_str()
      ->needs(range);
  return range;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Finds Ketra devices on the local network and upgrades their firmware.", "ketra"};
  app.set_version_flag("--version", "ketra " KETRA_VERSION);
  app.require_subcommand(1);
  app.footer(EXIT_CODES_HELP);

  cli::SearchOptions search;
  CLI::App* search_cmd = app.add_subcommand(
      "search", "List the devices that answer a search: ID, IP, MAC, newest first");
  search_cmd->add_option("--wait", search.wait_seconds,
                         "How long to collect answers after the last request, in seconds")
      ->check(FINITE)
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  search_cmd->add_option("--interface", search.interface,
                         "Search through this network interface only (default: every up, "
                         "broadcast-capable IPv4 interface)")
      ->type_name("NAME");
  std::vector<std::string> search_ranges;
  add_range_options(search_cmd, search_ranges, search.rate);
  search_cmd->add_flag("--json", search.json, "Print a JSON array of {\"id\", \"ip\", \"mac\"}");

  cli::CheckOptions check;
  CLI::App* check_cmd = app.add_subcommand(
      "check", "Check an image file's CRC-32 as the upgrade does");
  check_cmd->add_option("IMAGE", check.image, "The image file (*.img)")->required();
  check_cmd->add_flag("--json", check.json, "Print the values as a JSON object");
  check_cmd->footer("Exit codes: 0 the CRC-32 matches; 1 it does not; 2 the file cannot be used.");

  cli::UpgradeOptions upgrade;
  CLI::App* upgrade_cmd = app.add_subcommand(
      "upgrade", "Upgrade several devices with one image, all at the same time");
  upgrade_cmd->add_option("IMAGE", upgrade.image, "The image file (*.img)")->required();
  CLI::Option* ip_opt = upgrade_cmd->add_option("--ip", upgrade.ips, "A device to upgrade (repeatable)")
                            ->type_name("ADDR")
                            ->check(DOTTED_IPV4);
  CLI::Option* all_opt =
      upgrade_cmd->add_flag("--all", upgrade.all, "Upgrade every device that answers a search");
  ip_opt->excludes(all_opt);
  upgrade_cmd->add_option("--wait", upgrade.wait_seconds,
                          "With --all: how long to collect answers after the last request, in seconds")
      ->check(FINITE)
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str()
      ->needs(all_opt);
  std::vector<std::string> upgrade_ranges;
  add_range_options(upgrade_cmd, upgrade_ranges, upgrade.rate)->needs(all_opt);
  upgrade_cmd->add_flag("--reboot", upgrade.reboot, "Tell each device that succeeded to reboot");
  upgrade_cmd->add_flag("--json", upgrade.json,
                        "Print the summary as a JSON array of {\"ip\", \"result\", \"detail\"}; "
                        "progress goes to standard error");
  upgrade_cmd->add_option("--stall-timeout", upgrade.stall_timeout_seconds,
                          "Give up on a device that sends nothing for this many seconds")
      ->check(FINITE)
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  upgrade_cmd->footer(
      "Exit codes: 0 every device reported success; 1 any other outcome; 2 the image is unusable or\n"
      "nothing could be started.");

  try {
    app.parse(argc, argv);
    if (upgrade_cmd->parsed() && !upgrade.all && upgrade.ips.empty()) {
      throw CLI::RequiredError("name the devices with --ip ADDR (repeatable) or use --all");
    }
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? cli::EXIT_DONE : cli::EXIT_UNUSABLE;
  }

  search.ranges = ranges_of(search_ranges);
  upgrade.ranges = ranges_of(upgrade_ranges);

  try {
    if (search_cmd->parsed()) return cli::run_search(search);
    if (check_cmd->parsed()) return cli::run_check(check);
    return cli::run_upgrade(upgrade);
  } catch (const std::exception& e) {
    std::cerr << "ketra: " << e.what() << '\n';
    return cli::EXIT_UNUSABLE;
  }
}
