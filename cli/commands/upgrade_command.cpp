#include "cli/commands/upgrade_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>

#include "cli/commands/option_checks.h"
#include "cli/commands/rollout_options.h"
#include "cli/commands/upgrade_plan.h"
#include "cli/commands/upgrade_run.h"
#include "cli/exit_codes.h"
#include "cli/terminal/colour.h"
#include "cli/terminal/signal_wait.h"
#include "cli/terminal/terminal.h"
#include "cli/text/address_text.h"
#include "cli/text/history_text.h"
#include "cli/text/image_report_text.h"
#include "cli/text/json_output.h"
#include "cli/text/printable.h"
#include "cli/text/search_text.h"
#include "cli/text/seconds.h"
#include "cli/text/upgrade_summary.h"
#include "discovery/sweep.h"
#include "fleet/address_list.h"
#include "fleet/history/done_devices.h"
#include "fleet/history/history_journal.h"
#include "fleet/history/journal_location.h"
#include "fleet/history_entries.h"
#include "fleet/open_files.h"
#include "fleet/targets.h"
#include "upgrade/image_check.h"

namespace cli {
namespace {

struct Targets {
  std::vector<fleet::Target> devices;
  std::vector<SummaryRow> unreachable;  // answered, but with no address to connect to
};

// The devices that answer a search, once per address, in address order. Empty
// with exit_code set when there is nothing to upgrade.
std::optional<Targets> search_targets(const UpgradeOptions& options, SignalWait& signals, int& exit_code) {
  discovery::SweepRequest request;
  request.wait = to_milliseconds(options.wait_seconds);
  request.ranges = options.ranges;
  request.only_interface = options.interface;
  request.rate = options.rate;
  request.pause_until = [&signals](std::chrono::steady_clock::time_point t) { return signals.sleep_until(t); };
  if (!request.ranges.empty()) std::cerr << "ketra upgrade: " << sweep_notice(request) << '\n';
  const discovery::SweepResult found = discovery::sweep(request);
  if (found.interrupted) {
    std::cerr << "ketra upgrade: interrupted during the search; nothing was sent\n";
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
  fleet::SearchTargets from_search = fleet::targets_of(found.devices);
  Targets targets;
  targets.devices = std::move(from_search.targets);
  for (fleet::RefusedAnswer& refused : from_search.refused) {
    SummaryRow row;
    row.target = std::move(refused.target);
    row.outcome.reason = fleet::Reason::address_refused;
    targets.unreachable.push_back(std::move(row));
  }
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
  fleet::TargetList list;
  for (const std::string& ip : options.ips) list.add({ip, std::nullopt, std::nullopt});
  if (!options.from.empty()) {
    const std::string name = options.from == "-" ? "standard input" : printable(options.from, 0);
    std::ifstream opened;
    if (options.from != "-") {
      opened.open(options.from, std::ios::binary);
      if (!opened) {
        std::cerr << "ketra upgrade: --from " << name << ": " << std::strerror(errno) << "; nothing was sent\n";
        return std::nullopt;
      }
    }
    fleet::AddressList file = fleet::read_address_list(options.from == "-" ? std::cin : opened);
    if (!file.ok()) {
      std::cerr << "ketra upgrade: --from " << name << ": " << address_list_problem_text(file.problem)
                << "; nothing was sent\n";
      return std::nullopt;
    }
    if (file.targets.empty() && list.targets().empty()) {
      std::cerr << "ketra upgrade: --from " << name << " lists no device; nothing was sent\n";
      return std::nullopt;
    }
    for (fleet::Target& t : file.targets) list.add(std::move(t));
  }
  Targets targets;
  targets.devices = list.take();
  return targets;
}

bool colour_for(std::FILE* out) {
  return colour_wanted(is_terminal(out), std::getenv("NO_COLOR"), std::getenv("TERM"));
}

// How many at once: as asked, unless the open files allowed leave no room.
std::size_t jobs_to_run(std::size_t asked, std::size_t devices, std::uint64_t file_limit) {
  const std::size_t wanted = std::min(asked, std::max<std::size_t>(devices, 1));
  // Not even the descriptors can be listed: take it that none is left.
  const std::uint64_t in_use = fleet::open_descriptor_count().value_or(file_limit);
  const std::size_t jobs = fleet::jobs_within_limit(wanted, file_limit, static_cast<std::size_t>(in_use));
  if (jobs < wanted) {
    std::cerr << "ketra upgrade: " << jobs << " device" << (jobs == 1 ? "" : "s")
              << " at a time instead of " << wanted << ": the limit of open files (" << file_limit
              << ") leaves no room for more; raise it with 'ulimit -n' for more at once\n";
  }
  return jobs;
}

// The devices the history says run this image already, set apart as skipped.
// False (after saying why) when the history cannot be read: whoever asked to
// leave out what is done would not want every device flashed again unasked.
bool leave_out_done(const std::string& journal_path, const std::string& image_sha256, Targets& targets,
                    std::vector<SummaryRow>& skipped) {
  fleet::HistoryFile journal(journal_path);
  std::vector<fleet::DeviceKey> keys;
  keys.reserve(targets.devices.size());
  for (const fleet::Target& t : targets.devices) keys.push_back({t.ip, t.id, t.mac});
  const fleet::DoneDevices done = fleet::find_done_devices(journal, image_sha256, keys);
  const int error = done.open_error ? done.open_error : done.read.error;
  if (error != 0) {
    std::cerr << "ketra upgrade: --skip-done: cannot read the history " << printable(journal.path(), 0) << ": "
              << journal_error_words(error) << "; nothing was sent (leave out --skip-done to upgrade every device)\n";
    return false;
  }
  if (const std::string lost = skipped_lines_text(done.read.counts, journal.path()); !lost.empty()) {
    std::cerr << "ketra upgrade: " << lost << '\n';
  }
  const std::size_t before = skipped.size();
  std::vector<fleet::Target> left;
  for (std::size_t i = 0; i < targets.devices.size(); ++i) {
    if (!done.done[i]) {
      left.push_back(std::move(targets.devices[i]));
      continue;
    }
    SummaryRow row;
    row.target = std::move(targets.devices[i]);
    row.skipped = true;
    skipped.push_back(std::move(row));
  }
  targets.devices = std::move(left);
  if (const std::size_t done_before = skipped.size() - before; done_before > 0) {
    std::cerr << "ketra upgrade: " << done_before << " device" << (done_before == 1 ? "" : "s")
              << " already run this image (the history says so): left out\n";
  }
  return true;
}

// The names of --exclude and of the lines of --exclude-from (blank lines and
// lines starting with '#' aside); nothing, after saying why, when the file
// cannot be read.
std::optional<std::vector<std::string>> exclusions(const UpgradeOptions& options) {
  std::vector<std::string> names = options.exclude;
  if (options.exclude_from.empty()) return names;
  std::ifstream file(options.exclude_from, std::ios::binary);
  if (!file) {
    std::cerr << "ketra upgrade: --exclude-from " << printable(options.exclude_from, 0) << ": "
              << std::strerror(errno) << "; nothing was sent\n";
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

// Sets apart every target that one of names names, by its IP, ID or MAC.
void leave_out_excluded(const std::vector<std::string>& names, Targets& targets, std::vector<SummaryRow>& excluded) {
  if (names.empty()) return;
  const auto named = [&names](const fleet::Target& t) {
    return std::any_of(names.begin(), names.end(), [&t](const std::string& n) {
      return n == t.ip || (t.id && n == *t.id) || (t.mac && n == *t.mac);
    });
  };
  std::vector<fleet::Target> left;
  for (fleet::Target& t : targets.devices) {
    if (!named(t)) {
      left.push_back(std::move(t));
      continue;
    }
    SummaryRow row;
    row.target = std::move(t);
    row.excluded = true;
    excluded.push_back(std::move(row));
  }
  targets.devices = std::move(left);
  if (!excluded.empty()) {
    std::cerr << "ketra upgrade: " << excluded.size() << " device" << (excluded.size() == 1 ? "" : "s")
              << " excluded: never contacted\n";
  }
}

// 16 hex digits from the system's random source: no two runs share one.
std::string new_run_name() {
  std::random_device random;
  const std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

}  // namespace

int run_upgrade(const UpgradeOptions& options) {
  // Read and checked once; the devices' connections share this image. Its
  // SHA-256, from the same pass, is how the history knows it.
  ImageCheckResult report = check_image(options.image, KeepImage::yes, load_trusted_keys(), {.sha256 = true});
  if (report.state() != ImageCheckResult::State::good) {
    const std::string path = printable(options.image, 0);
    std::cerr << "ketra upgrade: " << image_problem_text(path, report) << "; nothing was sent (see 'ketra check "
              << path << "')\n";
    return EXIT_UNUSABLE;
  }
  // With keys trusted, only an image signed by one of them goes out.
  print_key_problems(std::cerr, "ketra upgrade", report);
  if (report.signature_refused()) {
    std::cerr << "ketra upgrade: " << signature_problem_text(options.image, report) << "; nothing was sent\n";
    return EXIT_UNUSABLE;
  }
  // Who vouches for what is about to be sent.
  if (report.signer()) std::cerr << "ketra upgrade: signature " << signature_line(report) << '\n';
  Image image = std::move(std::get<Image>(report.read));
  const std::optional<std::vector<std::string>> excluded_names = exclusions(options);
  if (!excluded_names) return EXIT_UNUSABLE;
  Targets targets;
  if (!options.all) {
    std::optional<Targets> listed = listed_targets(options);
    if (!listed) return EXIT_UNUSABLE;
    targets = std::move(*listed);
  }

  // From here on Ctrl-C is the run's to handle; no thread exists yet, so every
  // one started later has the signals blocked too.
  SignalWait signals;
  const std::uint64_t file_limit = fleet::raise_open_file_limit();

  if (options.all) {
    int exit_code = EXIT_DONE;
    std::optional<Targets> found = search_targets(options, signals, exit_code);
    if (!found) return exit_code;
    targets = std::move(*found);
  }
  std::vector<SummaryRow> skipped;
  leave_out_excluded(*excluded_names, targets, skipped);
  const std::string journal_path = options.history.empty() ? fleet::default_journal_path() : options.history;
  if (options.skip_done && !leave_out_done(journal_path, fleet::sha256_hex(image), targets, skipped)) {
    return EXIT_UNUSABLE;
  }

  if (options.dry_run) {
    UpgradePlan shown;
    shown.image = options.image;
    shown.devices = targets.devices;
    shown.wave_ends = fleet::wave_ends(options.waves, targets.devices.size());
    if (options.max_failures) shown.max_failures = fleet::failure_limit(*options.max_failures, targets.devices.size());
    shown.left_out = skipped;
    shown.left_out.insert(shown.left_out.end(), targets.unreachable.begin(), targets.unreachable.end());
    if (options.json) {
      print_json(plan_json(shown));
    } else {
      std::cout << plan_text(shown) << std::flush;
    }
    return EXIT_DONE;
  }

  // With --json standard output carries the summary alone; the progress goes
  // to standard error.
  BoardPlan board;
  board.out = options.json ? stderr : stdout;
  board.style.live = redraw_wanted(is_terminal(board.out), std::getenv("TERM"));
  board.style.colour = colour_for(board.out);

  // Every attempt is recorded; a journal that cannot be written is said once
  // and the upgrade goes on.
  fleet::HistoryJournal journal(journal_path);
  fleet::RunPlan plan;
  plan.targets = targets.devices;
  plan.journal = &journal;
  plan.recorded.program = "ketra";
  // Its records share this name, which 'ketra history --run' takes.
  const std::string run_name = new_run_name();
  plan.recorded.run = run_name;
  plan.recorded.image = fleet::history_image_of(options.image, image, report.signer());
  plan.image = std::move(image);
  plan.attempt.reboot = options.reboot;
  plan.attempt.stall_timeout = to_milliseconds(options.stall_timeout_seconds);
  plan.retries = options.retries;
  if (options.confirm_seconds) plan.confirm_within = to_milliseconds(*options.confirm_seconds);
  plan.wave_ends = fleet::wave_ends(options.waves, targets.devices.size());
  plan.wave_pause = to_milliseconds(options.wave_pause_seconds);
  if (options.max_failures) plan.max_failures = fleet::failure_limit(*options.max_failures, targets.devices.size());

  UpgradeRun run(std::move(plan), board, signals);
  if (const std::string problem = run.prepare(); !problem.empty()) {
    std::cerr << "ketra upgrade: " << problem << "; nothing was sent\n";
    return EXIT_UNUSABLE;
  }
  // Counted once everything that stays open is, the port for the answers included.
  const std::vector<fleet::DeviceOutcome> outcomes =
      run.run(jobs_to_run(options.jobs, targets.devices.size(), file_limit));

  if (const std::optional<fleet::AppendResult> problem = run.history_problem()) {
    std::cerr << "ketra upgrade: " << journal_failure_text(*problem, journal.path()) << '\n';
  }
  const std::optional<fleet::Halt> halt = run.halted();

  std::vector<SummaryRow> rows;
  rows.reserve(outcomes.size() + targets.unreachable.size() + skipped.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) rows.push_back({targets.devices[i], outcomes[i]});
  rows.insert(rows.end(), targets.unreachable.begin(), targets.unreachable.end());
  rows.insert(rows.end(), skipped.begin(), skipped.end());

  SummaryStyle style;
  style.confirm_within_s = options.confirm_seconds;
  style.halt = halt;
  if (options.json) {
    print_json(summary_json(rows, style));
    std::cerr << "ketra upgrade: " << count_line(rows, style) << '\n';
  } else {
    style.colour = colour_for(stdout);
    std::cout << summary_text(rows, style) << std::flush;
  }
  print_hints(std::cerr, rows);
  const bool recorded = !run.history_problem() && std::any_of(outcomes.begin(), outcomes.end(), [](const fleet::DeviceOutcome& o) {
    return o.attempts > 0;
  });
  if (recorded) {
    std::cerr << "ketra upgrade: recorded as run " << run_name << " ('ketra history --run " << run_name
              << "' lists it)\n";
  }
  if (const int signal = signals.first()) {
    std::cerr << "ketra upgrade: interrupted (" << (signal == SIGINT ? "Ctrl-C" : "SIGTERM")
              << "): devices not yet done were left as the summary says\n";
    return SignalWait::exit_code(signal);
  }
  if (halt) {
    const std::size_t never = static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const fleet::DeviceOutcome& o) { return o.attempts == 0; }));
    std::cerr << "ketra upgrade: halted: " << halt->failed << (halt->failed == 1 ? " device" : " devices")
              << " did not succeed, more than the "
              << halt->limit << " --max-failures allows; " << never << (never == 1 ? " device was" : " devices were")
              << " never started (once the cause is found, run again with --skip-done to go on)\n";
    return EXIT_HALTED;
  }
  const bool all_succeeded =
      std::all_of(rows.begin(), rows.end(), [&](const SummaryRow& r) { return succeeded(r, style); });
  return all_succeeded ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace cli

namespace cli {

void add_upgrade_command(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<UpgradeOptions>();
  // Texts parsed into typed values once the command line is taken whole.
  struct Words {
    std::vector<std::string> ranges;
    double confirm_seconds = 0;
    std::string waves, max_failures;
  };
  auto words = std::make_shared<Words>();
  UpgradeOptions& o = *options;
  CLI::App* command = app.add_subcommand("upgrade", "Upgrade devices with one image, many at the same time");
  command->add_option("IMAGE", o.image,
                      "The image file, of any name (it is judged by its contents, not by a .img extension)")
      ->required();
  CLI::Option* ip = command->add_option("--ip", o.ips, "A device to upgrade (repeatable)")
                        ->type_name("ADDR")
                        ->check(device_address_check());
  CLI::Option* from = command
                          ->add_option("--from", o.from,
                                       "Upgrade the devices listed in FILE ('-': standard input): what 'ketra search "
                                       "--json' printed, or one address per line")
                          ->type_name("FILE");
  CLI::Option* all = command->add_flag("--all", o.all, "Upgrade every device that answers a search");
  ip->excludes(all);
  from->excludes(all);
  command->add_option("--wait", o.wait_seconds,
                      "With --all: how long to collect answers after the last request, in seconds")
      ->check(finite_seconds())
      ->check(at_least_zero())
      ->capture_default_str()
      ->needs(all);
  command->add_option("--interface", o.interface,
                      "With --all: search through this network interface only (default: every up, "
                      "broadcast-capable IPv4 interface)")
      ->type_name("NAME")
      ->needs(all);
  add_range_options(command, words->ranges, o.rate)->needs(all);
  CLI::Option* reboot = command->add_flag("--reboot", o.reboot, "Tell each device that succeeded to reboot");
  CLI::Option* confirm =
      command
          ->add_option("--confirm", words->confirm_seconds,
                       "With --reboot: ask each rebooted device about once a second until it answers "
                       "again, for at most this many seconds; one that does not is a failure")
          ->type_name("SECONDS")
          ->check(finite_seconds())
          ->check(above_zero())
          ->needs(reboot);
  command->add_option("--jobs", o.jobs, "At most this many devices in progress at once; the others wait")
      ->type_name("N")
      ->check(at_least_one())
      ->capture_default_str();
  command->add_option("--retries", o.retries,
                      "Try a device again up to N times when it did not get the whole image (no connection, "
                      "connection lost or device silent while sending); never after a reported failure, and "
                      "never once the whole image was sent")
      ->type_name("N")
      ->check(at_least_zero())
      ->capture_default_str();
  command->add_flag("--json", o.json,
                    "Print the summary as a JSON array of {\"ip\", \"id\", \"result\", \"reason\", \"detail\", "
                    "\"attempts\"} (with --confirm also \"confirmed\", \"back_after_s\"); progress goes "
                    "to standard error");
  command->add_flag("--skip-done", o.skip_done,
                    "Leave out every device whose last recorded upgrade with this same image (by its SHA-256) "
                    "succeeded, as the history says ('ketra history'); they are listed as skipped");
  command->add_option("--history", o.history,
                      "The history to read for --skip-done and to record every attempt in (default: "
                      "$KETRA_HISTORY, else this user's own), such as one journal that every user of a site "
                      "shares")
      ->type_name("FILE");
  command->add_option("--exclude", o.exclude,
                      "Never contact this device, named by its IP, ID or MAC as 'ketra history --device' "
                      "names one (repeatable); it is listed as skipped")
      ->type_name("ADDR|ID|MAC");
  command->add_option("--exclude-from", o.exclude_from,
                      "Never contact the devices named in this file, one IP, ID or MAC a line ('#' starts a "
                      "comment line)")
      ->type_name("FILE");
  command->add_flag("--dry-run", o.dry_run,
                    "Show each device in the order it would be upgraded, with its wave, and those left out; "
                    "send nothing to any device (a search for --all runs)");
  command->add_option("--waves", words->waves,
                      "Upgrade in waves of these sizes, as Ansible's serial gives them: counts or shares of "
                      "all the devices, the last repeated until every device is done (1,10,25%); a wave "
                      "starts once every device of the one before has its outcome")
      ->type_name("LIST")
      ->check(CLI::Validator([](const std::string& t) { return waves_problem(t); }, ""));
  command->add_option("--wave-pause", o.wave_pause_seconds, "Wait this many seconds between waves")
      ->type_name("SECONDS")
      ->check(finite_seconds())
      ->check(at_least_zero());
  command->add_option("--max-failures", words->max_failures,
                      "Halt once more than N devices (or P% of all of them) have not succeeded: none is "
                      "started after that, those in progress finish (exit code 3)")
      ->type_name("N|P%")
      ->check(CLI::Validator([](const std::string& t) { return failure_limit_problem(t); }, ""));
  command->add_option("--stall-timeout", o.stall_timeout_seconds,
                      "Give up on a device that sends nothing for this many seconds")
      ->check(finite_seconds())
      ->check(above_zero())
      ->capture_default_str();
  command->footer(
      "Exit codes: 0 every device reported success (and, with --confirm, came back); 1 any other\n"
      "outcome; 2 the image is unusable or nothing could be started; 3 halted by --max-failures;\n"
      "130 or 143 stopped by Ctrl-C or SIGTERM (the summary says what each device was doing).");
  command->callback([options, words, confirm, &exit_code] {
    UpgradeOptions& o = *options;
    if (!o.all && o.ips.empty() && o.from.empty()) {
      throw CLI::ValidationError("name the devices with --ip ADDR (repeatable) or --from FILE, or use --all");
    }
    if (confirm->count() > 0) o.confirm_seconds = words->confirm_seconds;
    if (!words->waves.empty()) o.waves = waves_of(words->waves);
    if (!words->max_failures.empty()) o.max_failures = failure_limit_of(words->max_failures);
    o.ranges = ranges_of(words->ranges);
    exit_code = run_upgrade(o);
  });
}

}  // namespace cli
