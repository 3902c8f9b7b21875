#pragma once
// Where the devices of `ketra upgrade` come from, as the engine's choice
// takes them (fleet/device_choice.h): the addresses given with --ip and
// --from, or the answers to a search with --all; and the names --exclude and
// --exclude-from give. Each says on standard error why it has nothing.

#include <optional>
#include <string>
#include <vector>

#include "cli/commands/upgrade_command.h"
#include "cli/terminal/signal_wait.h"
#include "fleet/target.h"
#include "site/device_memory.h"

namespace cli {

// --ip and --from, in that order; nothing when a file cannot be read or lists
// no device.
std::optional<std::vector<fleet::Target>> listed_devices(const UpgradeOptions& options);

// --all: the answers to a search, each address once in address order, then
// those whose address names no device; the search is remembered in memory,
// with the known devices that did not answer it. Nothing, with exit_code
// set, when the search failed, was interrupted, or nobody answered.
struct SearchedDevices {
  std::vector<fleet::Target> named;
  std::size_t answers = 0;  // as the search heard them, repeats included
  std::vector<site::KnownDevice> missing;
};
std::optional<SearchedDevices> searched_devices(const UpgradeOptions& options, SignalWait& signals,
                                                site::DeviceMemory& memory, int& exit_code);

// --exclude and the lines of --exclude-from (blank lines and lines starting
// with '#' aside); nothing when the file cannot be read.
std::optional<std::vector<std::string>> exclusions(const UpgradeOptions& options);

}  // namespace cli
