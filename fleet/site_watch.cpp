/*
 * Keeps one search going for a run: the ticker thread sends requests, while answers arrive through
 * two callbacks, the sink and the answer listener, which both find the run through the atomic
 * run_. Until watch() sets that pointer, answers are dropped. start() has to succeed before
 * watch(), and the destructor calls stop() itself.
 */
#include "fleet/site_watch.h"

#include <cerrno>

#include "fleet/fleet_run.h"

namespace fleet {

SiteWatch::SiteWatch(std::chrono::milliseconds every) : every_(every) {}

SiteWatch::~SiteWatch() { stop(); }

int SiteWatch::start() {
  // A failure that left errno at 0 becomes EIO, because returning 0 would read as success.
  if (search_.start(this) != 0) return errno != 0 ? errno : EIO;
  if (const int error = search_.bind_error(); error != 0) {
    search_.stop();
    return error;
  }
  // The reboot check matches answers by where they come from.
  search_.set_answer_listener([this](const sockaddr_in& from) {
    if (FleetRun* run = run_.load()) run->heard_from(from.sin_addr.s_addr);
  });
  return 0;
}

void SiteWatch::watch(FleetRun& run) {
  run_.store(&run);
  ticker_.start([this](std::stop_token stop) {
    do {
      search_.send_search();
    } while (platform::sleep_for(stop, every_));
  });
}

void SiteWatch::stop() {
  ticker_.stop();
  // Once these return, the receive thread no longer calls into the run.
  search_.set_answer_listener({});
  search_.set_sink(nullptr);
  run_.store(nullptr);
  search_.stop();
}

void SiteWatch::send_probe(const sockaddr_in& to) { search_.send_search_to(to); }

void SiteWatch::AddDevice(const char* id, const char* ip, const char* mac) {
  FleetRun* run = run_.load();
  if (!run || !ip) return;
  Target answer{ip, std::nullopt, std::nullopt};
  if (id && *id) answer.id = id;
  if (mac && *mac) answer.mac = mac;
  run->answered(answer);
}

}  // namespace fleet
