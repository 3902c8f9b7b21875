#pragma once
// The site's search while a run waits for its devices (a run that persists):
// one socket on the devices' port for the whole run, a search request out
// every so often, and every answer handed to the run, which takes a device
// it waits for as soon as that answers. The reboot check sends its probes
// through the same socket and hears their answers from it.
//
//   SiteWatch watch(std::chrono::seconds(10));
//   if (watch.start() != 0) ...            // port 8400 held by another program
//   plan.shared_port = &watch;
//   FleetRun run(std::move(plan), observer);
//   run.start();
//   watch.watch(run);                       // from now on
//   ... run over ...
//   watch.stop();

#include <atomic>
#include <chrono>

#include "discovery/device_search.h"
#include "discovery/device_sink.h"
#include "fleet/reboot_watch.h"
#include "platform/worker_thread.h"

namespace fleet {

class FleetRun;

class SiteWatch final : public SharedSearchPort, private DeviceSink {
 public:
  explicit SiteWatch(std::chrono::milliseconds every);
  ~SiteWatch();
  SiteWatch(const SiteWatch&) = delete;
  SiteWatch& operator=(const SiteWatch&) = delete;

  // Takes the devices' port: 0, or the errno (EADDRINUSE: another program holds it).
  int start();
  // Every answer from now on goes to run, and a search goes out every
  // `every`, the first at once. run must outlive stop().
  void watch(FleetRun& run);
  // No more searches; no answer reaches the run after this returns.
  void stop();

  void send_probe(const sockaddr_in& to) override;

 private:
  void AddDevice(const char* id, const char* ip, const char* mac) override;

  const std::chrono::milliseconds every_;
  DeviceSearch search_;
  std::atomic<FleetRun*> run_{nullptr};
  platform::WorkerThread ticker_;
};

}  // namespace fleet
