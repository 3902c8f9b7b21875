#include "ui/device_status_text.h"

#include <QLocale>
#include <algorithm>

namespace {

using fleet::Phase;
using fleet::Reason;
using fleet::Result;

QString seconds(double s) { return QLocale(QLocale::English).toString(s, 'f', 1); }

QString settled_text(const DeviceStatus& status) {
  const fleet::DeviceOutcome& o = *status.outcome;
  const QString why = reason_text(o.reason, o.phase);
  QString text;
  switch (status_kind(status)) {
    case StatusKind::not_started: return QStringLiteral("Not started");
    case StatusKind::success:
      text = QStringLiteral("Success");
      if (o.reboot_sent && o.returned) {
        text += QStringLiteral(", back after %1 s").arg(seconds(o.returned->after_s));
      } else if (o.reboot_sent) {
        text += QStringLiteral(", rebooted");
      }
      break;
    case StatusKind::not_back: text = QStringLiteral("Not back: no answer after its reboot"); break;
    case StatusKind::unknown: text = QStringLiteral("Unknown: ") + why; break;
    case StatusKind::stopped:
      // A success whose return was still awaited when the run was cut.
      text = o.result == Result::success ? QStringLiteral("Stopped: rebooted, not yet back")
                                         : QStringLiteral("Stopped: ") + why;
      break;
    default: text = QStringLiteral("Failed: ") + why; break;
  }
  if (o.retry_cut_short) text += QStringLiteral(" (not tried again)");
  return text;
}

}  // namespace

QString reason_text(Reason reason, Phase phase) {
  switch (reason) {
    case Reason::none: return {};
    case Reason::reported_failure: return QStringLiteral("the device reported failure");
    case Reason::connect_refused: return QStringLiteral("connect refused");
    case Reason::connect_timed_out: return QStringLiteral("no answer to connect");
    case Reason::connect_failed: return QStringLiteral("cannot reach it");
    case Reason::no_socket: return QStringLiteral("no socket for it");
    case Reason::lost_while_sending: return QStringLiteral("hung up while sending");
    case Reason::silent_while_sending: return QStringLiteral("went silent while sending");
    case Reason::lost_after_image:
      return phase == Phase::burning ? QStringLiteral("hung up while burning")
                                     : QStringLiteral("hung up after the whole image");
    case Reason::silent_after_image:
      return phase == Phase::burning ? QStringLiteral("went silent while burning")
                                     : QStringLiteral("went silent after the whole image");
    case Reason::interrupted_connecting: return QStringLiteral("before anything was sent");
    case Reason::interrupted_sending: return QStringLiteral("while sending; it did not get the whole image");
    case Reason::interrupted_after_image: return QStringLiteral("may still be writing; do not power it off");
    case Reason::not_started: return QStringLiteral("not started");
    case Reason::address_refused: return QStringLiteral("no usable address");
  }
  return {};
}

QString device_status_text(const DeviceStatus& s) {
  switch (s.stage) {
    case DeviceStatus::Stage::waiting: return QStringLiteral("Waiting");
    case DeviceStatus::Stage::connecting:
      return s.attempt > 1 ? QStringLiteral("Connecting (attempt %1)").arg(s.attempt) : QStringLiteral("Connecting");
    case DeviceStatus::Stage::sending: return QStringLiteral("Sending %1 %").arg(qBound(0, s.percent, 100));
    case DeviceStatus::Stage::burning: return QStringLiteral("Burning %1 %").arg(qBound(0, s.percent, 100));
    case DeviceStatus::Stage::retry_wait: {
      QString text =
          QStringLiteral("Waiting to retry (attempt %1 of %2)").arg(s.next_attempt).arg(s.attempts_allowed);
      if (s.last) text += QStringLiteral(": ") + reason_text(s.last->reason, s.last->phase);
      return text;
    }
    case DeviceStatus::Stage::rebooting: return QStringLiteral("Rebooting");
    case DeviceStatus::Stage::settled: return s.outcome ? settled_text(s) : QString();
  }
  return {};
}

QString missing_status_text(site::Millis now, site::Millis last_seen) {
  if (last_seen <= 0) return QStringLiteral("Missing");
  const qint64 seconds = std::max<qint64>(0, (now - last_seen) / 1000);
  QString ago;
  if (seconds < 60) {
    ago = QStringLiteral("just now");
  } else if (seconds < 3600) {
    ago = seconds / 60 == 1 ? QStringLiteral("1 minute ago") : QStringLiteral("%1 minutes ago").arg(seconds / 60);
  } else if (seconds < 86400) {
    ago = seconds / 3600 == 1 ? QStringLiteral("1 hour ago") : QStringLiteral("%1 hours ago").arg(seconds / 3600);
  } else {
    ago = seconds / 86400 == 1 ? QStringLiteral("1 day ago") : QStringLiteral("%1 days ago").arg(seconds / 86400);
  }
  return QStringLiteral("Missing, last seen %1").arg(ago);
}
