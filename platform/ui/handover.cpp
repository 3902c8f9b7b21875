#include "platform/ui/handover.h"

#include <QMetaObject>
#include <utility>

namespace platform::ui {

Handover::Handover(QObject* parent) : QObject(parent) {}

void Handover::post(std::function<void()> item) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }
  // One wake-up per item: work that other objects were handed in between
  // (a message box, say) runs between this item and the next, as it was posted.
  QMetaObject::invokeMethod(this, "run_one", Qt::QueuedConnection);
}

void Handover::run_one() {
  std::function<void()> item;
  {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return;
    item = std::move(items_.front());
    items_.pop_front();
  }
  item();
}

}  // namespace platform::ui
