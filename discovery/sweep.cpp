#include "discovery/sweep.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <cmath>
#include <thread>

#include "discovery/broadcast_targets.h"
#include "discovery/device_search.h"

namespace discovery {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int SWEEP_RECEIVE_BUFFER_BYTES = 64 * 1024 * 1024;
// How long the reading may go on after the wait, to take what came in time.
constexpr std::chrono::seconds CATCH_UP_LIMIT{10};
using Pause = std::function<bool(Clock::time_point)>;

// One request to each host, paced; answers come back to the search's port
// because every request leaves from it. False when a pause was cut short.
bool ask_each_host(DeviceSearch& search, const std::vector<HostSpan>& spans, double rate, const Pause& pause) {
  const std::chrono::nanoseconds period = request_period(rate);
  const Clock::time_point start = Clock::now();
  std::chrono::nanoseconds due{0};
  for (const HostSpan& span : spans) {
    for (std::uint64_t host = span.first; host <= span.last; ++host) {
      if (!pause(std::chrono::time_point_cast<Clock::duration>(start + due))) return false;
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(DISCOVERY_PORT);
      to.sin_addr.s_addr = htonl(static_cast<std::uint32_t>(host));
      search.send_search_to(to);
      due = next_request_due(due, Clock::now() - start, period);
    }
  }
  return true;
}

// A device still on a factory address of another subnet takes in only the
// limited broadcast: with every interface that is the dialog's own search, with
// one named interface it leaves through that interface alone.
void broadcast(DeviceSearch& search, const SweepRequest& request, const BroadcastTargets& targets) {
  if (request.only_interface.empty()) {
    search.send_search();
    return;
  }
  for (const BroadcastTarget& target : targets.targets) {
    search.send_search_to(target.address);
    sockaddr_in limited = target.address;
    limited.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    search.send_search_to(limited, ::if_nametoindex(target.interface.c_str()));
  }
}

}  // namespace

SweepPlan plan_sweep(const std::vector<AddressRange>& ranges, double rate) {
  SweepPlan plan;
  plan.hosts = count_of(hosts_of(ranges));
  if (rate > 0) plan.takes = std::chrono::seconds(std::llround(std::ceil(static_cast<double>(plan.hosts) / rate)));
  return plan;
}

SweepResult sweep(const SweepRequest& request) {
  SweepResult result;
  const BroadcastTargets targets = local_broadcast_targets(request.only_interface);
  if (!targets.error.empty()) {
    result.failure = SweepResult::Failure::interface_unusable;
    result.interface_problem = targets.error;
    return result;
  }
  if (targets.targets.empty() && request.ranges.empty()) {
    result.failure = SweepResult::Failure::no_interface;
    return result;
  }

  const Pause pause = request.pause_until ? request.pause_until : [](Clock::time_point t) {
    std::this_thread::sleep_until(t);
    return true;
  };
  FoundDevices found;
  DeviceSearch search;
  // Every device of a site answers at once, each once per request that reached
  // it: room for them in the kernel while the answers are read, for as long
  // as the search lasts.
  search.set_receive_buffer(SWEEP_RECEIVE_BUFFER_BYTES);
  if (search.start(&found) != 0) {
    result.failure = SweepResult::Failure::no_socket;
    return result;
  }
  // Answers would go to whoever holds the port, so a search without it is pointless.
  if (const int error = search.bind_error(); error != 0) {
    search.stop();
    result.failure = SweepResult::Failure::port_unavailable;
    result.bind_error = error;
    return result;
  }
  if (!targets.targets.empty()) broadcast(search, request, targets);
  if (!request.ranges.empty()) result.interrupted = !ask_each_host(search, hosts_of(request.ranges), request.rate, pause);
  if (!result.interrupted) result.interrupted = !pause(Clock::now() + request.wait);
  // What came in time is taken, however far the reading fell behind.
  if (!result.interrupted) search.wait_until_read(CATCH_UP_LIMIT);
  search.stop();
  search.set_sink(nullptr);
  if (result.interrupted) return result;
  result.devices = found.newest_first();
  result.answers_lost = search.answers_lost();
  return result;
}

}  // namespace discovery
