#pragma once
// Wakes a QObject's thread to run one function, however often it is asked: while
// a wake-up is pending, further requests add nothing. What the function takes
// (the latest status, a batch of rows) waits in a holder of its own, so a worker
// that reports a thousand times a second leaves one event behind, not a thousand.
//
// The event that wakes the receiver carries no data of ours, and the pending flag
// is an atomic, so the hand-over stays plain to see for ThreadSanitizer.

#include <QObject>
#include <atomic>
#include <functional>

namespace platform::ui {

class CoalescedWakeup : public QObject {
  Q_OBJECT
 public:
  // run is called on the thread this object lives in (the one that creates it).
  explicit CoalescedWakeup(std::function<void()> run, QObject* parent = nullptr);

  // Any thread; never waits. The pending flag is cleared before run starts, so
  // whatever a caller stored before asking is seen by this run or the next.
  void request();

 private slots:
  void wake();

 private:
  std::function<void()> run_;
  std::atomic<bool> pending_{false};
};

}  // namespace platform::ui
