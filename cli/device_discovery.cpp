/*
 * Runs one search for devices on the calling thread and returns what answered. Broadcast requests
 * go out first, then one request to each host of the given ranges, and then the listening time
 * starts. Meanwhile answers arrive in a DeviceList, which is locked because the discovery thread
 * fills it. Both the sweep and the final wait use the same pause function, so a false from it ends
 * either one. The search is stopped and its sink cleared before the list is read.
 */
#include "cli/device_discovery.h"

#include <arpa/inet.h>

#include <cmath>
#include <iostream>
#include <thread>

#include "cli/seconds.h"
#include "discovery/broadcast_targets.h"
#include "discovery/device_search.h"
#include "discovery/listen_failure.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

using Pause = std::function<bool(Clock::time_point)>;

// One request to each host, paced; answers come back to the search's port
// because every request leaves from it. False when a pause was cut short.
bool ask_each_host(DeviceSearch& search, const std::vector<HostSpan>& spans, double rate, const Pause& pause) {
  const std::chrono::nanoseconds period = request_period(rate);
  const Clock::time_point start = Clock::now();
  std::chrono::nanoseconds due{0};
  for (const HostSpan& span : spans) {
    // The counter is 64 bits wide because last is included: for a span ending at 4294967295 a
    // 32-bit counter would wrap to 0 and the loop would not end.
    for (std::uint64_t host = span.first; host <= span.last; ++host) {
      // due is an offset from start, not from the previous request; the first is 0, so the sweep
      // begins without a wait.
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

std::string sweep_notice(std::uint64_t hosts, double rate) {
  // Rounded up, so a short sweep is not announced as 0 s: 254 hosts at 100 per second is 2.54,
  // shown as 3.
  const long long seconds = std::llround(std::ceil(static_cast<double>(hosts) / rate));
  return "asking " + std::to_string(hosts) + " address" + (hosts == 1 ? "" : "es") + " one by one, " +
         seconds_text(rate) + " per second: about " + std::to_string(seconds) +
         " s before the wait for answers begins";
}

}  // namespace

DiscoveryResult discover_devices(const DiscoveryRequest& request) {
  DiscoveryResult result;
  const BroadcastTargets targets = local_broadcast_targets(request.only_interface);
  if (!targets.error.empty()) {
    result.error = targets.error;
    return result;
  }
  // Having no interface to broadcast on is an error only without ranges, since those hosts are
  // asked directly.
  if (targets.targets.empty() && request.ranges.empty()) {
    result.error = "no network interface is up that can broadcast; connect one and try again";
    return result;
  }

  const Pause pause = request.pause_until ? request.pause_until : [](Clock::time_point t) {
    std::this_thread::sleep_until(t);
    return true;
  };
  // Declared before the search so that it is destroyed after it: the search holds a pointer to
  // this list.
  DeviceList list;
  DeviceSearch search;
  if (search.start(&list) != 0) {
    result.error = "cannot open a UDP socket; check the system's limits on open files";
    return result;
  }
  // Answers would go to whoever holds the port, so a search without it is pointless.
  if (const int error = search.bind_error(); error != 0) {
    search.stop();
    result.error = listen_failure_text(error, DISCOVERY_PORT, "try again");
    return result;
  }
  for (const BroadcastTarget& target : targets.targets) search.send_search_to(target.address);
  if (!request.ranges.empty()) {
    const std::vector<HostSpan> spans = hosts_of(request.ranges);
    std::cerr << request.who << ": " << sweep_notice(count_of(spans), request.rate) << '\n';
    result.interrupted = !ask_each_host(search, spans, request.rate, pause);
  }
  // The wait counts from now, after the sweep, so the last host asked gets the full listening time
  // too.
  if (!result.interrupted) result.interrupted = !pause(Clock::now() + request.wait);
  search.stop();
  search.set_sink(nullptr);
  if (result.interrupted) return result;
  result.devices = list.newest_first();
  result.answers_lost = search.answers_lost();
  return result;
}

std::string lost_answers_text(std::uint64_t answers_lost) {
  if (answers_lost == 0) return {};
  return std::to_string(answers_lost) + " answer" + (answers_lost == 1 ? "" : "s") +
         " could not be taken: they came in faster than they could be read, so devices may be "
         "missing from the list. Search again, or a part of the network at a time (--interface, "
         "--range)";
}

}  // namespace cli
