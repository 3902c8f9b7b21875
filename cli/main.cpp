// ketra: the command-line companion of the Ketra Upgrade Tool. The same search
// and upgrade as the dialog, headless and scriptable, for many devices at once.

#include <CLI/CLI.hpp>
#include <cmath>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

#include "cli/address_text.h"
#include "cli/check_command.h"
#include "cli/exit_codes.h"
#include "cli/history_command.h"
#include "cli/history_text.h"
#include "cli/printable.h"
#include "cli/rollout_options.h"
#include "cli/search_command.h"
#include "cli/seconds.h"
#include "cli/upgrade_command.h"
#include "cli/usage_error.h"
#include "discovery/address_range.h"
#include "upgrade/device_address.h"
#include "ketra_version.h"

namespace {

// Strictly four decimal parts, and an address a device can have: the
// connection reads the text as inet_addr does, which would take "010" as octal
// and "1.2.3" as 1.2.0.3, and 0.0.0.0 would reach this very computer.
const CLI::Validator DEVICE_ADDRESS(
    [](const std::string& text) { return cli::address_problem_text(text, device_address_problem(text)); }, "IPV4");

const char* const EXIT_CODES_HELP =
    "Exit codes: 0 done; 1 a device did not succeed (or the image fails its check: CRC-32 or signature);\n"
    "2 nothing could be started (bad usage, unusable image, UDP port 8400 taken);\n"
    "3 upgrade halted: more devices failed than --max-failures allows;\n"
    "130 or 143: upgrade stopped by Ctrl-C or SIGTERM.";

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

// A bound in the words a person would use ("must be > 0"), where CLI11's own
// ranges print the largest double in full.
CLI::Validator bound(const char* relation, double limit) {
  return CLI::Validator(
      [relation, limit](const std::string& text) {
        double value = 0;
        try {
          value = std::stod(text);
        } catch (const std::exception&) {
          return "'" + text + "' is not a number";
        }
        const std::string_view r(relation);
        const bool ok = r == ">" ? value > limit : r == "\u2265" ? value >= limit : value <= limit;
        return ok ? std::string() : "must be " + std::string(relation) + " " + cli::seconds_text(limit) + ", not " + text;
      },
      "");
}
const CLI::Validator AT_LEAST_ZERO = bound("\u2265", 0);
const CLI::Validator AT_LEAST_ONE = bound("\u2265", 1);
const CLI::Validator ABOVE_ZERO = bound(">", 0);

// The whole message is the range's: CLI11 puts the option's name in front.
const CLI::Validator ADDRESS_RANGE(
    [](const std::string& text) { return discovery::parse_range(text).error; }, "");

std::vector<discovery::AddressRange> ranges_of(const std::vector<std::string>& texts) {
  std::vector<discovery::AddressRange> ranges;
  for (const std::string& text : texts) ranges.push_back(*discovery::parse_range(text).range);
  return ranges;
}

const std::string RANGE_HELP =
    "Also ask every host address of this range one by one, for devices behind a router that "
    "a broadcast does not reach (repeatable; at most a /" +
    std::to_string(discovery::LARGEST_RANGE_PREFIX) + ", such as 10.20.0.0/16)";
const std::string RATE_HELP =
    "With --range: requests per second, evenly spaced (1 to " +
    std::to_string(static_cast<long>(discovery::HIGHEST_REQUEST_RATE)) + ")";

// --range and --rate, the same on search and upgrade --all.
CLI::Option* add_range_options(CLI::App* command, std::vector<std::string>& ranges, double& rate) {
  CLI::Option* range = command->add_option("--range", ranges, RANGE_HELP)->type_name("CIDR")->check(ADDRESS_RANGE);
  command->add_option("--rate", rate, RATE_HELP)
      ->check(finite("a number of requests per second"))
      ->check(AT_LEAST_ONE)
      ->check(bound("\u2264", discovery::HIGHEST_REQUEST_RATE))
      ->capture_default_str()
      ->needs(range);
  return range;
}

// CLI11 would say only that a command is required, or that an argument was
// not expected: name the word it did not know and the ones it does.
std::optional<std::string> unknown_command(const CLI::App& app, int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return std::nullopt;
  std::string known;
  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (command->get_name() == argv[1]) return std::nullopt;
    known += (known.empty() ? "" : ", ") + command->get_name();
    names.push_back(command->get_name());
  }
  const std::string meant = cli::meant_name(argv[1], names);
  return "unknown command '" + cli::printable(argv[1], 0) + "'" +
         (meant.empty() ? std::string() : " (did you mean " + meant + "?)") + "; the commands are " + known +
         " ('ketra --help' says more)";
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
      ->check(AT_LEAST_ZERO)
      ->capture_default_str();
  search_cmd->add_option("--interface", search.interface,
                         "Search through this network interface only (default: every up, "
                         "broadcast-capable IPv4 interface)")
      ->type_name("NAME");
  std::vector<std::string> search_ranges;
  add_range_options(search_cmd, search_ranges, search.rate);
  search_cmd->add_flag("--json", search.json, "Print a JSON array of {\"id\", \"ip\", \"mac\"}");
  search_cmd->footer(
      "Exit codes: 0 the search ran (whether or not a device answered); 2 it could not run (UDP port\n"
      "8400 taken, unknown interface, no interface) or bad usage.");

  cli::CheckOptions check;
  CLI::App* check_cmd = app.add_subcommand(
      "check", "Check an image file's CRC-32 and, once keys are trusted, its signature, as the upgrade does");
  check_cmd->add_option("IMAGE", check.image,
                        "The image file, of any name (it is judged by its contents, not by a .img "
                        "extension); its signature is IMAGE.minisig")
      ->required();
  check_cmd->add_flag("--json", check.json, "Print the values as a JSON object");
  check_cmd->footer(
      "Trusted keys: minisign public keys (*.pub) in /etc/ketra/trusted-keys and\n"
      "$XDG_CONFIG_HOME/ketra/trusted-keys (~/.config/ketra/trusted-keys). With none, images are not\n"
      "signature-checked; with any, an image needs a signature by one of them.\n"
      "Exit codes: 0 the CRC-32 matches (and the signature is good or not checked); 1 the CRC-32 does\n"
      "not match or the signature is refused; 2 the file cannot be used, or key files are trusted but\n"
      "none of them can be used.");

  cli::UpgradeOptions upgrade;
  CLI::App* upgrade_cmd = app.add_subcommand(
      "upgrade", "Upgrade devices with one image, many at the same time");
  upgrade_cmd->add_option("IMAGE", upgrade.image,
                          "The image file, of any name (it is judged by its contents, not by a .img extension)")
      ->required();
  CLI::Option* ip_opt = upgrade_cmd->add_option("--ip", upgrade.ips, "A device to upgrade (repeatable)")
                            ->type_name("ADDR")
                            ->check(DEVICE_ADDRESS);
  CLI::Option* from_opt =
      upgrade_cmd->add_option("--from", upgrade.from,
                              "Upgrade the devices listed in FILE ('-': standard input): what 'ketra search "
                              "--json' printed, or one address per line")
          ->type_name("FILE");
  CLI::Option* all_opt =
      upgrade_cmd->add_flag("--all", upgrade.all, "Upgrade every device that answers a search");
  ip_opt->excludes(all_opt);
  from_opt->excludes(all_opt);
  upgrade_cmd->add_option("--wait", upgrade.wait_seconds,
                          "With --all: how long to collect answers after the last request, in seconds")
      ->check(FINITE)
      ->check(AT_LEAST_ZERO)
      ->capture_default_str()
      ->needs(all_opt);
  upgrade_cmd->add_option("--interface", upgrade.interface,
                          "With --all: search through this network interface only (default: every up, "
                          "broadcast-capable IPv4 interface)")
      ->type_name("NAME")
      ->needs(all_opt);
  std::vector<std::string> upgrade_ranges;
  add_range_options(upgrade_cmd, upgrade_ranges, upgrade.rate)->needs(all_opt);
  CLI::Option* reboot_opt =
      upgrade_cmd->add_flag("--reboot", upgrade.reboot, "Tell each device that succeeded to reboot");
  double confirm_seconds = 0;
  CLI::Option* confirm_opt =
      upgrade_cmd->add_option("--confirm", confirm_seconds,
                              "With --reboot: ask each rebooted device about once a second until it answers "
                              "again, for at most this many seconds; one that does not is a failure")
          ->type_name("SECONDS")
          ->check(FINITE)
          ->check(ABOVE_ZERO)
          ->needs(reboot_opt);
  upgrade_cmd->add_option("--jobs", upgrade.jobs, "At most this many devices in progress at once; the others wait")
      ->type_name("N")
      ->check(AT_LEAST_ONE)
      ->capture_default_str();
  upgrade_cmd->add_option("--retries", upgrade.retries,
                          "Try a device again up to N times when it did not get the whole image (no connection, "
                          "connection lost or device silent while sending); never after a reported failure, and "
                          "never once the whole image was sent")
      ->type_name("N")
      ->check(AT_LEAST_ZERO)
      ->capture_default_str();
  upgrade_cmd->add_flag("--json", upgrade.json,
                        "Print the summary as a JSON array of {\"ip\", \"id\", \"result\", \"reason\", \"detail\", "
                        "\"attempts\"} (with --confirm also \"confirmed\", \"back_after_s\"); progress goes "
                        "to standard error");
  upgrade_cmd->add_flag("--skip-done", upgrade.skip_done,
                        "Leave out every device whose last recorded upgrade with this same image (by its SHA-256) "
                        "succeeded, as the history says ('ketra history'); they are listed as skipped");
  upgrade_cmd->add_option("--history", upgrade.history,
                          "The history to read for --skip-done and to record every attempt in (default: "
                          "$KETRA_HISTORY, else this user's own), such as one journal that every user of a site "
                          "shares")
      ->type_name("FILE");
  upgrade_cmd->add_option("--exclude", upgrade.exclude,
                          "Never contact this device, named by its IP, ID or MAC as 'ketra history --device' "
                          "names one (repeatable); it is listed as skipped")
      ->type_name("ADDR|ID|MAC");
  upgrade_cmd->add_option("--exclude-from", upgrade.exclude_from,
                          "Never contact the devices named in this file, one IP, ID or MAC a line ('#' starts a "
                          "comment line)")
      ->type_name("FILE");
  upgrade_cmd->add_flag("--dry-run", upgrade.dry_run,
                        "Show each device in the order it would be upgraded, with its wave, and those left out; "
                        "send nothing to any device (a search for --all runs)");
  std::string waves_text, max_failures_text;
  upgrade_cmd->add_option("--waves", waves_text,
                          "Upgrade in waves of these sizes, as Ansible's serial gives them: counts or shares of "
                          "all the devices, the last repeated until every device is done (1,10,25%); a wave "
                          "starts once every device of the one before has its outcome")
      ->type_name("LIST")
      ->check(CLI::Validator([](const std::string& t) { return cli::waves_problem(t); }, ""));
  upgrade_cmd->add_option("--wave-pause", upgrade.wave_pause_seconds, "Wait this many seconds between waves")
      ->type_name("SECONDS")
      ->check(FINITE)
      ->check(AT_LEAST_ZERO);
  upgrade_cmd->add_option("--max-failures", max_failures_text,
                          "Halt once more than N devices (or P% of all of them) have not succeeded: none is "
                          "started after that, those in progress finish (exit code 3)")
      ->type_name("N|P%")
      ->check(CLI::Validator([](const std::string& t) { return cli::failure_limit_problem(t); }, ""));
  upgrade_cmd->add_option("--stall-timeout", upgrade.stall_timeout_seconds,
                          "Give up on a device that sends nothing for this many seconds")
      ->check(FINITE)
      ->check(ABOVE_ZERO)
      ->capture_default_str();
  upgrade_cmd->footer(
      "Exit codes: 0 every device reported success (and, with --confirm, came back); 1 any other\n"
      "outcome; 2 the image is unusable or nothing could be started; 3 halted by --max-failures;\n"
      "130 or 143 stopped by Ctrl-C or SIGTERM (the summary says what each device was doing).");

  cli::HistoryOptions history;
  CLI::App* history_cmd = app.add_subcommand(
      "history", "List the upgrades recorded on this computer by ketra and the dialog, newest start first");
  history_cmd->add_option("--device", history.device, "Only this device: its ID, IP or MAC, exactly")
      ->type_name("ID|IP|MAC");
  history_cmd->add_option("--run", history.run,
                          "Only the attempts of this run of ketra upgrade (the name it gave at its end)")
      ->type_name("RUN");
  history_cmd->add_option("--image", history.image,
                          "Only upgrades with this image file (the same SHA-256, whatever its name)")
      ->type_name("FILE");
  history_cmd->add_option("--since", history.since,
                          "Only upgrades started at or after DATE: YYYY-MM-DD (midnight UTC) or a UTC time "
                          "such as 2026-12-15T20:07:05Z")
      ->type_name("DATE")
      ->check(CLI::Validator([](const std::string& text) { return cli::since_problem(text); }, ""));
  history_cmd->add_option("--history", history.history,
                          "Read this history (default: $KETRA_HISTORY, else this user's own), such as a journal "
                          "fetched from a site")
      ->type_name("FILE");
  history_cmd->add_flag("--json", history.json, "Print a JSON array of the records as the history keeps them");
  history_cmd->footer("Exit codes: 0 listed (possibly nothing); 2 bad usage, or the history cannot be read.");

  if (const std::optional<std::string> unknown = unknown_command(app, argc, argv)) {
    std::cerr << "ketra: " << *unknown << '\n';
    return cli::EXIT_UNUSABLE;
  }
  // The command named, and the words after its name.
  CLI::App* named = &app;
  std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (argc >= 2 && command->get_name() == argv[1]) {
      named = command;
      words.erase(words.begin());
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() != 0) {
      std::cerr << cli::usage_error_text(*named, e.what(), words);
      return cli::EXIT_UNUSABLE;
    }
    // --help and --version.
    std::ostringstream out, err;
    app.exit(e, out, err);
    std::cout << out.str();
    std::cerr << cli::printable_lines(err.str());
    return cli::EXIT_DONE;
  }
  if (upgrade_cmd->parsed() && !upgrade.all && upgrade.ips.empty() && upgrade.from.empty()) {
    std::cerr << cli::usage_error_text(
        *upgrade_cmd, "name the devices with --ip ADDR (repeatable) or --from FILE, or use --all", {});
    return cli::EXIT_UNUSABLE;
  }

  if (confirm_opt->count() > 0) upgrade.confirm_seconds = confirm_seconds;
  if (!waves_text.empty()) upgrade.waves = cli::waves_of(waves_text);
  if (!max_failures_text.empty()) upgrade.max_failures = cli::failure_limit_of(max_failures_text);
  search.ranges = ranges_of(search_ranges);
  upgrade.ranges = ranges_of(upgrade_ranges);

  try {
    if (search_cmd->parsed()) return cli::run_search(search);
    if (check_cmd->parsed()) return cli::run_check(check);
    if (history_cmd->parsed()) return cli::run_history(history);
    return cli::run_upgrade(upgrade);
  } catch (const std::exception& e) {
    std::cerr << "ketra: " << cli::printable_lines(e.what()) << '\n';
    return cli::EXIT_UNUSABLE;
  }
}
