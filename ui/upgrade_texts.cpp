/*
 * Turns an upgrade phase, a stall limit or a journal error code into display text; the phase
 * labels stay fixed English, while the sentences written here go through Qt's translation.
 */
#include "ui/upgrade_texts.h"

#include <cstring>

#include "site/journal_refusal.h"

#include <QCoreApplication>

namespace {
// The words of this part, for its translators.
struct UpgradeTextsTr {
  Q_DECLARE_TR_FUNCTIONS(UpgradeTexts)
};
}  // namespace

const char* status_label_text(UpgradePhase phase) {
  switch (phase) {
    case UpgradePhase::sending: return "Sending:";
    case UpgradePhase::burning: return "Burning:";
    case UpgradePhase::success: return "Success:";
    // Leaves the switch for the final return, which also gives any value outside the enum a label.
    case UpgradePhase::failure: break;
  }
  return "Failure:";
}

QString stall_box_text(std::int64_t bound_ms) {
  // Seconds as people write them: 120, 1.5, 0.4.
  const QString seconds = QString::number(static_cast<double>(bound_ms) / 1000.0, 'g', 12);
  return UpgradeTextsTr::tr(
             "The device stopped answering for %1 s; the upgrade was stopped. "
             "Check the device and try again.")
      .arg(seconds);
}

QString journal_error_text(int error) {
  switch (error) {
    case site::JOURNAL_IS_SYMLINK: return UpgradeTextsTr::tr("it is a symbolic link, and the history is never kept through one");
    case site::JOURNAL_NOT_REGULAR: return UpgradeTextsTr::tr("it is not a regular file");
    // strerror answers in the locale's encoding, so decoding it as UTF-8 could garble a localized
    // message.
    default: return QString::fromLocal8Bit(std::strerror(error));
  }
}
