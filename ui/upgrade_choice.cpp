/*
 * Turns the highlighted rows into the devices an upgrade of many takes, and puts that choice and
 * the run's counts into words. choose_devices sets missing rows aside and hands the rest to the
 * engine's choice; devices_to_upgrade then applies the answer about devices done before, and
 * confirm_text words the question from the same result. The texts about a run are made from its
 * fleet::RunCounts, and the progress line and the outcome share other_endings.
 */
#include "ui/upgrade_choice.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {
// The words of this part, for its translators.
struct UpgradeChoiceTr {
  Q_DECLARE_TR_FUNCTIONS(UpgradeChoice)
};
}  // namespace


namespace {

// An empty text becomes no value, so that a row without an id or a MAC reaches the engine as a
// target lacking it, not as one whose id is "".
std::optional<std::string> known(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}


// The rows that are there, chosen as the engine chooses.
UpgradeChoice choose_present(const std::vector<ListedRow>& rows,
                             std::optional<fleet::ChoiceRequest::SkipDone> skip_done, UpgradeChoice choice) {
  // request.named is filled row by row, so an index the engine gives back fits both named and
  // rows; leaving a row out here would pair devices with the wrong serials.
  fleet::ChoiceRequest request;
  for (const ListedRow& row : rows) request.named.push_back({row.ip, known(row.id), known(row.mac)});
  request.skip_done = std::move(skip_done);
  const fleet::DeviceChoice chosen = fleet::choose_devices(request);
  choice.history_error = chosen.history_error;
  // targets and index run in step: index[k] is the row targets[k] came from, which is how the
  // device finds its serial again.
  for (std::size_t k = 0; k < chosen.targets.size(); ++k) {
    choice.devices.push_back({chosen.targets[k], rows[chosen.index[k]].serial});
  }
  for (const fleet::LeftOut& left : chosen.left_out) {
    switch (left.why) {
      case fleet::LeftOutWhy::no_address: ++choice.no_address; break;
      case fleet::LeftOutWhy::repeated: ++choice.repeated; break;
      case fleet::LeftOutWhy::excluded: break;  // the window excludes none
      case fleet::LeftOutWhy::done_before:
        choice.done_before.push_back({request.named[left.index], rows[left.index].serial});
        break;
    }
  }
  // Those done before go back among the others, in the list's order: whether
  // they are left out is asked.
  if (!choice.done_before.empty()) {
    // With rows of serials 5, 6 and 7 where 6 was done before, devices holds 5, 7 and done_before
    // 6. Joined they are 5, 7, 6, and sorting by place (0, 1, 2) gives 5, 6, 7. done_before keeps
    // its copy, which devices_to_upgrade needs to take them out again.
    std::vector<ChosenDevice> all = choice.devices;
    all.insert(all.end(), choice.done_before.begin(), choice.done_before.end());
    std::unordered_map<std::uint64_t, std::size_t> place;
    for (std::size_t i = 0; i < rows.size(); ++i) place.emplace(rows[i].serial, i);
    std::stable_sort(all.begin(), all.end(),
                     [&place](const ChosenDevice& a, const ChosenDevice& b) { return place[a.row] < place[b.row]; });
    choice.devices = std::move(all);
    choice.leave_out_done = true;
  }
  return choice;
}

}  // namespace

UpgradeChoice choose_devices(const std::vector<ListedRow>& rows,
                             std::optional<fleet::ChoiceRequest::SkipDone> skip_done) {
  // A device that did not answer is not there to upgrade: it never goes
  // before the engine's choice.
  UpgradeChoice choice;
  // present has indexes of its own, so choose_present must look rows up in it and not in the
  // caller's list. The count of missing rows travels along in choice.
  std::vector<ListedRow> present;
  for (const ListedRow& row : rows) {
    if (row.missing) {
      ++choice.missing;
    } else {
      present.push_back(row);
    }
  }
  return choose_present(present, std::move(skip_done), std::move(choice));
}

// Matching goes by the row's serial. With 5, 6, 7 in devices and 6 in done_before, the result is
// 5, 7 while leave_out_done is set and all three when it is not. It is empty when every device was
// done before and they are left out.
std::vector<ChosenDevice> devices_to_upgrade(const UpgradeChoice& choice) {
  if (!choice.leave_out_done || choice.done_before.empty()) return choice.devices;
  std::unordered_set<std::uint64_t> done;
  for (const ChosenDevice& d : choice.done_before) done.insert(d.row);
  std::vector<ChosenDevice> left;
  for (const ChosenDevice& d : choice.devices) {
    if (!done.count(d.row)) left.push_back(d);
  }
  return left;
}

QString confirm_text(const UpgradeChoice& choice, const ConfirmFacts& facts) {
  const QString size = QLocale().formattedDataSize(facts.image_size, 1, QLocale::DataSizeSIFormat);
  // Counted after leave_out_done is applied, so the number asked about is the number the run
  // takes: 5 devices of which 2 were done before read as 3 when those are left out, and as 5 when
  // not.
  const int n = static_cast<int>(devices_to_upgrade(choice).size());
  QString text = facts.rollout.isEmpty()
                     ? UpgradeChoiceTr::tr("Upgrade %n devices with %1 (%2)?", nullptr, n).arg(facts.image_name, size)
                     : UpgradeChoiceTr::tr("Upgrade %n devices with %1 (%2) %3?", nullptr, n).arg(facts.image_name, size, facts.rollout);
  if (!facts.reboot) {
    text += UpgradeChoiceTr::tr("\n\nThey are not told to reboot (Reboot is not ticked).");
  } else if (facts.confirm) {
    text += UpgradeChoiceTr::tr("\n\nEach is told to reboot after a success, and checked to come back.");
  } else {
    text += UpgradeChoiceTr::tr(
        "\n\nEach is told to reboot after a success; whether it comes back cannot be checked, "
        "since the search has no socket.");
  }
  QStringList skipped;
  if (choice.no_address > 0) {
    skipped << UpgradeChoiceTr::tr("%n have no address a device can have", nullptr, choice.no_address);
  }
  if (choice.repeated > 0) {
    skipped << UpgradeChoiceTr::tr("%n have an address another one has", nullptr, choice.repeated);
  }
  // Missing rows get a sentence of their own and stay out of the sum below, which covers the two
  // reasons listed in skipped: 1 without an address and 2 repeated make 3.
  if (choice.missing > 0) {
    text += UpgradeChoiceTr::tr("\n\n%n of the selected rows are missing devices (they did not answer the last search): left out.",
                 nullptr, choice.missing);
  }
  if (!skipped.isEmpty()) {
    const int skipping = choice.no_address + choice.repeated;
    text += UpgradeChoiceTr::tr("\n\n%n of the selected rows will be skipped and sent nothing: %1.", nullptr, skipping)
                .arg(skipped.join(QStringLiteral(", ")));
  }
  if (const int done = static_cast<int>(choice.done_before.size()); done > 0) {
    const QString which = UpgradeChoiceTr::tr("%n of them already run this image", nullptr, done);
    text += choice.leave_out_done
                ? UpgradeChoiceTr::tr("\n\n%1 (the history says so): left out.").arg(which)
                : UpgradeChoiceTr::tr("\n\n%1 (the history says so): upgraded again.").arg(which);
  }
  return text;
}

namespace {

// ", 2 failed, 1 unknown, 1 not back after the reboot, 1 stopped": the
// endings other than success that are not 0.
QString other_endings(const fleet::RunCounts& c) {
  QString text;
  // Each ending a phrase of its own: the list is put together here.
  const auto add = [&text](std::size_t n, const QString& phrase) {
    if (n > 0) text += QStringLiteral(", ") + phrase;
  };
  add(c.failed, UpgradeChoiceTr::tr("%n failed", nullptr, static_cast<int>(c.failed)));
  add(c.unknown, UpgradeChoiceTr::tr("%n unknown", nullptr, static_cast<int>(c.unknown)));
  add(c.not_back, UpgradeChoiceTr::tr("%n not back after the reboot", nullptr, static_cast<int>(c.not_back)));
  add(c.stopped, UpgradeChoiceTr::tr("%n stopped", nullptr, static_cast<int>(c.stopped)));
  return text;
}

}  // namespace

QString run_progress_text(const fleet::RunCounts& c) {
  QString text;
  // A halt takes the place of the wave and of the other endings; the devices not started are added
  // after either form.
  if (c.halt) {
    text = UpgradeChoiceTr::tr("Halted: %1 failed, more than the %2 allowed; %3 of %4 done")
               .arg(c.halt->failed)
               .arg(c.halt->limit)
               .arg(c.done())
               .arg(c.total);
  } else {
    text = UpgradeChoiceTr::tr("%1 of %2 done").arg(c.done()).arg(c.total);
    // wave counts from 0, so a wave of 1 out of 3 reads "Wave 2 of 3". A run in a single wave says
    // nothing of waves.
    if (c.waves > 1) text = UpgradeChoiceTr::tr("Wave %1 of %2: %3").arg(c.wave + 1).arg(c.waves).arg(text);
    text += other_endings(c);
  }
  if (c.not_started > 0) text += QStringLiteral(", ") + UpgradeChoiceTr::tr("%n not started", nullptr, static_cast<int>(c.not_started));
  return text;
}

QString not_succeeded_text(const QStringList& devices) {
  // With 12 devices, ten are listed and "... and 2 more" follows; with exactly 10 there is no such
  // line.
  constexpr int SHOWN = 10;
  if (devices.isEmpty()) return {};
  QString text = UpgradeChoiceTr::tr("\n\nDid not succeed:\n%1").arg(devices.mid(0, SHOWN).join(QLatin1Char('\n')));
  if (devices.size() > SHOWN) text += UpgradeChoiceTr::tr("\n... and %n more", nullptr, static_cast<int>(devices.size() - SHOWN));
  return text;
}

QString run_outcome_text(const fleet::RunCounts& c) {
  QString text = UpgradeChoiceTr::tr("%1 upgraded").arg(c.succeeded);
  // The failures are said even when there are none: "2 upgraded, 0 failed".
  text += c.failed > 0 ? QString() : QStringLiteral(", ") + UpgradeChoiceTr::tr("%n failed", nullptr, 0);
  // Words the failures when there are some and leaves out a count of 0, so the ", 0 failed" above
  // is not said twice.
  text += other_endings(c);
  if (c.not_started > 0) text += QStringLiteral(", ") + UpgradeChoiceTr::tr("%n not started", nullptr, static_cast<int>(c.not_started));
  return text;
}

QString run_summary_text(const fleet::RunCounts& c) {
  QString text;
  if (c.halt && c.not_started > 0) {
    text = UpgradeChoiceTr::tr("Halted: %n devices did not succeed, more than the %1 allowed, so no more were started.\n\n",
               nullptr, static_cast<int>(c.halt->failed))
               .arg(c.halt->limit);
  } else if (c.halt) {
    // The limit was passed in the last wave, with every device already under way.
    text = UpgradeChoiceTr::tr("Halted once %n devices had not succeeded, more than the %1 allowed, but every device had been "
               "started by then.\n\n",
               nullptr, static_cast<int>(c.halt->failed))
               .arg(c.halt->limit);
  }
  text += run_outcome_text(c) + QLatin1Char('.');
  // A halt that left devices unstarted names both groups. Any other end with a device that did not
  // succeed or was not started gets the shorter advice, and a run with neither gets none.
  if (c.halt && c.not_started > 0) {
    text += UpgradeChoiceTr::tr(
        "\n\nThe devices that did not succeed and those never started are left selected: once the cause is "
        "found, Upgrade goes on with them.");
  } else if (c.did_not_succeed() + c.not_started > 0) {
    text += UpgradeChoiceTr::tr("\n\nThe devices that did not succeed are left selected: Upgrade tries them again.");
  }
  return text;
}
