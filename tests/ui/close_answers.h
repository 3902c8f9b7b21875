#pragma once
// Answers the question the dialog asks before it closes during an upgrade,
// as told, and keeps what it was asked; the box itself is never shown.
//
//   ui_test::CloseAnswers closing(CloseAnswer::close_and_cut);
//   h.dlg.reject();
//   QCOMPARE(closing.asked.size(), 1);

#include <QStringList>

#include "platform/ui/choice_box.h"
#include "ui/close_question.h"

namespace ui_test {

class CloseAnswers {
 public:
  explicit CloseAnswers(CloseAnswer answer)
      : answer_(answer), previous_(platform::ui::set_choice_handler([this](const platform::ui::Choice& c) {
          asked << c.text;
          answers = c.answers;
          return static_cast<int>(answer_);
        })) {}
  ~CloseAnswers() { platform::ui::set_choice_handler(std::move(previous_)); }
  CloseAnswers(const CloseAnswers&) = delete;
  CloseAnswers& operator=(const CloseAnswers&) = delete;

  void answer(CloseAnswer answer) { answer_ = answer; }
  QStringList asked;    // each question's text
  QStringList answers;  // the buttons of the last one

 private:
  CloseAnswer answer_;
  platform::ui::ChoiceHandler previous_;
};

}  // namespace ui_test
