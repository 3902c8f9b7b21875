#include "ui/upgrade_choice.h"

#include <QLocale>
#include <QStringList>

#include "fleet/targets.h"
#include "upgrade/device_address.h"

namespace {

std::optional<std::string> known(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

QString devices(int n) { return n == 1 ? QStringLiteral("1 device") : QStringLiteral("%1 devices").arg(n); }

}  // namespace

UpgradeChoice choose_devices(const std::vector<ListedRow>& rows) {
  UpgradeChoice choice;
  fleet::TargetList targets;
  for (const ListedRow& row : rows) {
    fleet::Target target{row.ip, known(row.id), known(row.mac)};
    // The row's text as the device sent it: the one rule decides, as for a typed address.
    if (device_address_problem(target.ip) != AddressProblem::none) {
      ++choice.no_address;
      continue;
    }
    if (!targets.add(target)) {
      ++choice.repeated;
      continue;
    }
    choice.devices.push_back({std::move(target), row.serial});
  }
  return choice;
}

QString confirm_text(const UpgradeChoice& choice, const ConfirmFacts& facts) {
  const QString size = QLocale(QLocale::English).formattedDataSize(facts.image_size, 1, QLocale::DataSizeSIFormat);
  QString text = QStringLiteral("Upgrade %1 with %2 (%3)%4?")
                     .arg(devices(int(choice.devices.size())), facts.image_name, size,
                          facts.rollout.isEmpty() ? QString() : QLatin1Char(' ') + facts.rollout);
  if (!facts.reboot) {
    text += QStringLiteral("\n\nThey are not told to reboot (Reboot is not ticked).");
  } else if (facts.confirm) {
    text += QStringLiteral("\n\nEach is told to reboot after a success, and checked to come back.");
  } else {
    text += QStringLiteral(
        "\n\nEach is told to reboot after a success; whether it comes back cannot be checked, "
        "since the search has no socket.");
  }
  QStringList skipped;
  if (choice.no_address > 0) {
    skipped << (choice.no_address == 1 ? QStringLiteral("1 has no address a device can have")
                                       : QStringLiteral("%1 have no address a device can have").arg(choice.no_address));
  }
  if (choice.repeated > 0) {
    skipped << (choice.repeated == 1 ? QStringLiteral("1 has an address another one has")
                                     : QStringLiteral("%1 have an address another one has").arg(choice.repeated));
  }
  if (!skipped.isEmpty()) {
    const int n = choice.no_address + choice.repeated;
    text += QStringLiteral("\n\n%1 of the selected rows will be skipped and sent nothing: %2.")
                .arg(n)
                .arg(skipped.join(QStringLiteral(", ")));
  }
  return text;
}

QString run_progress_text(const RunCounts& c) {
  if (c.halt) {
    QString text = QStringLiteral("Halted: %1 failed, more than the %2 allowed; %3 of %4 done")
                       .arg(c.halt->failed)
                       .arg(c.halt->limit)
                       .arg(c.done - c.not_started)
                       .arg(c.total);
    if (c.not_started > 0) text += QStringLiteral(", %1 not started").arg(c.not_started);
    return text;
  }
  QString text = QStringLiteral("%1 of %2 done").arg(c.done).arg(c.total);
  if (c.waves > 1) text = QStringLiteral("Wave %1 of %2: ").arg(c.wave).arg(c.waves) + text;
  if (c.failed > 0) text += QStringLiteral(", %1 failed").arg(c.failed);
  if (c.not_confirmed > 0) text += QStringLiteral(", %1 not confirmed").arg(c.not_confirmed);
  return text;
}

QString not_succeeded_text(const QStringList& devices) {
  constexpr int SHOWN = 10;
  if (devices.isEmpty()) return {};
  QString text = QStringLiteral("\n\nDid not succeed:\n") + devices.mid(0, SHOWN).join(QLatin1Char('\n'));
  if (devices.size() > SHOWN) text += QStringLiteral("\n... and %1 more").arg(devices.size() - SHOWN);
  return text;
}

QString run_outcome_text(const RunCounts& c) {
  QString text = QStringLiteral("%1 upgraded, %2 failed").arg(c.succeeded).arg(c.failed);
  if (c.not_confirmed > 0) text += QStringLiteral(", %1 not confirmed after the reboot").arg(c.not_confirmed);
  if (c.not_started > 0) text += QStringLiteral(", %1 not started").arg(c.not_started);
  return text;
}

QString run_summary_text(const RunCounts& c) {
  QString text;
  if (c.halt && c.not_started > 0) {
    text = QStringLiteral("Halted: %1 did not succeed, more than the %2 allowed, so no more were started.\n\n")
               .arg(devices(static_cast<int>(c.halt->failed)))
               .arg(c.halt->limit);
  } else if (c.halt) {
    // The limit was passed in the last wave, with every device already under way.
    text = QStringLiteral("Halted once %1 had not succeeded, more than the %2 allowed, but every device had been "
                          "started by then.\n\n")
               .arg(devices(static_cast<int>(c.halt->failed)))
               .arg(c.halt->limit);
  }
  text += run_outcome_text(c) + QLatin1Char('.');
  if (c.halt && c.not_started > 0) {
    text += QStringLiteral(
        "\n\nThe devices that did not succeed and those never started are left selected: once the cause is "
        "found, Upgrade goes on with them.");
  } else if (c.failed + c.not_confirmed + c.not_started > 0) {
    text += QStringLiteral("\n\nThe devices that did not succeed are left selected: Upgrade tries them again.");
  }
  return text;
}
