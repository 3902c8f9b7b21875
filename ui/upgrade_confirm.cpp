#include "ui/upgrade_confirm.h"

#include "platform/ui/form_question.h"

std::optional<RolloutChoice> confirm_upgrade(QWidget* parent, const UpgradeChoice& choice, const ConfirmFacts& facts,
                                             const RolloutChoice& rollout) {
  platform::ui::FormQuestion question;
  question.fields = {
      {QStringLiteral("&Waves:"), rollout.waves,
       QStringLiteral("Sizes of the waves, each started once the one before has its outcomes: numbers of devices "
                      "or shares such as 10%, the last repeated (1,10%,100%)")},
      {QStringLiteral("&Failures allowed:"), rollout.max_failures,
       QStringLiteral("A number of devices, or a share of all of them such as 5%: once more have not succeeded, "
                      "no more devices are started")},
  };
  question.yes = QStringLiteral("&Upgrade");
  question.no = QStringLiteral("Cancel");
  question.text_for = [&choice, facts](const QStringList& values) {
    const RolloutChoice typed{values.value(0), values.value(1)};
    if (const QString problem = rollout_problem(typed); !problem.isEmpty()) return platform::ui::FormText{{}, problem};
    ConfirmFacts with_plan = facts;
    with_plan.rollout = rollout_plan_text(rollout_plan(typed, choice.devices.size()));
    return platform::ui::FormText{confirm_text(choice, with_plan), {}};
  };
  const std::optional<QStringList> values = platform::ui::ask_form(parent, question);
  if (!values) return std::nullopt;
  return RolloutChoice{values->value(0).trimmed(), values->value(1).trimmed()};
}
