/*
 * Turns the wave sizes and failure limit the user typed into an error text, a plan for a number of
 * devices, or a sentence describing that plan. rollout_problem and rollout_plan put the same
 * strings through the same fleet checks, so a choice with no problem text is also one the plan
 * reads in full. rollout_plan_text works from the finished plan alone.
 */
#include "ui/rollout_choice.h"

#include <QStringList>

#include "fleet/rollout_sizes.h"

namespace {

// "Waves: '0' is out of range: a wave is at least 1 device, ...": what is at
// fault, where, and for a value out of range the rule it breaks.
QString problem_text(const fleet::SizeProblem& problem, const QString& what, const QString& range_rule) {
  const QString item = QString::fromStdString(problem.item);
  switch (problem.kind) {
    case fleet::SizeProblem::Kind::none: return {};
    case fleet::SizeProblem::Kind::not_a_count:
      // All values go into one arg call, so a typed item that itself contains %1 is shown as it
      // stands and not filled in again.
      return QStringLiteral("%1: '%2' is neither a number of devices nor a share such as 10%.").arg(what, item);
    case fleet::SizeProblem::Kind::out_of_range:
      return QStringLiteral("%1: '%2' is out of range: %3.").arg(what, item, range_rule);
  }
  return {};
}

}  // namespace

QString rollout_problem(const RolloutChoice& choice) {
  if (const fleet::SizeProblem p = fleet::waves_problem(choice.waves.toStdString())) {
    return problem_text(p, QStringLiteral("Waves"),
                        QStringLiteral("a wave is at least 1 device, or a share above 0% and at most 100%"));
  }
  // Reached only when the waves are fine: with both fields wrong, the user hears of the waves
  // first.
  if (const fleet::SizeProblem p = fleet::failure_limit_problem(choice.max_failures.toStdString())) {
    return problem_text(p, QStringLiteral("Failures allowed"), QStringLiteral("a share is at most 100%"));
  }
  return {};
}

RolloutPlan rollout_plan(const RolloutChoice& choice, std::size_t devices) {
  RolloutPlan plan;
  const std::string waves = choice.waves.toStdString();
  const std::string limit = choice.max_failures.toStdString();
  // What cannot be read stages nothing: the confirm box never lets it through.
  plan.wave_ends = fleet::wave_ends(fleet::waves_problem(waves) ? std::vector<fleet::DeviceCount>{}
                                                                : fleet::waves_of(waves),
                                    devices);
  // An unreadable limit becomes the device count, which rollout_plan_text words as no stop for
  // failures.
  plan.max_failures = fleet::failure_limit_problem(limit)
                          ? devices
                          : fleet::failure_limit(fleet::failure_limit_of(limit), devices);
  return plan;
}

QString rollout_plan_text(const RolloutPlan& plan) {
  std::vector<std::size_t> sizes;
  std::size_t start = 0;
  for (const std::size_t end : plan.wave_ends) {
    // Ends are running totals: 1, 21, 200 give the sizes 1, 20, 179.
    sizes.push_back(end - start);
    start = end;
  }
  QString text = QStringLiteral("all at once; ");
  if (sizes.size() > 1) {
    QStringList shown;
    // Many waves: the first ones and the last, not a line of hundreds.
    const std::size_t listed = sizes.size() <= 6 ? sizes.size() - 1 : 4;
    // The last wave is left for "then": 6 waves list 5 sizes, while 8 list 4, an ellipsis and the
    // count.
    for (std::size_t i = 0; i < listed; ++i) shown << QString::number(sizes[i]);
    if (listed < sizes.size() - 1) shown << QStringLiteral("…");
    const QString count = listed < sizes.size() - 1 ? QString::number(sizes.size()) + QLatin1Char(' ') : QString();
    text = QStringLiteral("in %1waves of %2, then %3; ").arg(count, shown.join(QStringLiteral(", ")))
               .arg(sizes.back());
  }
  const std::size_t devices = plan.wave_ends.empty() ? 0 : plan.wave_ends.back();
  // More failures than devices cannot happen, so such a limit never halts. Otherwise the halt
  // comes one past the limit: 10 allowed stops after 11.
  if (plan.max_failures >= devices) return text + QStringLiteral("no stop for failures");
  if (plan.max_failures == 0) return text + QStringLiteral("stop after the first failure");
  return text + QStringLiteral("stop after %1 failures").arg(plan.max_failures + 1);
}
