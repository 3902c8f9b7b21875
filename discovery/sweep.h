#pragma once
// One search as a program runs it from start to end: send the request on every
// suitable interface (and, with ranges, to each of their addresses, paced),
// collect the answers for a while, stop. ketra's search and `upgrade --all`
// run it; the dialog keeps its search open instead.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/address_range.h"
#include "discovery/broadcast_targets.h"
#include "discovery/found_devices.h"
#include "discovery/request_pacing.h"

namespace discovery {

struct SweepRequest {
  // How long to listen after the last request went out.
  std::chrono::milliseconds wait{3000};
  // Empty: 255.255.255.255 and every suitable interface's broadcast address,
  // as the dialog's search. A name: that interface's broadcast address, and
  // 255.255.255.255 sent out through that interface alone.
  std::string only_interface;
  std::vector<AddressRange> ranges;
  double rate = DEFAULT_REQUEST_RATE;  // requests per second to the ranges' hosts
  // Waits until the time given: false when the search is to end at once (a
  // signal came). Empty: a plain sleep.
  std::function<bool(std::chrono::steady_clock::time_point)> pause_until;
  // Told how the asking goes, about every PROGRESS_EVERY while it lasts and
  // once as it ends. Empty: nobody is told.
  std::function<void(const struct SweepProgress&)> progress;
};

// How often a sweep tells its progress.
inline constexpr std::chrono::milliseconds PROGRESS_EVERY{250};

// Where asking the ranges' hosts one by one has got.
struct SweepProgress {
  std::uint64_t asked = 0, hosts = 0;
  double elapsed_s = 0;
  // What is left at the pace the requests have really gone out so far (the
  // system may hold them back); none before there is a pace to go by.
  std::optional<double> left_s;
  bool done = false;  // the last request has gone out
};

// What a search of ranges will do, for a notice before it starts. The hosts
// on the network of an interface the search goes out by are reached by that
// network's broadcast, which the search sends anyway: asking them one by one
// would only fill the neighbour table with addresses nobody has. The others,
// behind routers, are asked one by one at the rate given.
struct SweepPlan {
  std::uint64_t hosts = 0;    // asked one by one
  std::uint64_t on_link = 0;  // reached by broadcast instead
  std::vector<std::string> links;  // the interfaces whose broadcast reaches those
  std::chrono::seconds takes{0};   // asking one by one, rounded up
  std::vector<HostSpan> asked;     // the hosts asked one by one
};
SweepPlan plan_sweep(const std::vector<AddressRange>& ranges, double rate, const BroadcastTargets& targets);
// The same over the interfaces the search would go out by.
SweepPlan plan_sweep(const SweepRequest& request);

struct SweepResult {
  enum class Failure {
    none,
    interface_unusable,  // the named interface cannot carry it: interface_problem says why
    no_interface,        // no up, broadcast-capable interface and no range
    no_socket,           // no UDP socket could be had
    port_unavailable,    // the port could not be taken: bind_error says why
  };
  Failure failure = Failure::none;
  std::string interface_problem;
  int bind_error = 0;

  std::vector<FoundDevice> devices;  // newest first
  std::uint64_t answers_lost = 0;    // dropped by the kernel: the list may be short
  bool interrupted = false;          // pause_until cut it short; devices is empty
};

SweepResult sweep(const SweepRequest& request);

}  // namespace discovery
