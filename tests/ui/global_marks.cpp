#include "tests/ui/global_marks.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// Constant-initialised: ready before any global is constructed, and still
// there after every one is gone.
std::atomic<bool> destruction_traced{false};

// Function-local: the marks run during static initialisation, maybe before
// this file's own dynamic globals would have been constructed.
std::mutex& order_mutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& order() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

GlobalMark::GlobalMark(const char* object_name) : name(object_name) {
  std::lock_guard lock(order_mutex());
  order().push_back(name);
}

GlobalMark::~GlobalMark() {
  if (destruction_traced.load()) std::fprintf(stderr, "~%s\n", name);
}

std::vector<std::string> constructed_globals() {
  std::lock_guard lock(order_mutex());
  return order();
}

void trace_global_destruction(bool on) { destruction_traced.store(on); }
