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

// Tells progress: now and then while asking, and at the end.
class ProgressTeller {
 public:
  ProgressTeller(const SweepRequest& request, std::uint64_t hosts)
      : tell_(request.progress), hosts_(hosts), start_(Clock::now()), next_(start_ + PROGRESS_EVERY) {}
  void asked(std::uint64_t n) {
    if (!tell_) return;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    next_ = now + PROGRESS_EVERY;
    tell(n, now, false);
  }
  void done(std::uint64_t n) {
    if (tell_) tell(n, Clock::now(), true);
  }

 private:
  void tell(std::uint64_t n, Clock::time_point now, bool done) {
    SweepProgress p;
    p.asked = n;
    p.hosts = hosts_;
    p.elapsed_s = std::chrono::duration<double>(now - start_).count();
    p.done = done;
    if (n > 0 && p.elapsed_s > 0) p.left_s = static_cast<double>(hosts_ - n) * p.elapsed_s / static_cast<double>(n);
    tell_(p);
  }
  const std::function<void(const SweepProgress&)>& tell_;
  const std::uint64_t hosts_;
  const Clock::time_point start_;
  Clock::time_point next_;
};

// One request to each host, paced; answers come back to the search's port
// because every request leaves from it. False when a pause was cut short.
bool ask_each_host(DeviceSearch& search, const std::vector<HostSpan>& spans, const SweepRequest& request,
                   const Pause& pause) {
  const std::chrono::nanoseconds period = request_period(request.rate);
  ProgressTeller progress(request, count_of(spans));
  const Clock::time_point start = Clock::now();
  std::chrono::nanoseconds due{0};
  std::uint64_t asked = 0;
  for (const HostSpan& span : spans) {
    for (std::uint64_t host = span.first; host <= span.last; ++host) {
      if (!pause(std::chrono::time_point_cast<Clock::duration>(start + due))) return false;
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(DISCOVERY_PORT);
      to.sin_addr.s_addr = htonl(static_cast<std::uint32_t>(host));
      search.send_search_to(to);
      progress.asked(++asked);
      due = next_request_due(due, Clock::now() - start, period);
    }
  }
  progress.done(asked);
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

SweepPlan plan_sweep(const std::vector<AddressRange>& ranges, double rate, const BroadcastTargets& targets) {
  SweepPlan plan;
  const std::vector<HostSpan> all = hosts_of(ranges);
  std::vector<HostSpan> linked;
  for (const BroadcastTarget& t : targets.targets) {
    bool holds_some = false;
    for (const BroadcastTarget::Network& n : t.networks) {
      const HostSpan network{n.address, n.address | ~n.mask};
      // Only a link that holds some of the hosts is named.
      if (count_of(hosts_outside(all, {network})) == count_of(all)) continue;
      linked.push_back(network);
      holds_some = true;
    }
    if (holds_some) plan.links.push_back(t.interface);
  }
  plan.asked = hosts_outside(all, linked);
  plan.hosts = count_of(plan.asked);
  plan.on_link = count_of(all) - plan.hosts;
  if (rate > 0) plan.takes = std::chrono::seconds(std::llround(std::ceil(static_cast<double>(plan.hosts) / rate)));
  return plan;
}

SweepPlan plan_sweep(const SweepRequest& request) {
  return plan_sweep(request.ranges, request.rate, local_broadcast_targets(request.only_interface));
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
  if (!request.ranges.empty()) {
    const SweepPlan plan = plan_sweep(request.ranges, request.rate, targets);
    // The ranges' hosts on a link of the search: a limited broadcast out of
    // that interface reaches them all, whatever network of it they are on.
    for (const std::string& link : plan.links) {
      sockaddr_in limited{};
      limited.sin_family = AF_INET;
      limited.sin_port = htons(DISCOVERY_PORT);
      limited.sin_addr.s_addr = htonl(INADDR_BROADCAST);
      search.send_search_to(limited, ::if_nametoindex(link.c_str()));
    }
    result.interrupted = !ask_each_host(search, plan.asked, request, pause);
  }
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
