#pragma once
// One search as a program runs it from start to end: send the request on every
// suitable interface (and, with ranges, to each of their addresses, paced),
// collect the answers for a while, stop. ketra's search and `upgrade --all`
// run it; the dialog keeps its search open instead.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "discovery/address_range.h"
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
};

// What asking the ranges address by address will take, for a notice before
// the search starts.
struct SweepPlan {
  std::uint64_t hosts = 0;
  std::chrono::seconds takes{0};  // rounded up
};
SweepPlan plan_sweep(const std::vector<AddressRange>& ranges, double rate);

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
