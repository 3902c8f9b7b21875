#pragma once
// Hands work from any thread to the thread of a QObject, where it runs one item
// per event in the order it was handed over. Items pass through a std::mutex,
// and the event that wakes the receiver carries no data of ours, so the
// hand-over is plain to see for ThreadSanitizer as well.

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::ui {

class Handover : public QObject {
  Q_OBJECT
 public:
  // Lives in parent's thread and goes with it; items not yet run are dropped.
  explicit Handover(QObject* parent);
  // Any thread; never waits for the receiving thread.
  void post(std::function<void()> item);

 private slots:
  void run_one();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> items_;
};

}  // namespace platform::ui
