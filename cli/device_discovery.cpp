#include "cli/device_discovery.h"

#include <thread>

#include "discovery/broadcast_targets.h"
#include "discovery/device_search.h"
#include "discovery/listen_failure.h"

namespace cli {

DiscoveryResult discover_devices(std::chrono::milliseconds wait, const std::string& only_interface) {
  DiscoveryResult result;
  const BroadcastTargets targets = local_broadcast_targets(only_interface);
  if (!targets.error.empty()) {
    result.error = targets.error;
    return result;
  }
  if (targets.targets.empty()) {
    result.error = "no network interface is up that can broadcast; connect one and try again";
    return result;
  }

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
  std::this_thread::sleep_for(wait);
  search.stop();
  search.set_sink(nullptr);
  result.devices = list.newest_first();
  return result;
}

}  // namespace cli
