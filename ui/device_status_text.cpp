/*
 * Turns a device's status into the words of its Status cell. device_status_text picks by stage and
 * hands a settled device to settled_text, which picks by status_kind and adds the cause from
 * reason_text; a wait for a retry uses reason_text too, for the attempt before.
 * missing_status_text stands apart and works from two times alone. The functions keep no state, so
 * a cell's text depends only on the arguments, the installed translators and the default locale.
 */
#include "ui/device_status_text.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>

namespace {
// The words of this part, for its translators.
struct DeviceStatusTr {
  Q_DECLARE_TR_FUNCTIONS(DeviceStatus)
};
}  // namespace


namespace {

using fleet::Phase;
using fleet::Reason;
using fleet::Result;

// One decimal, with the locale's decimal sign: 2.13 gives "2.1" in English and "2,1" in German.
QString seconds(double s) { return QLocale().toString(s, 'f', 1); }

// The outcome must be set, as it is dereferenced at once; device_status_text checks that before
// calling.
QString settled_text(const DeviceStatus& status) {
  const fleet::DeviceOutcome& o = *status.outcome;
  const QString why = reason_text(o.reason, o.phase);
  QString text;
  switch (status_kind(status)) {
    // Returns directly, so the "not tried again" note below is never added to a device that had no
    // turn.
    case StatusKind::not_started: return DeviceStatusTr::tr("Not started");
    case StatusKind::success:
      text = DeviceStatusTr::tr("Success");
      // The time is shown only when a reboot was sent and the device was seen again; a reboot
      // without a recorded return gives "rebooted", and no reboot leaves plain "Success".
      if (o.reboot_sent && o.returned) {
        text = DeviceStatusTr::tr("Success, back after %1 s").arg(seconds(o.returned->after_s));
      } else if (o.reboot_sent) {
        text = DeviceStatusTr::tr("Success, rebooted");
      }
      break;
    case StatusKind::not_back: text = DeviceStatusTr::tr("Not back: no answer after its reboot"); break;
    case StatusKind::unknown: text = DeviceStatusTr::tr("Unknown: %1").arg(why); break;
    case StatusKind::stopped:
      // A success whose return was still awaited when the run was cut.
      text = o.result == Result::success ? DeviceStatusTr::tr("Stopped: rebooted, not yet back")
                                         : DeviceStatusTr::tr("Stopped: %1").arg(why);
      break;
    default: text = DeviceStatusTr::tr("Failed: %1").arg(why); break;
  }
  // The finished text goes through tr as %1, so a translation can place the note before or after
  // it.
  if (o.retry_cut_short) text = DeviceStatusTr::tr("%1 (not tried again)").arg(text);
  return text;
}

}  // namespace

// The texts are fragments that follow a colon, as in "Failed: connect refused", hence the small
// first letter. The phase matters only for the two after-image reasons, where it tells whether
// burning had been reached.
QString reason_text(Reason reason, Phase phase) {
  switch (reason) {
    case Reason::none: return {};
    case Reason::reported_failure: return DeviceStatusTr::tr("the device reported failure");
    case Reason::connect_refused: return DeviceStatusTr::tr("connect refused");
    case Reason::connect_timed_out: return DeviceStatusTr::tr("no answer to connect");
    case Reason::connect_failed: return DeviceStatusTr::tr("cannot reach it");
    case Reason::no_socket: return DeviceStatusTr::tr("no socket for it");
    case Reason::lost_while_sending: return DeviceStatusTr::tr("hung up while sending");
    case Reason::silent_while_sending: return DeviceStatusTr::tr("went silent while sending");
    case Reason::lost_after_image:
      return phase == Phase::burning ? DeviceStatusTr::tr("hung up while burning")
                                     : DeviceStatusTr::tr("hung up after the whole image");
    case Reason::silent_after_image:
      return phase == Phase::burning ? DeviceStatusTr::tr("went silent while burning")
                                     : DeviceStatusTr::tr("went silent after the whole image");
    case Reason::interrupted_connecting: return DeviceStatusTr::tr("before anything was sent");
    case Reason::interrupted_sending: return DeviceStatusTr::tr("while sending; it did not get the whole image");
    case Reason::interrupted_after_image: return DeviceStatusTr::tr("may still be writing; do not power it off");
    case Reason::not_started: return DeviceStatusTr::tr("not started");
    case Reason::address_refused: return DeviceStatusTr::tr("no usable address");
  }
  // The switch has no default, so compilers that check enum switches can point out a Reason added
  // without a text; a value outside the enum gives an empty string.
  return {};
}

QString device_status_text(const DeviceStatus& s) {
  switch (s.stage) {
    case DeviceStatus::Stage::waiting: return DeviceStatusTr::tr("Waiting");
    case DeviceStatus::Stage::connecting:
      // The first attempt goes unnumbered; from the second on the number shows that this is a
      // retry.
      return s.attempt > 1 ? DeviceStatusTr::tr("Connecting (attempt %1)").arg(s.attempt) : DeviceStatusTr::tr("Connecting");
    // Held to 0 to 100, so a position of 104 reads "Sending 100 %".
    case DeviceStatus::Stage::sending: return DeviceStatusTr::tr("Sending %1 %").arg(qBound(0, s.percent, 100));
    case DeviceStatus::Stage::burning: return DeviceStatusTr::tr("Burning %1 %").arg(qBound(0, s.percent, 100));
    case DeviceStatus::Stage::retry_wait: {
      // With no earlier outcome to explain the wait, the colon and reason are left out.
      if (!s.last) return DeviceStatusTr::tr("Waiting to retry (attempt %1 of %2)").arg(s.next_attempt).arg(s.attempts_allowed);
      return DeviceStatusTr::tr("Waiting to retry (attempt %1 of %2): %3")
          .arg(s.next_attempt)
          .arg(s.attempts_allowed)
          .arg(reason_text(s.last->reason, s.last->phase));
    }
    case DeviceStatus::Stage::rebooting: return DeviceStatusTr::tr("Rebooting");
    // A settled stage without an outcome leaves the cell empty.
    case DeviceStatus::Stage::settled: return s.outcome ? settled_text(s) : QString();
  }
  return {};
}

QString missing_status_text(site::Millis now, site::Millis last_seen) {
  // Zero or less stands for no known time, so no age is given.
  if (last_seen <= 0) return DeviceStatusTr::tr("Missing");
  // Milliseconds become whole seconds. If the clock was set back and last_seen lies ahead of now,
  // the age is 0 and reads "just now".
  const qint64 seconds = std::max<qint64>(0, (now - last_seen) / 1000);
  QString ago;
  if (seconds < 60) {
    ago = DeviceStatusTr::tr("just now");
  } else if (seconds < 3600) {
    // The divisions round down, so a unit changes only when it is full: 119 s is 1 minute, 7199 s
    // is 1 hour and 259200 s is 3 days.
    ago = DeviceStatusTr::tr("%n minutes ago", nullptr, static_cast<int>(seconds / 60));
  } else if (seconds < 86400) {
    ago = DeviceStatusTr::tr("%n hours ago", nullptr, static_cast<int>(seconds / 3600));
  } else {
    ago = DeviceStatusTr::tr("%n days ago", nullptr, static_cast<int>(seconds / 86400));
  }
  return DeviceStatusTr::tr("Missing, last seen %1").arg(ago);
}
