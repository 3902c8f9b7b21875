/*
 * Items cross threads through two buffers: post() fills waiting_ under the lock, and
 * deliver_some() swaps it with the emptied taken_ and calls deliver_ with the lock released. The
 * queued wake-up and the single-shot timer both lead to deliver_some() on the receiver's thread.
 * While scheduled_ is true one of them is due, so post() asks again only at the moment a batch
 * fills.
 */
#include "platform/ui/batch_handover.h"

#include <QTimer>
#include <utility>

namespace platform::ui {

BatchHandover::Items::Items(std::size_t capacity) {
  in_order.reserve(capacity);
  set.reserve(capacity);
}

void BatchHandover::Items::clear() {
  set.clear();  // first: it points into the strings
  in_order.clear();
}

BatchHandover::BatchHandover(std::size_t capacity, std::size_t full_batch, Deliver deliver,
                             std::chrono::milliseconds interval)
    : capacity_(capacity),
      full_batch_(full_batch > 0 ? full_batch : 1),
      interval_(interval),
      deliver_(std::move(deliver)),
      later_(std::make_unique<QTimer>()),
      taken_(capacity),
      waiting_(capacity),
      wakeup_(std::make_unique<CoalescedWakeup>([this] { deliver_some(); })) {
  later_->setSingleShot(true);
  QObject::connect(later_.get(), &QTimer::timeout, [this] { deliver_some(); });
}

BatchHandover::~BatchHandover() = default;

void BatchHandover::post(std::string item) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.set.count(item) != 0) return;
    if (waiting_.in_order.size() >= capacity_) {
      ++dropped_;
      return;  // something waits, so a delivery is scheduled
    }
    waiting_.in_order.push_back(std::move(item));
    // The view must be of the stored string, as item has been moved from.
    waiting_.set.insert(waiting_.in_order.back());
    // A full batch need not wait for the interval.
    wake = !std::exchange(scheduled_, true) || waiting_.in_order.size() == full_batch_;
  }
  // With full_batch_ at 3 and nothing taken meanwhile, the first and third items ask; the second
  // and fourth do not.
  if (wake) wakeup_->request();
}

void BatchHandover::deliver_some() {
  const auto now = std::chrono::steady_clock::now();
  const auto since_last = now - last_delivery_;
  bool gather = false;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.in_order.empty()) {
      // Reached after clear(), for one, which leaves scheduled_ set; without this reset the next
      // post() would not ask.
      scheduled_ = false;
      return;
    }
    // A batch went out lately and this one is not full: let it gather.
    gather = waiting_.in_order.size() < full_batch_ && since_last < interval_;
    if (!gather) {
      std::swap(waiting_, taken_);
      scheduled_ = false;
    }
  }
  if (gather) {
    // The cast drops fractions, hence the extra millisecond: at an interval of 16 with 5.4 gone,
    // 10.6 becomes 10, then 11, so the timer is not set short.
    later_->start(std::chrono::duration_cast<std::chrono::milliseconds>(interval_ - since_last) +
                  std::chrono::milliseconds(1));
    return;
  }
  last_delivery_ = now;
  // Emptied before deliver_ can move out the strings its views point into.
  taken_.set.clear();
  deliver_(taken_.in_order);
  taken_.in_order.clear();
}

void BatchHandover::clear() {
  std::lock_guard lock(mutex_);
  waiting_.clear();
  dropped_ = 0;
}

std::size_t BatchHandover::take_dropped() {
  std::lock_guard lock(mutex_);
  return std::exchange(dropped_, 0);
}

std::size_t BatchHandover::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.in_order.size();
}

}  // namespace platform::ui
