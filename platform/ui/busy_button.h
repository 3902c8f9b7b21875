#pragma once
// A dialog's default button that is off while the work it started runs. Plainly
// disabling the focused button would pass the focus on to the next button, and
// make that one the default: in a dialog whose next button is Cancel, the next
// Enter would close the window in the middle of the work. Here the dialog holds
// the focus meanwhile, the button stays the default (a disabled default does
// nothing on Enter), Enter is ignored anywhere in the window, and the focus
// goes back to the button when it is on again.

#include <QObject>

class QPushButton;

namespace platform::ui {

class BusyButton : public QObject {
  Q_OBJECT
 public:
  explicit BusyButton(QPushButton* button);

  // Off (disabled, Enter ignored) while busy; on again when not.
  void set_busy(bool busy);
  bool busy() const { return busy_; }
  QPushButton* button() const { return button_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* button_;
  bool busy_ = false;
  bool focus_held_ = false;  // the window took the button's focus
};

}  // namespace platform::ui
