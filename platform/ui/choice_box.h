#pragma once
// A question with several answers, the first of them the safe one: it is the
// default button, and Escape, Enter and the window's close box all give it.
// For a choice where a slip of a key must never do harm (closing while devices
// are being written). Tests answer it themselves.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace platform::ui {

struct Choice {
  QString text;
  QStringList answers;  // the buttons, left to right; the first is the safe one
};

// The window's thread. The index of the answer chosen (0: the safe one).
int choose(QWidget* parent, const Choice& choice);

// Replaces the box (tests); returns the one it replaces. Empty: the box again.
using ChoiceHandler = std::function<int(const Choice&)>;
ChoiceHandler set_choice_handler(ChoiceHandler handler);

}  // namespace platform::ui
