#pragma once
// The devices a site has, remembered in an SQLite database beside its history
// journal: every device that answered a search or received an image, keyed
// by its MAC, with where and when it was last seen and whether it answered
// the site's last search. One row per device, updated in place, so a site of
// thousands searched every hour stays the size of its devices.
//
//   auto [store, status] = DeviceStore::open(device_store_path(journal), DeviceStore::Open::create);
//   if (store) store->record_search(answers, now_millis());
//   for (const KnownDevice& d : store->devices().devices) ...
//
// The file is refused, never used or overwritten, when it is a link, not a
// regular file, writable by others, damaged, or another program's database.
// Each change is one transaction: a program killed in the middle of one
// leaves the store as it was before it. Several programs may use one store
// at once; a change waits for another's for a while (BUSY_WAIT). One object
// may be used from several threads.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "site/known_device.h"
#include "site/store_status.h"

struct sqlite3;

namespace site {

struct KnownDevices {
  std::vector<KnownDevice> devices;  // newest seen first
  StoreStatus status;
};

class DeviceStore {
 public:
  // How long a change waits for another program's before it gives up.
  static constexpr std::chrono::milliseconds BUSY_WAIT{3000};

  enum class Open {
    existing,  // a missing store is no store (nothing is created)
    create,    // made, with its folders, when missing
  };
  struct Opened;
  // No store with a problem; or, for existing, no store and no problem when
  // there is none yet.
  static Opened open(const std::string& path, Open how);

  ~DeviceStore();
  DeviceStore(const DeviceStore&) = delete;
  DeviceStore& operator=(const DeviceStore&) = delete;

  const std::string& path() const { return path_; }

  // A whole search has ended: these answered it, and it is now the site's
  // last. A device that answers again keeps its first sighting and what it
  // received; its id and ip become these.
  StoreStatus record_search(const std::vector<SeenDevice>& answers, Millis at);
  // These answered since the last search began (a device that came back
  // late, say): seen, and counted as having answered it.
  StoreStatus record_seen(const std::vector<SeenDevice>& answers, Millis at);
  // A device received this image whole: remembered with it, by its MAC when
  // a search gave one, else by the device last seen at its IP.
  StoreStatus record_received(const ReceivedBy& received);

  KnownDevices devices() const;
  // Only those that did not answer the last search, in the same order.
  KnownDevices missing() const;
  // The devices named by their IP, ID or MAC are no longer known. How many.
  struct Forgotten {
    std::size_t devices = 0;
    StoreStatus status;
  };
  Forgotten forget(const std::string& name) { return forget(std::vector<std::string>{name}); }
  // Each of names, in one change.
  Forgotten forget(const std::vector<std::string>& names);

 private:
  DeviceStore(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}
  StoreStatus record(const std::vector<SeenDevice>& answers, Millis at, bool new_search);
  KnownDevices read(bool only_missing) const;

  const std::string path_;
  mutable std::mutex mutex_;
  sqlite3* db_;
};

struct DeviceStore::Opened {
  std::unique_ptr<DeviceStore> store;
  StoreStatus status;
};

}  // namespace site
