#pragma once
// A DeviceSink that keeps every device it is given and lets a test wait for them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "discovery/device_sink.h"

struct Device {
  std::string id, ip, mac;
  bool operator==(const Device&) const = default;
  bool operator<(const Device& o) const {
    return std::tie(id, ip, mac) < std::tie(o.id, o.ip, o.mac);
  }
};

class RecordingSink : public DeviceSink {
 public:
  void AddDevice(const char* id, const char* ip, const char* mac) override {
    std::lock_guard lock(mutex_);
    devices_.push_back({id, ip, mac});
    changed_.notify_all();
  }

  std::vector<Device> devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return devices_.size();
  }

  // Waits until at least n devices have arrived; false after timeout.
  bool wait_for(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return devices_.size() >= n; });
  }

  // Waits for the device with this id; returns its index, or -1 after timeout.
  long wait_for_id(const std::string& id, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    long index = -1;
    changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].id == id) index = static_cast<long>(i);
      }
      return index >= 0;
    });
    return index;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Device> devices_;
};
