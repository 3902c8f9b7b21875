// burst_received: one simulated device answers a search as 10,000 distinct devices
// at once, on a private LAN; how many of them reach the sink, and how fast.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "discovery/device_search.h"
#include "tests/support/private_lan.h"

using namespace std::chrono;
using ketra::test::PrivateLan;

namespace {

class CountingSink : public DeviceSink {
 public:
  void AddDevice(const char*, const char*, const char*) override {
    const auto now = steady_clock::now();
    if (count.load(std::memory_order_relaxed) == 0) first = now;
    last = now;
    count.fetch_add(1, std::memory_order_release);
  }
  std::atomic<long> count{0};
  steady_clock::time_point first, last;  // read after the service has stopped
};

}  // namespace

int main(int argc, char** argv) {
  const long burst = argc > 1 ? std::atol(argv[1]) : 10000;
  if (const auto why = PrivateLan::unavailable_reason(); !why.empty()) {
    std::printf("burst_received: skipped: %s\n", why.c_str());
    return 0;
  }
  PrivateLan lan(1, {"--burst", std::to_string(burst), "--no-upgrade"});
  if (!lan.ok()) {
    std::printf("burst_received: private LAN failed: %s\n", lan.error().c_str());
    return 1;
  }

  CountingSink sink;
  DeviceSearch search;
  lan.run_in_tool([&] { search.start(&sink); });
  // One request, so the device answers with one burst; broadcast from inside
  // the LAN only.
  lan.run_in_tool([&] { search.send_search_to(platform::ipv4_address("255.255.255.255", DISCOVERY_PORT)); });

  // Wait for the whole burst, or until nothing more has come for two seconds.
  long seen = -1;
  auto quiet_since = steady_clock::now();
  for (;;) {
    const long now_count = sink.count.load(std::memory_order_acquire);
    if (now_count >= burst) break;
    if (now_count != seen) {
      seen = now_count;
      quiet_since = steady_clock::now();
    } else if (steady_clock::now() - quiet_since > seconds(2)) {
      break;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  search.stop();

  const long received = sink.count.load();
  const double span = duration<double>(sink.last - sink.first).count();
  std::printf("burst_received: %ld of %ld answers reached the sink\n", received, burst);
  if (received > 1 && span > 0) {
    std::printf("burst_received: %.0f answers handled per second\n", (received - 1) / span);
  }
  std::printf("ratio burst_received %.4f\n", static_cast<double>(received) / static_cast<double>(burst));
  return 0;
}
