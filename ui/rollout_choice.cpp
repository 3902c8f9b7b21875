#include "ui/rollout_choice.h"

#include <QCoreApplication>
#include <QStringList>

#include "fleet/rollout_sizes.h"

namespace {
// The words of this part, for its translators.
struct RolloutTr {
  Q_DECLARE_TR_FUNCTIONS(Rollout)
};
}  // namespace


namespace {

// "Waves: '0' is out of range: a wave is at least 1 device, ...": what is at
// fault, where, and for a value out of range the rule it breaks.
QString problem_text(const fleet::SizeProblem& problem, const QString& what, const QString& range_rule) {
  const QString item = QString::fromStdString(problem.item);
  switch (problem.kind) {
    case fleet::SizeProblem::Kind::none: return {};
    case fleet::SizeProblem::Kind::not_a_count:
      return RolloutTr::tr("%1: '%2' is neither a number of devices nor a share such as 10%.").arg(what, item);
    case fleet::SizeProblem::Kind::out_of_range:
      return RolloutTr::tr("%1: '%2' is out of range: %3.").arg(what, item, range_rule);
  }
  return {};
}

}  // namespace

QString rollout_problem(const RolloutChoice& choice) {
  if (const fleet::SizeProblem p = fleet::waves_problem(choice.waves.toStdString())) {
    return problem_text(p, RolloutTr::tr("Waves"),
                        RolloutTr::tr("a wave is at least 1 device, or a share above 0% and at most 100%"));
  }
  if (const fleet::SizeProblem p = fleet::failure_limit_problem(choice.max_failures.toStdString())) {
    return problem_text(p, RolloutTr::tr("Failures allowed"), RolloutTr::tr("a share is at most 100%"));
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
    sizes.push_back(end - start);
    start = end;
  }
  QString text;
  if (sizes.size() > 1) {
    QStringList shown;
    // Many waves: the first ones and the last, not a line of hundreds.
    const std::size_t listed = sizes.size() <= 6 ? sizes.size() - 1 : 4;
    for (std::size_t i = 0; i < listed; ++i) shown << QString::number(sizes[i]);
    if (listed < sizes.size() - 1) shown << RolloutTr::tr("…");
    // All the waves counted when some are not named.
    text = listed < sizes.size() - 1
               ? RolloutTr::tr("in %1 waves of %2, then %3").arg(sizes.size()).arg(shown.join(QStringLiteral(", "))).arg(sizes.back())
               : RolloutTr::tr("in waves of %1, then %2").arg(shown.join(QStringLiteral(", "))).arg(sizes.back());
  } else {
    text = RolloutTr::tr("all at once");
  }
  const std::size_t devices = plan.wave_ends.empty() ? 0 : plan.wave_ends.back();
  QString stop;
  if (plan.max_failures >= devices) {
    stop = RolloutTr::tr("no stop for failures");
  } else if (plan.max_failures == 0) {
    stop = RolloutTr::tr("stop after the first failure");
  } else {
    stop = RolloutTr::tr("stop after %n failures", nullptr, static_cast<int>(plan.max_failures + 1));
  }
  // The way the devices go, then when they stop.
  return RolloutTr::tr("%1; %2").arg(text, stop);
}
