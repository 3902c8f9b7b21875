#pragma once
// The store of a site's devices as a program holds it while it works: opened
// at its first use, and its first failure marked, so that the program says
// once, clearly, that the site's devices are not being remembered, and the
// search or the upgrade goes on.
//
//   DeviceMemory memory(device_store_path(journal_path));
//   const DeviceMemory::Noted noted = memory.record_search(answers, now_millis());
//   if (noted.first_failure) report(noted.status);  // cli/ui word it
//
// Thread-safe: a run's workers note what their devices received at once.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "site/device_store.h"

namespace site {

class DeviceMemory {
 public:
  // path empty: no place for a store; every change fails (no_place).
  explicit DeviceMemory(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  struct Noted {
    StoreStatus status;
    bool first_failure = false;  // true for exactly one failed change of this object
  };
  Noted record_search(const std::vector<SeenDevice>& answers, Millis at);
  Noted record_seen(const std::vector<SeenDevice>& answers, Millis at);
  Noted record_received(const ReceivedBy& received);
  Noted forget(const std::vector<std::string>& names, std::size_t* forgotten);
  // What the store holds; nothing (and no problem) while there is no store yet.
  KnownDevices devices();
  // Only those that did not answer the last search.
  KnownDevices missing();

  bool failed() const { return failed_.load(std::memory_order_acquire); }

 private:
  // The store, opened (and made) now if it is not yet; null with why.
  DeviceStore* store(StoreStatus* why);
  Noted noted(StoreStatus status);
  // The store to read; null with why (nothing, no problem) while there is none.
  const DeviceStore* store_to_read(StoreStatus* why);

  const std::string path_;
  std::mutex mutex_;  // guards store_ being opened
  std::unique_ptr<DeviceStore> store_;
  std::atomic<bool> failed_{false};
};

}  // namespace site
