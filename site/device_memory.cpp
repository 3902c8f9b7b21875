/*
 * Opens the store at first need and passes each call on to it. Changes go through store(), which
 * may create the file, and their status through noted(), which marks the first failure; reads go
 * through store_to_read(), which creates nothing. Both fill the same store_, so whichever succeeds
 * first serves the other too.
 */
#include "site/device_memory.h"

namespace site {

DeviceStore* DeviceMemory::store(StoreStatus* why) {
  // Held only while opening: the pointer returned outlives the lock because store_, once set, is
  // not replaced while this object lives.
  std::lock_guard lock(mutex_);
  // Tried again after a failure: a full disk may have room by now.
  if (!store_) {
    DeviceStore::Opened opened = DeviceStore::open(path_, DeviceStore::Open::create);
    *why = opened.status;
    store_ = std::move(opened.store);
  }
  return store_.get();
}

DeviceMemory::Noted DeviceMemory::noted(StoreStatus status) {
  Noted n;
  // exchange returns the old value, so of two workers failing at once just one gets false and
  // becomes the first failure.
  if (!status.ok()) n.first_failure = !failed_.exchange(true, std::memory_order_acq_rel);
  n.status = std::move(status);
  return n;
}

DeviceMemory::Noted DeviceMemory::record_search(const std::vector<SeenDevice>& answers, Millis at) {
  StoreStatus why;
  DeviceStore* s = store(&why);
  return noted(s ? s->record_search(answers, at) : why);
}

DeviceMemory::Noted DeviceMemory::record_seen(const std::vector<SeenDevice>& answers, Millis at) {
  StoreStatus why;
  DeviceStore* s = store(&why);
  return noted(s ? s->record_seen(answers, at) : why);
}

DeviceMemory::Noted DeviceMemory::record_received(const ReceivedBy& received) {
  StoreStatus why;
  DeviceStore* s = store(&why);
  return noted(s ? s->record_received(received) : why);
}

DeviceMemory::Noted DeviceMemory::forget(const std::vector<std::string>& names, std::size_t* forgotten) {
  StoreStatus why;
  DeviceStore* s = store(&why);
  // Without a store *forgotten keeps the caller's value; when the deletion itself fails it is set
  // to 0.
  if (!s) return noted(why);
  DeviceStore::Forgotten gone = s->forget(names);
  if (forgotten) *forgotten = gone.devices;
  return noted(gone.status);
}

const DeviceStore* DeviceMemory::store_to_read(StoreStatus* why) {
  std::lock_guard lock(mutex_);
  if (!store_) {
    // Only read: a store that is not there yet is not made for it.
    DeviceStore::Opened opened = DeviceStore::open(path_, DeviceStore::Open::existing);
    if (!opened.store) {
      *why = opened.status;
      return nullptr;
    }
    store_ = std::move(opened.store);
  }
  return store_.get();
}

KnownDevices DeviceMemory::devices() {
  StoreStatus why;
  const DeviceStore* s = store_to_read(&why);
  return s ? s->devices() : KnownDevices{{}, why};
}

KnownDevices DeviceMemory::missing() {
  StoreStatus why;
  const DeviceStore* s = store_to_read(&why);
  return s ? s->missing() : KnownDevices{{}, why};
}

}  // namespace site
