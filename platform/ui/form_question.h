#pragma once
// A question with fields the user may change before answering: a modal box
// whose text follows the fields as they are typed, with the yes button held
// back while the fields say something that cannot be done. Yes is the default
// button, Escape the no one. Tests answer it themselves: with a handler of
// its own, or with the plain question's handler (the fields as they start).

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace platform::ui {

struct FormField {
  QString label;  // "&Waves:", its mnemonic moving to the field
  QString value;  // as the box opens; a check box's: "1" ticked, empty not
  QString tip;    // what the field takes
  bool check = false;  // a check box, its label beside it, rather than a text
};

// What the box says for the fields' values as they stand; a problem holds
// the yes button back and is shown in place of the text.
struct FormText {
  QString text;
  QString problem;
};

struct FormQuestion {
  std::vector<FormField> fields;
  QString yes;  // does it: the default button
  QString no;   // leaves it: also Escape
  std::function<FormText(const QStringList& values)> text_for;
};

// The window's thread. The fields' values when the user chose yes; nothing
// when not.
std::optional<QStringList> ask_form(QWidget* parent, const FormQuestion& question);

// Replaces the box (tests); returns the one it replaces. Empty: the box again.
using FormHandler = std::function<std::optional<QStringList>(const FormQuestion&)>;
FormHandler set_form_handler(FormHandler handler);

}  // namespace platform::ui
