// The program's three global objects, defined here together because their
// order matters: the upgrade connection, then the discovery service, then the
// application object that runs the dialog using both. They go in reverse order.

#include "app/global_objects.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "app/main_app.h"
#include "discovery/device_search.h"
#include "upgrade/app_upgrade.h"

namespace {

std::atomic<bool> destruction_traced{false};

std::mutex& order_mutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& order() {
  static std::vector<std::string> names;
  return names;
}

// Placed right after its object: constructed just after it, destroyed just before.
struct GlobalMark {
  explicit GlobalMark(const char* object_name) : name(object_name) {
    std::lock_guard lock(order_mutex());
    order().push_back(name);
  }
  ~GlobalMark() {
    if (destruction_traced.load()) std::fprintf(stderr, "~%s\n", name);
  }
  const char* name;
};

}  // namespace

AppUpgrade theUpgrade;
static GlobalMark theUpgrade_mark("theUpgrade");
DeviceSearch theSearch;
static GlobalMark theSearch_mark("theSearch");
CMainApp theApp;
static GlobalMark theApp_mark("theApp");

std::vector<std::string> constructed_globals() {
  std::lock_guard lock(order_mutex());
  return order();
}

void trace_global_destruction(bool on) { destruction_traced.store(on); }
