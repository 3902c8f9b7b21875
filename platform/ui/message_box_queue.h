#pragma once
// Modal message boxes, one after another in the order they were asked for, on
// the GUI thread whichever thread asks. A box runs its own event loop, so a box
// asked for while another is open waits for it instead of opening on top.

#include <QObject>
#include <QString>
#include <deque>
#include <functional>

#include "platform/ui/handover.h"

namespace platform::ui {

class MessageBoxQueue : public QObject {
  Q_OBJECT
 public:
  using Show = std::function<void(const QString& text)>;
  // show presents one box and returns when it is closed; the default is the
  // warning box with an OK button and the program's name as caption.
  explicit MessageBoxQueue(Show show = {}, QObject* parent = nullptr);
  ~MessageBoxQueue() override;

  // Any thread. On the GUI thread the box opens at once unless one is open;
  // from elsewhere it is queued behind whatever that thread handed over before.
  void post(const QString& text);

  // Routes platform::message_box here while it exists.
  void bind_platform_message_box();

 signals:
  void shown(const QString& text);

 private:
  void enqueue_and_drain(const QString& text);

  Show show_;
  Handover* from_other_threads_;
  std::deque<QString> pending_;
  bool draining_ = false;
  bool bound_ = false;
};

// The warning box with an OK button and the application's name as caption.
void show_warning_box(const QString& text);

}  // namespace platform::ui
