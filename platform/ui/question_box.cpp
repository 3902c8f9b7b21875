/*
 * Asks the user a question in a modal box with two buttons, unless a handler is installed, which
 * then gives the answer in place of the box.
 */
#include "platform/ui/question_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform::ui {
namespace {

QuestionHandler& question_handler() {
  // Constructed on first use, so it is ready even for a caller that runs during static
  // initialisation.
  static QuestionHandler installed;
  return installed;
}

}  // namespace

bool ask(QWidget* parent, const Question& question) {
  if (question_handler()) return question_handler()(question);
  QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), question.text, QMessageBox::NoButton,
                  parent);
  QPushButton* yes = box.addButton(question.yes, QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(question.no, QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  // Anything but the yes button, Escape included, counts as no.
  return box.clickedButton() == yes;
}

bool has_question_handler() { return static_cast<bool>(question_handler()); }

QuestionHandler set_question_handler(QuestionHandler replacement) {
  QuestionHandler previous = std::move(question_handler());
  question_handler() = std::move(replacement);
  return previous;
}

}  // namespace platform::ui
