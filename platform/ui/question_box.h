#pragma once
// A question the user answers before something is done that cannot be taken
// back: a modal box with two buttons, the first the default one only here,
// Escape the second. Tests answer it themselves.

#include <QString>
#include <functional>

class QWidget;

namespace platform::ui {

struct Question {
  QString text;
  QString yes;  // does it: the default button
  QString no;   // leaves it: also Escape
};

// The window's thread. True when the user chose yes.
bool ask(QWidget* parent, const Question& question);

// Replaces the box (tests); returns the one it replaces. Empty: the box again.
using QuestionHandler = std::function<bool(const Question&)>;
QuestionHandler set_question_handler(QuestionHandler handler);
// Whether a test answers the questions.
bool has_question_handler();

}  // namespace platform::ui
