#include "platform/ui/busy_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace platform::ui {

BusyButton::BusyButton(QPushButton* button) : QObject(button), button_(button) {}

void BusyButton::set_busy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  QWidget* window = button_->window();
  if (busy) {
    // The window's focus, also while another window is active.
    focus_held_ = window->focusWidget() == button_;
    if (focus_held_) window->setFocus(Qt::OtherFocusReason);
    button_->setEnabled(false);
    // Buttons take Enter themselves before the window sees it, so the keys are
    // looked at on their way to any widget.
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
    button_->setEnabled(true);
    // Unless the user has put the focus somewhere else meanwhile.
    if (focus_held_ && window->focusWidget() == window) button_->setFocus(Qt::OtherFocusReason);
    focus_held_ = false;
  }
}

bool BusyButton::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Only in this window: Enter still closes a message box over it.
    if (enter && static_cast<QWidget*>(watched)->window() == button_->window()) return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace platform::ui
