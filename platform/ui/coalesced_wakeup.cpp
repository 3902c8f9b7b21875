/*
 * The caller that turns pending_ from false to true queues wake(); the others return at once until
 * wake() has reset the flag.
 */
#include "platform/ui/coalesced_wakeup.h"

#include <QMetaObject>
#include <utility>

namespace platform::ui {

CoalescedWakeup::CoalescedWakeup(std::function<void()> run, QObject* parent)
    : QObject(parent), run_(std::move(run)) {}

void CoalescedWakeup::request() {
  if (pending_.exchange(true)) return;  // the pending wake-up will see it
  QMetaObject::invokeMethod(this, "wake", Qt::QueuedConnection);
}

void CoalescedWakeup::wake() {
  pending_.store(false);
  run_();
}

}  // namespace platform::ui
