#pragma once
// Items that must all arrive (the rows of a list), handed from any thread to the
// thread that creates this object in batches: a delivery takes everything that
// waits, so a burst costs a few events, and the event loop gets its turn between
// batches to paint and to take the user's clicks. A batch goes out in the next
// pass once `full_batch` items wait; fewer go out at most once per interval (a
// frame, say), so a steady trickle costs the receiver a bounded number of
// batches a second however fast the items come.
//
// Bounded: at most `capacity` items wait, and so no batch is larger. An item
// equal byte for byte to one that already waits is folded into it (a device
// answering many times in a row costs no room); beyond the bound an item is
// dropped and counted. The sender never waits for the receiving thread: taking
// a batch is a swap under the lock, whatever its size.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/ui/coalesced_wakeup.h"

class QTimer;

namespace platform::ui {

class BatchHandover {
 public:
  // Oldest first; the receiver may move the items out.
  using Deliver = std::function<void(std::vector<std::string>& batch)>;

  BatchHandover(std::size_t capacity, std::size_t full_batch, Deliver deliver,
                std::chrono::milliseconds interval = std::chrono::milliseconds(0));
  ~BatchHandover();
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
  // The items in arrival order, and the same items as a set. The vector never
  // grows past the capacity it reserved, so its strings stay where they are and
  // the set can point into them.
  struct Items {
    explicit Items(std::size_t capacity);
    void clear();
    std::vector<std::string> in_order;
    std::unordered_set<std::string_view> set;
  };

  void deliver_some();

  const std::size_t capacity_;
  const std::size_t full_batch_;
  const std::chrono::milliseconds interval_;
  Deliver deliver_;
  // The receiver's thread only.
  std::chrono::steady_clock::time_point last_delivery_{};
  std::unique_ptr<QTimer> later_;
  Items taken_;

  mutable std::mutex mutex_;
  Items waiting_;
  std::size_t dropped_ = 0;
  bool scheduled_ = false;  // a wake-up or the timer will come for what waits
  // Last member: gone first, and with it any wake-up still queued.
  std::unique_ptr<CoalescedWakeup> wakeup_;
};

}  // namespace platform::ui
