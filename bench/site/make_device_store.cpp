// Makes a store of the site's devices for the benchmarks: N devices found by
// a search, every tenth of them missing from the next one, each with an
// image received.
//   make_device_store N PATH
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "site/device_store.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_device_store N PATH\n");
    return 2;
  }
  const long n = std::atol(argv[1]);
  auto opened = site::DeviceStore::open(argv[2], site::DeviceStore::Open::create);
  if (!opened.store) {
    std::fprintf(stderr, "make_device_store: %s: %s\n", argv[2], site::store_problem_name(opened.status.problem));
    return 1;
  }
  std::vector<site::SeenDevice> all, most;
  char mac[32], ip[32];
  for (long i = 0; i < n; ++i) {
    std::snprintf(mac, sizeof mac, "02:6b:74:%02lx:%02lx:%02lx", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    std::snprintf(ip, sizeof ip, "10.%ld.%ld.%ld", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    all.push_back({"ketra-" + std::to_string(i), ip, mac});
    if (i % 10 != 0) most.push_back(all.back());
  }
  const site::Millis now = site::now_millis();
  if (!opened.store->record_search(all, now - 86400000).ok()) return 1;
  for (const site::SeenDevice& d : all) {
    if (!opened.store->record_received({d.ip, d.id, d.mac, {"fw.img", std::string(64, 'a'), "succeeded", now - 80000000}}).ok()) {
      return 1;
    }
  }
  return opened.store->record_search(most, now).ok() ? 0 : 1;
}
