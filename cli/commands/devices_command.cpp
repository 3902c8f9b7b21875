/*
 * Lists the devices remembered in the store that belongs to a history, or forgets those matching
 * an IP, ID or MAC. The store is found through the journal's path, opened without creating it, and
 * then either changed or read. Listings go to standard output and every remark to standard error,
 * so output that is piped on holds only devices. An absent store is no error when listing, but it
 * is when asked to forget.
 */
#include "cli/commands/devices_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>

#include "cli/exit_codes.h"
#include "cli/text/devices_text.h"
#include "cli/text/json_output.h"
#include "cli/text/printable.h"
#include "site/device_store.h"
#include "site/journal_location.h"
#include "site/store_location.h"
#include "cli/text/words.h"

namespace cli {

// Forgetting is settled first and returns by itself, so --missing and --json have no effect beside
// --forget.
int run_devices(const DevicesOptions& options) {
  const std::string journal = options.history.empty() ? site::default_journal_path() : options.history;
  const std::string path = site::device_store_path(journal);
  // Only read: asking what is known makes no store.
  site::DeviceStore::Opened opened = site::DeviceStore::open(path, site::DeviceStore::Open::existing);
  // A bad status means the store could not be used. A store that does not exist is told apart from
  // that: the status is good and opened.store is empty, which both uses below test for.
  if (!opened.status.ok()) {
    std::cerr << "ketra devices: " << store_problem_text(opened.status, path) << '\n';
    return EXIT_UNUSABLE;
  }
  if (!options.forget.empty()) {
    if (!opened.store) {
      std::cerr << "ketra devices: " << fill(_("no device is known yet (%1 does not exist)"), {printable(path, 0)})
                << '\n';
      return EXIT_FAILED;
    }
    const site::DeviceStore::Forgotten gone = opened.store->forget(options.forget);
    if (!gone.status.ok()) {
      std::cerr << "ketra devices: " << store_problem_text(gone.status, path) << '\n';
      return EXIT_UNUSABLE;
    }
    // Matching nothing ends with 1, so a script can tell a mistyped address from a device that was
    // really forgotten. A store that fails gives 2 instead.
    if (gone.devices == 0) {
      std::cerr << "ketra devices: " << fill(_("no known device has the IP, ID or MAC %1"), {printable(options.forget)})
                << '\n';
      return EXIT_FAILED;
    }
    // One value may match several devices, hence the plural forms. The count is passed twice: once
    // to choose the form, once as the text for %1.
    std::cerr << "ketra devices: "
              << fill(n_("forgot %1 device (%2); a search that hears it again remembers it anew",
                         "forgot %1 devices (%2); a search that hears it again remembers it anew",
                         static_cast<unsigned long>(gone.devices)),
                      {std::to_string(gone.devices), printable(options.forget)})
              << '\n';
    return EXIT_DONE;
  }

  // Without a store this stays as it is, with no devices and a status that counts as good, and
  // goes on as an empty list.
  site::KnownDevices known;
  if (opened.store) known = opened.store->devices();
  if (!known.status.ok()) {
    std::cerr << "ketra devices: " << store_problem_text(known.status, path) << '\n';
    return EXIT_UNUSABLE;
  }
  // A reference, not a copy: the filter below also shortens known.devices.
  std::vector<site::KnownDevice>& devices = known.devices;
  // Counted before the filter, over all known devices. With 5 known of which 2 were silent, the
  // closing line reads "5 known, 2 did not answer the last search".
  const std::size_t missing = static_cast<std::size_t>(
      std::count_if(devices.begin(), devices.end(), [](const site::KnownDevice& d) { return !d.answered_last_search; }));
  if (options.missing) {
    std::erase_if(devices, [](const site::KnownDevice& d) { return d.answered_last_search; });
  }
  // Comes before the test for an empty list, so that a script gets JSON even when there is nothing
  // to list.
  if (options.json) {
    print_json(known_devices_json(devices));
    return EXIT_DONE;
  }
  // Nothing to show is still a success. The two texts keep "all of them answered" apart from "none
  // is known", though with --missing an empty store gets the first as well.
  if (devices.empty()) {
    std::cerr << "ketra devices: "
              << (options.missing ? _("every known device answered the last search")
                                  : _("no device is known yet: 'ketra search' remembers those that answer"))
              << '\n';
    return EXIT_DONE;
  }
  // Flushed so that the table stands above the summary line when both streams go to the same
  // terminal.
  std::cout << known_devices_table(devices, site::now_millis()) << std::flush;
  // After --missing the list is cut down, and its size would no longer be the number of known
  // devices.
  if (!options.missing) {
    std::cerr << "ketra devices: "
              << fill(_("%1 known, %2 did not answer the last search"),
                      {std::to_string(known.devices.size()), std::to_string(missing)})
              << '\n';
  }
  return EXIT_DONE;
}

void add_devices_command(CLI::App& app, int& exit_code) {
  // The parser fills these fields after this function has returned; the pointer copied into the
  // callback keeps them alive until then.
  auto options = std::make_shared<DevicesOptions>();
  CLI::App* command = app.add_subcommand(
      "devices", _("List the devices this site is known to have, those that did not answer the last search too"));
  command->add_flag("--missing", options->missing, _("Only the known devices that did not answer the last search"));
  command->add_option("--forget", options->forget,
                      _("Forget the known devices with this IP, ID or MAC (exactly), such as one taken off the site"))
      ->type_name("DEVICE");
  command->add_option("--history", options->history,
                      _("The devices kept beside this history (default: $KETRA_HISTORY, else this user's own)"))
      ->type_name("FILE");
  command->add_flag("--json", options->json,
                    _("Print a JSON array of {\"id\", \"ip\", \"mac\", \"first_seen\", \"last_seen\", "
                      "\"answered_last_search\", \"last_image\"}"));
  command->footer(
      _("Exit codes: 0 listed (possibly none) or forgotten; 1 --forget named no known device; 2 bad usage, or the\n"
        "known devices cannot be read."));
  // Runs once the command line is parsed. exit_code is a reference to the caller's variable, which
  // must still exist at that time.
  command->callback([options, &exit_code] { exit_code = run_devices(*options); });
}

}  // namespace cli
