#pragma once
// Items that must all arrive (the rows of a list), handed from any thread to the
// thread that creates this object in batches: one wake-up takes up to batch_size
// of them, so a burst costs a few events, and the event loop gets its turn
// between batches to paint and to take the user's clicks.
//
// Bounded: at most `capacity` items wait. An item equal byte for byte to one
// that already waits is folded into it (a device answering many times in a row
// costs no room); beyond the bound an item is dropped and counted, and the
// sender never waits for the receiving thread.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/ui/coalesced_wakeup.h"

namespace platform::ui {

class BatchHandover {
 public:
  // Oldest first; the receiver may move the items out.
  using Deliver = std::function<void(std::vector<std::string>& batch)>;

  BatchHandover(std::size_t capacity, std::size_t batch_size, Deliver deliver);
  BatchHandover(const BatchHandover&) = delete;
  BatchHandover& operator=(const BatchHandover&) = delete;

  // Any thread.
  void post(std::string item);
  // Drops what waits and the count of dropped items (receiver's thread).
  void clear();
  // Items dropped for want of room since the last call (or clear), and zero then.
  std::size_t take_dropped();

  std::size_t capacity() const { return capacity_; }
  // How many items wait now; never more than capacity().
  std::size_t waiting() const;

 private:
  void deliver_some();

  const std::size_t capacity_;
  const std::size_t batch_size_;
  Deliver deliver_;
  mutable std::mutex mutex_;
  // A deque keeps its elements where they are as it grows and shrinks at the
  // ends, so the set can point into them.
  std::deque<std::string> waiting_;
  std::unordered_set<std::string_view> waiting_set_;
  std::size_t dropped_ = 0;
  // Last member: gone first, and with it any wake-up still queued.
  std::unique_ptr<CoalescedWakeup> wakeup_;
};

}  // namespace platform::ui
