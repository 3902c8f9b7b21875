/*
 * Builds the wording and the three buttons of the question asked when the window closes during
 * upgrades, from the counts and targets in InFlight. close_choice appends one sentence after
 * another, leaving out the not-started and whole-image ones when there is nothing to tell, and
 * takes its device list from names. Nothing is shown here; the caller gets the finished Choice.
 */
#include <QCoreApplication>
#include "ui/close_question.h"

namespace {
// The words of this part, for its translators.
struct CloseQuestionTr {
  Q_DECLARE_TR_FUNCTIONS(CloseQuestion)
};
}  // namespace


namespace {

// At most this many devices are named; the rest are counted.
constexpr std::size_t NAMED = 5;

QString name_of(const fleet::Target& t) {
  const QString ip = QString::fromStdString(t.ip);
  // Both values go in with a single arg call, so an id that itself contains %2 is not taken for a
  // placeholder.
  return t.id ? QStringLiteral("%1 (%2)").arg(QString::fromStdString(*t.id), ip) : ip;
}

QString names(const std::vector<fleet::Target>& targets) {
  QStringList shown;
  for (std::size_t i = 0; i < targets.size() && i < NAMED; ++i) shown << name_of(targets[i]);
  QString text = shown.join(QStringLiteral(", "));
  // With seven targets, five are named and %n becomes 2; tr leaves %1 for arg to fill.
  if (targets.size() > NAMED) text = CloseQuestionTr::tr("%1 and %n more", nullptr, static_cast<int>(targets.size() - NAMED)).arg(text);
  return text;
}

}  // namespace

platform::ui::Choice close_choice(const InFlight& f) {
  QString text = CloseQuestionTr::tr("%n devices are still being upgraded.", nullptr, static_cast<int>(f.in_progress));
  if (f.not_started > 0) {
    text += QLatin1Char(' ') +
            CloseQuestionTr::tr("%n more have not started yet; closing leaves them out.", nullptr, static_cast<int>(f.not_started));
  }
  if (!f.have_image.empty()) {
    text += QStringLiteral("\n\n") + CloseQuestionTr::tr("Already have the whole image and may be writing it: %1.", nullptr,
                                            static_cast<int>(f.have_image.size()))
                                         .arg(names(f.have_image));
  }
  text += QStringLiteral("\n\n") +
          CloseQuestionTr::tr("A device whose connection is cut while it writes its image may be left without firmware.");
  // The buttons must keep the order of CloseAnswer, whose values are their positions.
  return {text,
          {CloseQuestionTr::tr("&Keep upgrading"), CloseQuestionTr::tr("Close &when these finish"),
           CloseQuestionTr::tr("C&lose and cut")}};
}
