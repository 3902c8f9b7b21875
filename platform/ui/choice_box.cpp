/*
 * Puts the question to the installed handler, or else to a modal message box whose buttons are
 * kept in answer order, so that the position of the clicked one is the result.
 */
#include "platform/ui/choice_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace platform::ui {
namespace {

ChoiceHandler& handler() {
  static ChoiceHandler installed;
  return installed;
}

}  // namespace

int choose(QWidget* parent, const Choice& choice) {
  if (handler()) return handler()(choice);
  // The front() calls below need at least one button. A handler is asked before this check, so it
  // can be given a choice without answers.
  if (choice.answers.isEmpty()) return 0;
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), choice.text, QMessageBox::NoButton,
                  parent);
  std::vector<QPushButton*> buttons;
  for (const QString& answer : choice.answers) {
    // Roles keep the order as given: the safe answer stays where it is read first.
    buttons.push_back(box.addButton(answer, QMessageBox::ActionRole));
  }
  box.setDefaultButton(buttons.front());
  box.setEscapeButton(buttons.front());
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  }
  return 0;
}

ChoiceHandler set_choice_handler(ChoiceHandler replacement) {
  ChoiceHandler previous = std::move(handler());
  handler() = std::move(replacement);
  return previous;
}

}  // namespace platform::ui
