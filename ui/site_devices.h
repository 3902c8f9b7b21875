#pragma once
// The site's memory of its devices as the window keeps it: each search's
// answers remembered once the devices have had their time to answer (and
// answers that come later too), the known devices that did not answer
// handed back to be listed as Missing, and Forget. The store's work runs on
// a thread of its own, in order; what it finds reaches the window's thread
// through the parts' post. A store that cannot be used is said once, in
// Details and in a box, and the window goes on without it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "site/device_memory.h"
#include "ui/dialog_parts.h"

class SiteDevices {
 public:
  // Called on the window's thread with the known devices that did not
  // answer the search just remembered, the most recently seen first.
  using MissingFound = std::function<void(std::vector<site::KnownDevice>)>;

  SiteDevices(DialogParts parts, std::string store_path, MissingFound missing_found);
  // Waits for the store's work in hand.
  ~SiteDevices();
  SiteDevices(const SiteDevices&) = delete;
  SiteDevices& operator=(const SiteDevices&) = delete;

  // These answered the search that has just had its time.
  void search_ended(std::vector<site::SeenDevice> answers);
  // These answered since, outside any search's time.
  void heard(std::vector<site::SeenDevice> answers);
  // The devices with these MACs (or, without one, these addresses) are no
  // longer the site's.
  void forget(std::vector<std::string> names);
  // What the runs remember each device received in (thread-safe).
  site::DeviceMemory& memory() { return memory_; }
  // No more work is taken; what is in hand is done, then the thread ends.
  void finish();

 private:
  void run(std::function<void()> work);
  void said(const site::DeviceMemory::Noted& noted);

  DialogParts parts_;
  MissingFound missing_found_;
  site::DeviceMemory memory_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  bool finishing_ = false;
  std::thread thread_;
};

// "The site's devices are not being remembered (PATH): it is damaged or not
// a database; it is left as it is." The window's words for a store problem.
QString store_problem_text(const site::StoreStatus& status, const std::string& path);
