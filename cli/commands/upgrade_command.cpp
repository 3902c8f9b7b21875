/*
 * Carries out an upgrade from the parsed command line to the exit code. run_upgrade checks the
 * image, settles which devices take part, builds a fleet::RunPlan, hands it to UpgradeRun, then
 * prints the summary and picks the exit code. What can stop the run early, such as a bad image, an
 * unreadable history or an events file that cannot be opened, is tried before the first device is
 * started. add_upgrade_command declares the options and converts their checked texts just before
 * the call. The journal, device store, signals and feeds are locals that the run borrows, so they
 * are created before it.
 */
#include "cli/commands/upgrade_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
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
#include "cli/commands/upgrade_sources.h"
#include "cli/exit_codes.h"
#include "cli/feeds/event_stream.h"
#include "cli/feeds/metrics_file.h"
#include "cli/terminal/colour.h"
#include "cli/terminal/signal_wait.h"
#include "cli/terminal/terminal.h"
#include "cli/text/address_text.h"
#include "cli/text/devices_text.h"
#include "cli/text/history_text.h"
#include "cli/text/image_report_text.h"
#include "cli/text/json_output.h"
#include "cli/text/printable.h"
#include "cli/text/search_text.h"
#include "cli/text/seconds.h"
#include "cli/text/unattended_text.h"
#include "cli/text/upgrade_summary.h"
#include "discovery/sweep.h"
#include "fleet/device_choice.h"
#include "site/history_journal.h"
#include "site/journal_location.h"
#include "site/store_location.h"
#include "fleet/history_entries.h"
#include "fleet/open_files.h"
#include "fleet/targets.h"
#include "upgrade/image_check.h"
#include "upgrade/image_trailer.h"
#include "cli/text/words.h"

namespace cli {
namespace {

// Decided for each stream separately, since one of standard output and standard error may be a
// terminal while the other is redirected.
bool colour_for(std::FILE* out) {
  return colour_wanted(is_terminal(out), std::getenv("NO_COLOR"), std::getenv("TERM"));
}

// How many at once: as asked, unless the open files allowed leave no room.
std::size_t jobs_to_run(std::size_t asked, std::size_t devices, std::uint64_t file_limit) {
  // Never more jobs than devices, and at least 1 even when there are none: 64 asked for 10 devices
  // gives 10, and for 0 devices gives 1.
  const std::size_t wanted = std::min(asked, std::max<std::size_t>(devices, 1));
  // Not even the descriptors can be listed: take it that none is left.
  const std::uint64_t in_use = fleet::open_descriptor_count().value_or(file_limit);
  const std::size_t jobs = fleet::jobs_within_limit(wanted, file_limit, static_cast<std::size_t>(in_use));
  // Speaks up only when the file limit did the lowering. Having fewer devices than jobs has
  // already been allowed for in wanted, and is no news.
  if (jobs < wanted) {
    std::cerr << "ketra upgrade: "
              << fill(n_("%1 device at a time instead of %2: the limit of open files (%3) leaves no room for more; "
                         "raise it with 'ulimit -n' for more at once",
                         "%1 devices at a time instead of %2: the limit of open files (%3) leaves no room for more; "
                         "raise it with 'ulimit -n' for more at once",
                         jobs),
                      {std::to_string(jobs), std::to_string(wanted), std::to_string(file_limit)})
              << '\n';
  }
  return jobs;
}


// What the choice left out, said before anything is sent (a search may bring
// in more than expected: every answer counts, forged ones too), and the rows
// the summary lists for them.
std::vector<SummaryRow> left_out_rows(const fleet::ChoiceRequest& request, const fleet::DeviceChoice& choice,
                                      std::optional<std::size_t> answers, std::size_t to_upgrade) {
  if (const std::size_t n = choice.count(fleet::LeftOutWhy::excluded); n > 0) {
    std::cerr << "ketra upgrade: "
              << fill(n_("%1 device excluded: never contacted", "%1 devices excluded: never contacted", n),
                      {std::to_string(n)})
              << '\n';
  }
  if (const std::size_t n = choice.count(fleet::LeftOutWhy::done_before); n > 0) {
    std::cerr << "ketra upgrade: "
              << fill(n_("%1 device already run this image (the history says so): left out",
                         "%1 devices already run this image (the history says so): left out", n),
                      {std::to_string(n)})
              << '\n';
  }
  // Set only with --all; devices named by hand have no search to report on.
  if (answers) {
    // TRANSLATORS: the count of devices follows, as in "12 answers to the search, 11 devices to upgrade".
    const std::string devices = fill(n_("%1 device to upgrade", "%1 devices to upgrade", to_upgrade),
                                     {std::to_string(to_upgrade)});
    std::cerr << "ketra upgrade: "
              << fill(n_("%1 answer to the search, %2", "%1 answers to the search, %2", *answers),
                      {std::to_string(*answers), devices})
              << '\n';
  }
  // Those with no address first, then the excluded, then those done before.
  std::vector<SummaryRow> rows;
  // One pass over left_out for each reason, so the rows are grouped by reason and keep their
  // original order within a group.
  for (const fleet::LeftOutWhy why :
       {fleet::LeftOutWhy::no_address, fleet::LeftOutWhy::excluded, fleet::LeftOutWhy::done_before}) {
    for (const fleet::LeftOut& left : choice.left_out) {
      if (left.why != why) continue;
      SummaryRow row;
      // index is a position in request.named, so request must be the one the choice was made from,
      // with named unchanged since.
      row.target = request.named[left.index];
      // Only a missing address sets a reason. The other two keep the default and are told apart by
      // the excluded and skipped flags.
      row.outcome.reason = why == fleet::LeftOutWhy::no_address ? fleet::Reason::address_refused : row.outcome.reason;
      row.excluded = why == fleet::LeftOutWhy::excluded;
      row.skipped = why == fleet::LeftOutWhy::done_before;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// The run as it starts, for the event stream: its image, its devices with
// their waves, and what bounds it.
nlohmann::json run_plan_json(const fleet::RunPlan& plan, const UpgradeOptions& options, std::size_t present) {
  // plan must still be whole here: run_upgrade calls this before it moves the plan into the run.
  // present is the count of devices that answered, and those waited for are taken to be the
  // targets from that position on.
  nlohmann::json devices = nlohmann::json::array();
  // wave_ends holds the position just past each wave's last device. With ends 1, 11 and 40, device
  // 0 is in wave 1, devices 1 to 10 in wave 2 and device 11 starts wave 3. The counter only moves
  // forward because k does. Without waves it stays 0, and every device is reported in wave 1.
  std::size_t wave = 0;
  for (std::size_t k = 0; k < plan.targets.size(); ++k) {
    while (wave < plan.wave_ends.size() && k >= plan.wave_ends[wave]) ++wave;
    const fleet::Target& t = plan.targets[k];
    devices.push_back({{"ip", t.ip},
                       {"id", t.id ? nlohmann::json(*t.id) : nlohmann::json(nullptr)},
                       {"mac", t.mac ? nlohmann::json(*t.mac) : nlohmann::json(nullptr)},
                       {"wave", wave + 1},
                       {"waited_for", k >= present}});
  }
  nlohmann::json windows = nlohmann::json::array();
  // Seconds since midnight as HH:MM, with the seconds added only when they are not zero: 79200
  // gives "22:00" and 79230 gives "22:00:30". Adding 100 and dropping the first digit keeps a
  // leading zero, so 5 becomes 105 and then "05".
  const auto time_of = [](int second) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", second / 3600, second / 60 % 60);
    return std::string(text) + (second % 60 ? ":" + std::to_string(100 + second % 60).substr(1) : "");
  };
  for (const fleet::DailyWindow& w : plan.schedule.windows) windows.push_back(time_of(w.from) + "-" + time_of(w.to));
  return {{"image", {{"name", plan.recorded.image.name}, {"size", plan.recorded.image.size},
                     {"sha256", plan.recorded.image.sha256}}},
          {"devices", devices},
          {"waves", std::max<std::size_t>(plan.wave_ends.size(), 1)},
          {"max_failures", plan.max_failures ? nlohmann::json(*plan.max_failures) : nlohmann::json(nullptr)},
          {"jobs", options.jobs},
          {"reboot", options.reboot},
          {"windows", windows},
          {"persist_until", plan.schedule.until ? nlohmann::json(wall_text(*plan.schedule.until)) : nlohmann::json(nullptr)}};
}

// 16 hex digits from the system's random source: no two runs share one.
std::string new_run_name() {
  std::random_device random;
  // Two 32-bit draws fill the 64 bits. The format pads with zeros, so the name has 16 digits even
  // when the high bits are zero.
  const std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

}  // namespace

// Works in stages whose order matters: image, device list, signals, search, choice, plan, feeds,
// run, summary. Up to the start of the run a problem returns EXIT_UNUSABLE with a message, and a
// dry run ends after the choice. Once the run is over, the exit code is chosen by the first that
// applies of a signal, a halt, a closed window and the counts.
int run_upgrade(const UpgradeOptions& options) {
  // Read and checked once; the devices' connections share this image. Its
  // SHA-256, from the same pass, is how the history knows it.
  ImageCheckResult report = check_image(options.image, KeepImage::yes, load_trusted_keys(), {.sha256 = true});
  if (report.state() != ImageCheckResult::State::good) {
    const std::string path = printable(options.image, 0);
    std::cerr << "ketra upgrade: "
              << fill(_("%1; nothing was sent (see 'ketra check %2')"), {image_problem_text(path, report), path})
              << '\n';
    return EXIT_UNUSABLE;
  }
  // With keys trusted, only an image signed by one of them goes out.
  print_key_problems(std::cerr, "ketra upgrade", report);
  // A separate question from the state above: an image can be well formed and still be refused for
  // its signature.
  if (report.signature_refused()) {
    std::cerr << "ketra upgrade: " << fill(_("%1; nothing was sent"), {signature_problem_text(options.image, report)})
              << '\n';
    return EXIT_UNUSABLE;
  }
  // Who vouches for what is about to be sent.
  if (report.signer()) std::cerr << "ketra upgrade: " << fill(_("signature %1"), {signature_line(report)}) << '\n';
  // Moves the image out of the report, which is why the state had to be good first: std::get
  // throws when the report holds something else. The report is still needed later for its signer.
  Image image = std::move(std::get<Image>(report.read));
  const std::optional<std::vector<std::string>> excluded_names = exclusions(options);
  // Without a usable list of exclusions the run ends here, before any search, rather than risk
  // contacting a device that was to be left alone.
  if (!excluded_names) return EXIT_UNUSABLE;
  fleet::ChoiceRequest request;
  request.exclude = *excluded_names;
  // Listed devices are read before the signals are blocked, so Ctrl-C still ends the program while
  // a list is being typed on standard input. With --all the list comes from the search further
  // down instead.
  if (!options.all) {
    std::optional<std::vector<fleet::Target>> listed = listed_devices(options);
    if (!listed) return EXIT_UNUSABLE;
    request.named = std::move(*listed);
  }

  // From here on Ctrl-C is the run's to handle; no thread exists yet, so every
  // one started later has the signals blocked too.
  SignalWait signals;
  // Raised once, early; the value is kept for jobs_to_run, which is called only when the run's own
  // files and ports are open.
  const std::uint64_t file_limit = fleet::raise_open_file_limit();

  const std::string journal_path = options.history.empty() ? site::default_journal_path() : options.history;
  // The site's devices: who answered the search, who did not, and what each
  // received. One object for the search and the run, so a store that cannot
  // be used is said once.
  site::DeviceMemory devices(site::device_store_path(journal_path));
  std::optional<std::size_t> answers;
  std::vector<site::KnownDevice> missing;
  if (options.all) {
    int exit_code = EXIT_DONE;
    // When no list comes back, exit_code is returned as searched_devices left it.
    std::optional<SearchedDevices> found = searched_devices(options, signals, devices, exit_code);
    if (!found) return exit_code;
    request.named = std::move(found->named);
    answers = found->answers;
    missing = std::move(found->missing);
  }
  // Persisting, the known devices that did not answer are waited for: they
  // come last (the last wave), and are taken as soon as they answer.
  const std::size_t first_waited = request.named.size();
  if (options.persist) {
    for (const site::KnownDevice& d : missing) {
      // The store keeps an unknown ID or MAC as an empty text, while a target says the same with
      // no value at all.
      request.named.push_back({d.ip, d.id.empty() ? std::nullopt : std::optional(d.id),
                               d.mac.empty() ? std::nullopt : std::optional(d.mac)});
    }
  }
  // The hash is taken while image still holds the data; further down it is moved into the plan.
  if (options.skip_done) request.skip_done = fleet::ChoiceRequest::SkipDone{journal_path, fleet::sha256_hex(image)};
  const fleet::DeviceChoice choice = fleet::choose_devices(request);
  // waited follows the order of choice.targets, and choice.index leads from there back to
  // request.named. With 5 answers and 2 missing devices first_waited is 5, so indexes 5 and 6 are
  // waited for. If one of the 5 is excluded, present is 4. The waves and the event stream rely on
  // the present devices coming first.
  std::vector<bool> waited(choice.targets.size(), false);
  std::size_t present = 0;
  for (std::size_t k = 0; k < choice.targets.size(); ++k) {
    waited[k] = choice.index[k] >= first_waited;
    if (!waited[k]) ++present;
  }
  // The history is read only for --skip-done, so this error can stop only a run that asked for it.
  if (choice.history_error != 0) {
    // Whoever asked to leave out what is done would not want every device
    // flashed again unasked.
    std::cerr << "ketra upgrade: --skip-done: "
              << fill(_("cannot read the history %1: %2; nothing was sent (leave out --skip-done to upgrade every "
                        "device)"),
                      {printable(journal_path, 0), journal_error_words(choice.history_error)})
              << '\n';
    return EXIT_UNUSABLE;
  }
  if (const std::string lost = skipped_lines_text(choice.history_counts, journal_path); !lost.empty()) {
    std::cerr << "ketra upgrade: " << lost << '\n';
  }
  const std::vector<SummaryRow> left_out = left_out_rows(request, choice, answers, present);
  if (present < choice.targets.size()) {
    const std::size_t waited_for = choice.targets.size() - present;
    std::cerr << "ketra upgrade: "
              << fill(n_("%1 device known to the site did not answer: waited for, each taken as soon as it answers",
                         "%1 devices known to the site did not answer: waited for, each taken as soon as it answers",
                         waited_for),
                      {std::to_string(waited_for)})
              << '\n';
  }

  // By now the search has run and the history has been read, but no run exists: the journal, the
  // events file and the metrics file are all opened further down, so a dry run leaves them alone.
  if (options.dry_run) {
    UpgradePlan shown;
    shown.image = options.image;
    shown.devices = choice.targets;
    shown.wave_ends = fleet::wave_ends(options.waves, choice.targets.size());
    if (options.max_failures) shown.max_failures = fleet::failure_limit(*options.max_failures, choice.targets.size());
    shown.left_out = left_out;
    if (options.json) {
      print_json(plan_json(shown));
    } else {
      std::cout << plan_text(shown) << std::flush;
    }
    if (const std::string text = missing_devices_text(missing, site::now_millis()); !text.empty()) {
      std::cerr << "ketra upgrade: " << text << '\n';
    }
    return EXIT_DONE;
  }

  // With --json standard output carries the summary alone; the progress goes
  // to standard error.
  BoardPlan board;
  // The board's stream is settled first, since redrawing and colour both depend on whether that
  // very stream is a terminal.
  board.out = options.json ? stderr : stdout;
  board.style.live = redraw_wanted(is_terminal(board.out), std::getenv("TERM"));
  board.style.colour = colour_for(board.out);
  // Rounded rather than cut to whole milliseconds: 0.5 seconds becomes 500.
  board.style.log_every = std::chrono::milliseconds(std::llround(options.progress_every_seconds * 1000));

  // Every attempt is recorded; a journal that cannot be written is said once
  // and the upgrade goes on.
  site::HistoryJournal journal(journal_path);
  // The plan is filled in here and moved into the run below. It holds plain pointers to the
  // journal, the device store and the search watch, so those objects have to outlive the run.
  fleet::RunPlan plan;
  plan.targets = choice.targets;
  plan.journal = &journal;
  plan.devices = &devices;
  plan.recorded.program = "ketra";
  // Its records share this name, which 'ketra history --run' takes.
  const std::string run_name = new_run_name();
  plan.recorded.run = run_name;
  // Must come before the next line, which empties image; from then on the image is read through
  // plan.image.
  plan.recorded.image = fleet::history_image_of(options.image, image, report.signer());
  plan.image = std::move(image);
  plan.attempt.reboot = options.reboot;
  plan.attempt.stall_timeout = to_milliseconds(options.stall_timeout_seconds);
  plan.retries = options.retries;
  // Left unset without --confirm, which is how the run knows not to ask rebooted devices whether
  // they are back.
  if (options.confirm_seconds) plan.confirm_within = to_milliseconds(*options.confirm_seconds);
  // The waves are those of the devices that answered; those waited for
  // join the last.
  plan.wave_ends = fleet::wave_ends(options.waves, present);
  // back() needs at least one wave. With ends 1, 11 and 40 for 40 present devices and 3 waited
  // for, the last end becomes 43, so the earlier waves keep their sizes.
  if (!plan.wave_ends.empty()) plan.wave_ends.back() = choice.targets.size();
  plan.wave_pause = to_milliseconds(options.wave_pause_seconds);
  // A share is taken of the present devices alone: 5% of 40 is 2, however many more are waited
  // for.
  if (options.max_failures) plan.max_failures = fleet::failure_limit(*options.max_failures, present);
  plan.schedule.windows = options.windows;
  if (options.persist) {
    // A fixed moment on the wall clock, counted from here, so the time spent on the search before
    // it is not part of the duration.
    plan.schedule.until = fleet::WallClock::now() + *options.persist;
    plan.schedule.wait_for_next_window = true;
    plan.persist = fleet::Backoff{};
    plan.waiting_for_answer = waited;
  }
  // Waiting for devices, the site is searched all along; the reboot check
  // shares that search's port.
  std::unique_ptr<fleet::SiteWatch> watch;
  // Needs both options: without --all no search was asked for, and without --persist nobody is
  // waited for. Otherwise watch stays null, and the run is given that null.
  if (options.persist && options.all) {
    watch = std::make_unique<fleet::SiteWatch>(to_milliseconds(options.search_every_seconds));
    plan.shared_port = watch.get();
  }
  // What scripts and monitoring follow, beside the board.
  std::unique_ptr<EventStream> events;
  if (!options.events.empty()) {
    int error = 0;
    events = EventStream::open(options.events, &error);
    // Opened before anything is sent, so a bad path costs nothing but the search.
    if (!events) {
      std::cerr << "ketra upgrade: --events " << printable(options.events, 0) << ": "
                << fill(_("%1; nothing was sent"), {std::strerror(error)}) << '\n';
      return EXIT_UNUSABLE;
    }
    // The stream learns the run's name and devices before its first event. Both calls read plan,
    // which is moved away further down.
    events->set_run(run_name, plan.targets);
    events->run_started(run_plan_json(plan, options, present));
  }
  std::unique_ptr<MetricsFile> metrics;
  if (!options.metrics.empty()) {
    // The size of one device's upload, trailer included. The length is widened to 64 bits before
    // the addition.
    metrics = std::make_unique<MetricsFile>(options.metrics, plan.targets.size(),
                                            std::uint64_t{plan.image.trailer().image_len()} + IMAGE_TRAILER_SIZE);
    // Marked before the first write, so the file shows the devices waited for as missing from the
    // beginning.
    for (std::size_t k = 0; k < waited.size(); ++k) {
      if (waited[k] && options.persist) metrics->missing(k);
    }
    // This write also tests the path: a file that cannot be written is found out now, while
    // stopping is still harmless.
    metrics->write_now();
    if (const int error = metrics->error()) {
      std::cerr << "ketra upgrade: --metrics " << printable(options.metrics, 0) << ": "
                << fill(_("%1; nothing was sent"), {std::strerror(error)}) << '\n';
      return EXIT_UNUSABLE;
    }
  }

  // plan is emptied here, so everything below reads the devices from choice.targets instead. The
  // feeds and the watch are passed as plain pointers, null where the option was not given; being
  // declared earlier, they are destroyed after the run.
  UpgradeRun run(std::move(plan), board, signals, {events.get(), metrics.get()}, watch.get());
  // Has to come before run.run; an empty text means the run can start.
  if (const std::string problem = run.prepare(); !problem.empty()) {
    std::cerr << "ketra upgrade: " << fill(_("%1; nothing was sent"), {problem}) << '\n';
    return EXIT_UNUSABLE;
  }
  // Counted once everything that stays open is, the port for the answers included.
  const std::vector<fleet::DeviceOutcome> outcomes =
      run.run(jobs_to_run(options.jobs, choice.targets.size(), file_limit));
  // The run's own counts, with what was left out before it: every line below
  // prints these.
  fleet::RunCounts counts = run.counts();
  // Adds the devices left out by the choice, so the totals agree with the rows that left_out adds
  // to the summary.
  counts.add_left_out(choice);

  if (const std::optional<site::AppendResult> problem = run.history_problem()) {
    std::cerr << "ketra upgrade: " << journal_failure_text(*problem, journal.path()) << '\n';
  }
  if (const std::optional<site::StoreStatus> problem = run.devices_problem()) {
    std::cerr << "ketra upgrade: "
              << fill(_("the site's devices are not being remembered: %1"), {store_problem_text(*problem, devices.path())})
              << '\n';
  }
  const std::optional<fleet::Halt> halt = run.halted();

  std::vector<SummaryRow> rows;
  rows.reserve(outcomes.size() + left_out.size());
  std::vector<site::KnownDevice> still_missing;
  // outcomes and choice.targets share one order, so i serves for both. A device that never
  // answered gets no row; it is collected in still_missing to be named on its own.
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (run.engine().never_answered(i)) {
      // Leads back to the stored device: with first_waited 5, index 6 is missing[1]. This holds
      // only for devices that were waited for, since a smaller index would wrap around in the
      // unsigned subtraction.
      still_missing.push_back(missing[choice.index[i] - first_waited]);
      continue;
    }
    // A copy, because the address may be replaced by the one the device answered from while choice
    // keeps the original.
    fleet::Target where = choice.targets[i];
    where.ip = run.engine().address_of(i);  // where it answered, for one that moved
    rows.push_back({where, outcomes[i]});
  }
  rows.insert(rows.end(), left_out.begin(), left_out.end());
  // Persisting, those that never answered are the ones still missing; the
  // others became devices of the run.
  if (options.persist) missing = std::move(still_missing);

  SummaryStyle style;
  style.confirm_within_s = options.confirm_seconds;
  style.halt = halt;
  // The known devices that did not answer are named, never counted: the
  // run is judged as if they were not there.
  const std::string missing_text = missing_devices_text(missing, site::now_millis());
  if (options.json) {
    nlohmann::json summary = summary_json(rows, style);
    // The missing devices are appended to the same array as the rows. The flag tells whether
    // --confirm was given, since that option adds fields to the entries.
    for (nlohmann::json& entry : missing_summary_json(missing, style.confirm_within_s.has_value())) {
      summary.push_back(std::move(entry));
    }
    print_json(summary);
    // With --json the counts go to standard error, so that standard output stays one JSON
    // document.
    std::cerr << "ketra upgrade: " << count_line(counts) << '\n';
    if (!missing_text.empty()) std::cerr << "ketra upgrade: " << missing_text << '\n';
  } else {
    style.colour = colour_for(stdout);
    std::cout << summary_text(rows, counts, style);
    if (!missing_text.empty()) std::cout << missing_text << '\n';
    std::cout << std::flush;
  }
  print_hints(std::cerr, rows);
  // A run that tried no device, or whose history could not be written, has no complete record to
  // point to, so the hint about its name is left out.
  const bool recorded = !run.history_problem() && std::any_of(outcomes.begin(), outcomes.end(), [](const fleet::DeviceOutcome& o) {
    return o.attempts > 0;
  });
  if (recorded) {
    std::cerr << "ketra upgrade: " << fill(_("recorded as run %1 ('ketra history --run %1' lists it)"), {run_name})
              << '\n';
  }
  // The end, for whoever follows the run beside the summary.
  const auto ended = [&](int exit_code) {
    // Each return below goes through ended, so the event stream gets its last event and the
    // metrics file its final state whichever way the run finished. A failure to write either is
    // reported, but the exit code is passed on unchanged.
    if (events) {
      events->run_ended(counts, exit_code);
      if (const int error = events->error()) {
        std::cerr << "ketra upgrade: --events " << printable(options.events, 0) << ": "
                  << fill(_("%1; some events were not written"), {std::strerror(error)}) << '\n';
      }
    }
    if (metrics) {
      metrics->write_now(true);
      if (const int error = metrics->error()) {
        std::cerr << "ketra upgrade: --metrics " << printable(options.metrics, 0) << ": " << std::strerror(error)
                  << "\n";
      }
    }
    return exit_code;
  };
  // Asked first: an interrupted run reports the signal even if it had also halted or lost its
  // window. Ctrl-C gives 130 and SIGTERM 143.
  if (const int signal = signals.first()) {
    std::cerr << "ketra upgrade: "
              << fill(_("interrupted (%1): devices not yet done were left as the summary says"),
                      {signal == SIGINT ? "Ctrl-C" : "SIGTERM"})
              << '\n';
    return ended(SignalWait::exit_code(signal));
  }
  if (halt) {
    // The message has two counts that each need their own plural form, so the second part is
    // worded first and then inserted as %3.
    const std::size_t never = counts.not_started;
    // TRANSLATORS: the second part follows the first, as in "halted: 3 devices did not succeed, more
    // than the 2 --max-failures allows; 40 devices were never started (...)".
    const std::string never_started =
        fill(n_("%1 device was never started (once the cause is found, run again with --skip-done to go on)",
                "%1 devices were never started (once the cause is found, run again with --skip-done to go on)", never),
             {std::to_string(never)});
    std::cerr << "ketra upgrade: "
              << fill(n_("halted: %1 device did not succeed, more than the %2 --max-failures allows; %3",
                         "halted: %1 devices did not succeed, more than the %2 --max-failures allows; %3", halt->failed),
                      {std::to_string(halt->failed), std::to_string(halt->limit), never_started})
              << '\n';
    return ended(EXIT_HALTED);
  }
  // A window that closed after the last device had been started changes nothing, hence the test
  // for devices left over.
  if (run.engine().starting_ended() == fleet::StartGate::State::window_closed && counts.not_started > 0) {
    std::cerr << "ketra upgrade: "
              << fill(n_("the maintenance window closed before every device was started: %1 device left for the "
                         "next window (run again with --skip-done then to go on with them)",
                         "the maintenance window closed before every device was started: %1 devices left for the "
                         "next window (run again with --skip-done then to go on with them)",
                         counts.not_started),
                      {std::to_string(counts.not_started)})
              << '\n';
    return ended(EXIT_WINDOW_CLOSED);
  }
  // Reached only when nothing cut the run short, so the counts alone decide.
  return ended(counts.all_succeeded() ? EXIT_DONE : EXIT_FAILED);
}

}  // namespace cli

namespace cli {

// Declares each option with its checks and its dependencies on other options, and leaves the work
// to the callback. Options that need a typed value are first stored as text in Words. Their checks
// refuse a bad text during parsing, so the callback can convert them without handling errors
// again.
void add_upgrade_command(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<UpgradeOptions>();
  // Texts parsed into typed values once the command line is taken whole.
  struct Words {
    std::vector<std::string> ranges;
    // Its 0 cannot tell whether --confirm was given, so the callback asks the option for its count
    // instead.
    double confirm_seconds = 0;
    std::string waves, max_failures;
    std::vector<std::string> windows;
    std::string persist;
  };
  auto words = std::make_shared<Words>();
  // The options below are bound to fields through this reference. It stays valid after this
  // function returns because the callback holds a copy of the shared pointer.
  UpgradeOptions& o = *options;
  CLI::App* command = app.add_subcommand("upgrade", _("Upgrade devices with one image, many at the same time"));
  command->add_option("IMAGE", o.image,
                      _("The image file, of any name (it is judged by its contents, not by a .img extension)"))
      ->required();
  CLI::Option* ip = command->add_option("--ip", o.ips, _("A device to upgrade (repeatable)"))
                        ->type_name("ADDR")
                        ->check(device_address_check());
  CLI::Option* from = command
                          ->add_option("--from", o.from,
                                       _("Upgrade the devices listed in FILE ('-': standard input): what 'ketra search "
                                       "--json' printed, or one address per line"))
                          ->type_name("FILE");
  CLI::Option* all = command->add_flag("--all", o.all, _("Upgrade every device that answers a search"));
  // --ip and --from may be combined with each other, but neither goes with --all.
  ip->excludes(all);
  from->excludes(all);
  command->add_option("--wait", o.wait_seconds,
                      _("With --all: how long to collect answers after the last request, in seconds"))
      ->check(finite_seconds())
      ->check(at_least_zero())
      ->capture_default_str()
      ->needs(all);
  command->add_option("--interface", o.interface,
                      _("With --all: search through this network interface only (default: every up, "
                      "broadcast-capable IPv4 interface)"))
      ->type_name("NAME")
      ->needs(all);
  // The returned option is --range, so this ties --range to --all. --rate already needs --range,
  // and so depends on --all through it.
  add_range_options(command, words->ranges, o.rate)->needs(all);
  CLI::Option* reboot = command->add_flag("--reboot", o.reboot, _("Tell each device that succeeded to reboot"));
  CLI::Option* confirm =
      command
          ->add_option("--confirm", words->confirm_seconds,
                       _("With --reboot: ask each rebooted device about once a second until it answers "
                       "again, for at most this many seconds; one that does not is a failure"))
          ->type_name("SECONDS")
          ->check(finite_seconds())
          ->check(above_zero())
          ->needs(reboot);
  command->add_option("--jobs", o.jobs, _("At most this many devices in progress at once; the others wait"))
      ->type_name("N")
      ->check(at_least_one())
      ->capture_default_str();
  command->add_option("--retries", o.retries,
                      _("Try a device again up to N times when it did not get the whole image (no connection, "
                      "connection lost or device silent while sending); never after a reported failure, and "
                      "never once the whole image was sent"))
      ->type_name("N")
      ->check(at_least_zero())
      ->capture_default_str();
  command->add_flag("--json", o.json,
                    _("Print the summary as a JSON array of {\"ip\", \"id\", \"result\", \"reason\", \"detail\", "
                    "\"attempts\"} (with --confirm also \"confirmed\", \"back_after_s\"); progress goes "
                    "to standard error"));
  command->add_flag("--skip-done", o.skip_done,
                    _("Leave out every device whose last recorded upgrade with this same image (by its SHA-256) "
                    "succeeded, as the history says ('ketra history'); they are listed as skipped"));
  command->add_option("--history", o.history,
                      _("The history to read for --skip-done and to record every attempt in (default: "
                      "$KETRA_HISTORY, else this user's own), such as one journal that every user of a site "
                      "shares"))
      ->type_name("FILE");
  command->add_option("--exclude", o.exclude,
                      _("Never contact this device, named by its IP, ID or MAC as 'ketra history --device' "
                      "names one (repeatable); it is listed as skipped"))
      ->type_name("ADDR|ID|MAC");
  command->add_option("--exclude-from", o.exclude_from,
                      _("Never contact the devices named in this file, one IP, ID or MAC a line ('#' starts a "
                      "comment line)"))
      ->type_name("FILE");
  command->add_flag("--dry-run", o.dry_run,
                    _("Show each device in the order it would be upgraded, with its wave, and those left out; "
                    "send nothing to any device (a search for --all runs)"));
  command->add_option("--waves", words->waves,
                      _("Upgrade in waves of these sizes, as Ansible's serial gives them: counts or shares of "
                      "all the devices, the last repeated until every device is done (1,10,25%); a wave "
                      "starts once every device of the one before has its outcome"))
      ->type_name("LIST")
      ->check(CLI::Validator([](const std::string& t) { return waves_problem(t); }, ""));
  command->add_option("--wave-pause", o.wave_pause_seconds, _("Wait this many seconds between waves"))
      ->type_name("SECONDS")
      ->check(finite_seconds())
      ->check(at_least_zero());
  command->add_option("--max-failures", words->max_failures,
                      _("Halt once more than N devices (or P% of all of them) have not succeeded: none is "
                      "started after that, those in progress finish (exit code 3)"))
      ->type_name("N|P%")
      ->check(CLI::Validator([](const std::string& t) { return failure_limit_problem(t); }, ""));
  command->add_option("--stall-timeout", o.stall_timeout_seconds,
                      _("Give up on a device that sends nothing for this many seconds"))
      ->check(finite_seconds())
      ->check(above_zero())
      ->capture_default_str();
  command->add_option("--window", words->windows,
                      _("Start devices only between these times of the day, local time (HH:MM-HH:MM, may cross "
                      "midnight; repeatable): those in progress when it closes finish; outside every window "
                      "the run waits for the next"))
      ->type_name("HH:MM-HH:MM")
      ->check(CLI::Validator(
          [](const std::string& t) {
            // Parsed once here just for the verdict, with why as the message, and again in the
            // callback for the value.
            std::string why;
            return parse_window(t, &why) ? std::string() : why;
          },
          ""));
  CLI::Option* persist =
      command
          ->add_option("--persist", words->persist,
                       _("For this long (8h, 3d, 1h30m), try devices that could not be reached again after a "
                       "growing pause (from 10 s to 10 min), and with --all wait for known devices that did "
                       "not answer the search: each is taken as soon as it answers again"))
          ->type_name("DURATION")
          ->check(CLI::Validator(
              [](const std::string& t) {
                // The same pattern as --window: the value is dropped here, and the callback parses
                // the text again.
                std::string why;
                return parse_duration(t, &why) ? std::string() : why;
              },
              ""));
  command->add_option("--search-every", o.search_every_seconds,
                      _("With --persist and --all: search for the devices waited for this often (seconds)"))
      ->check(finite_seconds())
      ->check(bound("\u2265", 1))
      ->check(bound("\u2264", 3600))
      ->capture_default_str()
      ->needs(persist);
  command->add_option("--events", o.events,
                      _("Append the run's events to FILE as they happen, one JSON object a line (see "
                      "'man ketra', EVENTS)"))
      ->type_name("FILE");
  command->add_option("--metrics", o.metrics,
                      _("Keep FILE up to date with where the run stands, in the Prometheus text format (for "
                      "node_exporter's textfile collector)"))
      ->type_name("FILE");
  // The lower bound keeps the interval at 500 ms or more once run_upgrade has converted it.
  command->add_option("--progress-every", o.progress_every_seconds,
                      _("When the progress goes to a pipe or a file: write the count line this often (seconds)"))
      ->check(finite_seconds())
      ->check(bound("\u2265", 0.5))
      ->check(bound("\u2264", 3600))
      ->capture_default_str();
  command->footer(
      _("Exit codes: 0 every device reported success (and, with --confirm, came back); 1 any other\n"
      "outcome; 2 the image is unusable or nothing could be started; 3 halted by --max-failures;\n"
      "4 the --window closed before every device was started (--skip-done goes on with them);\n"
      "130 or 143 stopped by Ctrl-C or SIGTERM (the summary says what each device was doing)."));
  // Runs once CLI11 has parsed and checked the command line. options and words are captured as
  // shared pointers, while confirm is a plain pointer to an option that its command owns.
  command->callback([options, words, confirm, &exit_code] {
    UpgradeOptions& o = *options;
    // The options can demand or exclude one another, but "at least one of these three" has to be
    // tested by hand. The exception leaves through CLI11's parse, like any other usage error.
    if (!o.all && o.ips.empty() && o.from.empty()) {
      throw CLI::ValidationError(_("name the devices with --ip ADDR (repeatable) or --from FILE, or use --all"));
    }
    // Without this, confirm_seconds stays unset and no device is asked whether it came back.
    if (confirm->count() > 0) o.confirm_seconds = words->confirm_seconds;
    // An option that was not given leaves an empty text, and its field keeps the default from
    // UpgradeOptions.
    if (!words->waves.empty()) o.waves = waves_of(words->waves);
    if (!words->max_failures.empty()) o.max_failures = failure_limit_of(words->max_failures);
    o.ranges = ranges_of(words->ranges);
    std::string why;
    // Dereferenced without a test because the --window check has already parsed the same text. why
    // is passed along but not read.
    for (const std::string& w : words->windows) o.windows.push_back(*parse_window(w, &why));
    if (!words->persist.empty()) o.persist = parse_duration(words->persist, &why);
    exit_code = run_upgrade(o);
  });
}

}  // namespace cli
