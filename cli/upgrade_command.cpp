#include "cli/upgrade_command.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>

#include "cli/address_text.h"
#include "cli/colour.h"
#include "cli/exit_codes.h"
#include "cli/history_text.h"
#include "cli/image_report_text.h"
#include "cli/json_output.h"
#include "cli/printable.h"
#include "cli/search_text.h"
#include "cli/seconds.h"
#include "cli/signal_wait.h"
#include "cli/terminal.h"
#include "cli/upgrade_plan.h"
#include "cli/upgrade_run.h"
#include "cli/upgrade_summary.h"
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
