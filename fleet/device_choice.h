#pragma once
// Which devices a run takes, whoever asks (ketra's --ip, --from and --all;
// the rows highlighted in the dialog): those named, in their order, each
// address once, less those left out, each for a reason both faces show:
// an address no device can have, an exclusion by IP, ID or MAC, or a last
// upgrade with this very image that succeeded (as the history says).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "site/history_reader.h"
#include "fleet/target.h"
#include "upgrade/device_address.h"

namespace fleet {

struct ChoiceRequest {
  std::vector<Target> named;  // in the order to upgrade them
  // Devices never to contact, each by its IP, ID or MAC.
  std::vector<std::string> exclude;
  // Leave out the devices whose last upgrade with this image (by its SHA-256,
  // hex) succeeded, as the history at journal_path has it.
  struct SkipDone {
    std::string journal_path;
    std::string image_sha256;
  };
  std::optional<SkipDone> skip_done;
};

enum class LeftOutWhy {
  no_address,   // its address names no device (0.0.0.0, a broadcast, not an address)
  repeated,     // another one named before it has the same address
  excluded,     // named by an exclusion
  done_before,  // its last upgrade with this image succeeded
};

struct LeftOut {
  std::size_t index = 0;  // in the request's named
  LeftOutWhy why = LeftOutWhy::no_address;
  AddressProblem problem = AddressProblem::none;  // no_address: which
};

struct DeviceChoice {
  std::vector<Target> targets;     // to upgrade, in order
  std::vector<std::size_t> index;  // of each target in the request's named
  std::vector<LeftOut> left_out;   // in the request's order
  // With skip_done: the history could not be read (errno; nothing should go
  // out, for whoever asked to leave out what is done would not want every
  // device flashed again), and how many of its lines could not be used.
  int history_error = 0;
  site::HistoryReadCounts history_counts;

  std::size_t count(LeftOutWhy why) const;
};

DeviceChoice choose_devices(const ChoiceRequest& request);

// Whether one of names names the device, by its IP, ID or MAC.
bool named_by(const std::vector<std::string>& names, const Target& target);

}  // namespace fleet
