#include "platform/ui/batch_handover.h"

#include <utility>

namespace platform::ui {

BatchHandover::BatchHandover(std::size_t capacity, std::size_t batch_size, Deliver deliver)
    : capacity_(capacity),
      batch_size_(batch_size > 0 ? batch_size : 1),
      deliver_(std::move(deliver)),
      wakeup_(std::make_unique<CoalescedWakeup>([this] { deliver_some(); })) {}

void BatchHandover::post(std::string item) {
  {
    std::lock_guard lock(mutex_);
    if (waiting_set_.count(item) != 0) return;
    if (waiting_.size() >= capacity_) {
      ++dropped_;
      return;  // a wake-up is pending: the queue is not empty
    }
    waiting_.push_back(std::move(item));
    waiting_set_.insert(waiting_.back());
  }
  wakeup_->request();
}

void BatchHandover::deliver_some() {
  std::vector<std::string> batch;
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(batch_size_, waiting_.size());
    batch.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      waiting_set_.erase(waiting_.front());
      batch.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
    more = !waiting_.empty();
  }
  // The rest in a later pass of the event loop, after input and painting.
  if (more) wakeup_->request();
  if (!batch.empty()) deliver_(batch);
}

void BatchHandover::clear() {
  std::lock_guard lock(mutex_);
  waiting_set_.clear();
  waiting_.clear();
  dropped_ = 0;
}

std::size_t BatchHandover::take_dropped() {
  std::lock_guard lock(mutex_);
  return std::exchange(dropped_, 0);
}

std::size_t BatchHandover::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

}  // namespace platform::ui
