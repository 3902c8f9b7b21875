#include "cli/text/search_text.h"

#include "cli/text/printable.h"
#include "cli/text/seconds.h"
#include "discovery/device_search.h"
#include "discovery/listen_failure.h"

namespace cli {

std::string sweep_notice(const discovery::SweepRequest& request) {
  const discovery::SweepPlan plan = discovery::plan_sweep(request.ranges, request.rate);
  return "asking " + std::to_string(plan.hosts) + " address" + (plan.hosts == 1 ? "" : "es") + " one by one, " +
         seconds_text(request.rate) + " per second: about " + std::to_string(plan.takes.count()) +
         " s before the wait for answers begins";
}

std::string sweep_failure_text(const discovery::SweepResult& result) {
  using Failure = discovery::SweepResult::Failure;
  switch (result.failure) {
    case Failure::none: return {};
    // It names the interface as given on the command line.
    case Failure::interface_unusable: return printable(result.interface_problem, 0);
    case Failure::no_interface: return "no network interface is up that can broadcast; connect one and try again";
    case Failure::no_socket: return "cannot open a UDP socket; check the system's limits on open files";
    case Failure::port_unavailable: return listen_failure_text(result.bind_error, DISCOVERY_PORT, "try again");
  }
  return {};
}

std::string lost_answers_text(std::uint64_t answers_lost) {
  if (answers_lost == 0) return {};
  return std::to_string(answers_lost) + " answer" + (answers_lost == 1 ? "" : "s") +
         " could not be taken: they came in faster than they could be read, so devices may be "
         "missing from the list. Search again, or a part of the network at a time (--interface, "
         "--range)";
}

}  // namespace cli
