/*
 * Asks the question before an upgrade of many and returns the rollout the user settled on, or
 * nothing when it is declined. The form carries the waves, the failure limit and, when the history
 * found devices done before, a tick box; its text is rebuilt from those values through
 * rollout_plan and confirm_text. The answer about the devices done before goes back through
 * choice.
 */
#include <QCoreApplication>
#include "ui/upgrade_confirm.h"

#include "platform/ui/form_question.h"

namespace {
// The words of this part, for its translators.
struct UpgradeQuestionTr {
  Q_DECLARE_TR_FUNCTIONS(UpgradeQuestion)
};
}  // namespace


std::optional<RolloutChoice> confirm_upgrade(QWidget* parent, UpgradeChoice& choice, const ConfirmFacts& facts,
                                             const RolloutChoice& rollout) {
  platform::ui::FormQuestion question;
  question.fields = {
      {UpgradeQuestionTr::tr("&Waves:"), rollout.waves,
       UpgradeQuestionTr::tr("Sizes of the waves, each started once the one before has its outcomes: numbers of devices "
                      "or shares such as 10%, the last repeated (1,10%,100%)")},
      {UpgradeQuestionTr::tr("&Failures allowed:"), rollout.max_failures,
       UpgradeQuestionTr::tr("A number of devices, or a share of all of them such as 5%: once more have not succeeded, "
                      "no more devices are started")},
  };
  // The third field exists just when this is set, so values.value(2) is read under the same test.
  const bool ask_done = !choice.done_before.empty();
  if (ask_done) {
    const int done = static_cast<int>(choice.done_before.size());
    question.fields.push_back(
        {UpgradeQuestionTr::tr("&Leave out the %n devices that already run this image", nullptr, done),
         choice.leave_out_done ? QStringLiteral("1") : QString(),
         UpgradeQuestionTr::tr("The history says their last upgrade with this very image succeeded"), true});
  }
  question.yes = UpgradeQuestionTr::tr("&Upgrade");
  question.no = UpgradeQuestionTr::tr("Cancel");
  question.text_for = [&choice, facts, ask_done](const QStringList& values) {
    const RolloutChoice typed{values.value(0), values.value(1)};
    if (const QString problem = rollout_problem(typed); !problem.isEmpty()) return platform::ui::FormText{{}, problem};
    // A copy, so that trying out the tick box changes nothing in choice until the question is
    // answered with yes.
    UpgradeChoice answered = choice;
    if (ask_done) answered.leave_out_done = !values.value(2).isEmpty();
    ConfirmFacts with_plan = facts;
    // Planned for the devices left after the tick box, so the waves described fit the number of
    // devices in the same text.
    with_plan.rollout = rollout_plan_text(rollout_plan(typed, devices_to_upgrade(answered).size()));
    return platform::ui::FormText{confirm_text(answered, with_plan), {}};
  };
  const std::optional<QStringList> values = platform::ui::ask_form(parent, question);
  if (!values) return std::nullopt;
  if (ask_done) choice.leave_out_done = !values->value(2).isEmpty();
  return RolloutChoice{values->value(0).trimmed(), values->value(1).trimmed()};
}
