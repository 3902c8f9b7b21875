/*
 * Words the question from the counts in InFlight: how many devices are in progress, then, if there
 * are some, how many wait and which may be writing their image. The warning and the three buttons
 * are there in every case.
 */
#include "ui/close_question.h"

namespace {

// At most this many devices are named; the rest are counted.
constexpr std::size_t NAMED = 5;

QString name_of(const fleet::Target& t) {
  const QString ip = QString::fromStdString(t.ip);
  // Both values go in through one arg call, so a percent sign in an id is not taken for a
  // placeholder.
  return t.id ? QStringLiteral("%1 (%2)").arg(QString::fromStdString(*t.id), ip) : ip;
}

// Seven targets give five names and " and 2 more"; exactly five give no tail.
QString names(const std::vector<fleet::Target>& targets) {
  QStringList shown;
  for (std::size_t i = 0; i < targets.size() && i < NAMED; ++i) shown << name_of(targets[i]);
  QString text = shown.join(QStringLiteral(", "));
  if (targets.size() > NAMED) text += QStringLiteral(" and %1 more").arg(targets.size() - NAMED);
  return text;
}

}  // namespace

platform::ui::Choice close_choice(const InFlight& f) {
  QString text = f.in_progress == 1 ? QStringLiteral("1 device is still being upgraded.")
                                    : QStringLiteral("%1 devices are still being upgraded.").arg(f.in_progress);
  if (f.not_started > 0) {
    text += f.not_started == 1 ? QStringLiteral(" 1 more has not started yet; closing leaves it out.")
                               : QStringLiteral(" %1 more have not started yet; closing leaves them out.").arg(f.not_started);
  }
  if (!f.have_image.empty()) {
    text += QStringLiteral("\n\n") +
            (f.have_image.size() == 1 ? QStringLiteral("Already has the whole image and may be writing it: %1.")
                                      : QStringLiteral("Already have the whole image and may be writing it: %1."))
                .arg(names(f.have_image));
  }
  text += QStringLiteral("\n\nA device whose connection is cut while it writes its image may be left without "
                         "firmware.");
  // The order must match CloseAnswer, whose values are the button positions.
  return {text,
          {QStringLiteral("&Keep upgrading"), QStringLiteral("Close &when these finish"),
           QStringLiteral("C&lose and cut")}};
}
