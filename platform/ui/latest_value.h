#pragma once
// A value that a worker keeps changing and the GUI shows: the status of an
// upgrade, say. Only the latest one is kept; the receiver's thread is woken once
// for any number of changes and shows the value that is current by then. Memory
// stays one value whatever the worker sends. Changes that touch only part of the
// value (a label but not a bar) are merged into what waits, so no part is lost.
//
// Order with other hand-overs holds: a change stored before a worker hands over
// anything else (a message box) is shown no later than that item is taken, since
// the wake-up that shows it was queued first, or is being run.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/ui/coalesced_wakeup.h"

namespace platform::ui {

template <class T>
class LatestValue {
 public:
  // show runs on the thread that constructs this object.
  explicit LatestValue(std::function<void(const T&)> show)
      : show_(std::move(show)), wakeup_(std::make_unique<CoalescedWakeup>([this] { flush(); })) {}
  LatestValue(const LatestValue&) = delete;
  LatestValue& operator=(const LatestValue&) = delete;

  // Any thread; never waits for the receiving thread.
  void post(const T& value) {
    change([&value](T& pending) { pending = value; });
  }
  // Any thread: apply(T&) changes the value that waits, a default T when none does.
  template <class Apply>
  void change(Apply&& apply) {
    {
      std::lock_guard lock(mutex_);
      // Assigned rather than emplaced: clang asks whether T is default
      // constructible before a nested T's member initialisers count.
      if (!pending_) pending_ = T{};
      apply(*pending_);
    }
    wakeup_->request();
  }

  // Whether a value waits to be shown.
  bool pending() const {
    std::lock_guard lock(mutex_);
    return pending_.has_value();
  }

 private:
  void flush() {
    std::optional<T> value;
    {
      std::lock_guard lock(mutex_);
      value.swap(pending_);
    }
    if (value) show_(*value);
  }

  std::function<void(const T&)> show_;
  mutable std::mutex mutex_;
  std::optional<T> pending_;
  // Last member: gone first, and with it any wake-up still queued for flush.
  std::unique_ptr<CoalescedWakeup> wakeup_;
};

}  // namespace platform::ui
