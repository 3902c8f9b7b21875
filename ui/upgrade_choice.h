#pragma once
// Which of the highlighted rows an upgrade of many takes (the engine's one
// choice, fleet/device_choice.h), and what the window says about it: the
// question before it starts, the line while it runs, the summary at its end,
// all from the run's one set of counts.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet/device_choice.h"
#include "fleet/run_counts.h"
#include "fleet/target.h"

// A row of the list as the choice sees it.
struct ListedRow {
  std::uint64_t serial = 0;  // the list's name for the row
  std::string id, ip, mac;   // as the device sent them
  // A known device that did not answer the last search: left out.
  bool missing = false;
};

struct ChosenDevice {
  fleet::Target target;
  std::uint64_t row = 0;
};

struct UpgradeChoice {
  std::vector<ChosenDevice> devices;  // in the list's order, each address once
  int no_address = 0;                 // rows whose IP names no device: never sent anything
  int repeated = 0;                   // rows with an address another chosen row has
  int missing = 0;                    // rows of known devices that did not answer: left out
  // With the history asked: devices whose last upgrade with this image
  // succeeded, set apart (done_before), and whether they are left out.
  std::vector<ChosenDevice> done_before;
  bool leave_out_done = false;
  // The history could not be read for that (errno); 0 when it was, or not asked.
  int history_error = 0;
};

// skip_done: also set apart the devices already upgraded with this image.
UpgradeChoice choose_devices(const std::vector<ListedRow>& rows,
                             std::optional<fleet::ChoiceRequest::SkipDone> skip_done = std::nullopt);

struct ConfirmFacts {
  QString image_name;
  qint64 image_size = 0;
  bool reboot = false;
  // Whether the rebooted devices can be checked to come back (the search has
  // its port).
  bool confirm = false;
  // The waves and the failure limit in words ("in waves of 1, 20, then 179;
  // stop after 11 failures"), or empty.
  QString rollout;
};

// The devices the run takes: with leave_out_done, those done before are not.
std::vector<ChosenDevice> devices_to_upgrade(const UpgradeChoice& choice);

// "Upgrade 3 devices with fw.img (1.2 MB) in waves of 1, then 2; stop after
// the first failure? ..."
QString confirm_text(const UpgradeChoice& choice, const ConfirmFacts& facts);

// "Wave 2 of 3: 12 of 40 done, 2 failed", and once the run halted "Halted:
// 3 failed, more than the 2 allowed; 12 of 40 done".
QString run_progress_text(const fleet::RunCounts& counts);
// "\n\nDid not succeed:\ndev-3 (10.0.0.3): Failure: ...", the first ten
// devices and how many more; empty for none.
QString not_succeeded_text(const QStringList& devices);
// "31 upgraded, 3 failed, 6 not started": how a run ended, as the bar says it.
QString run_outcome_text(const fleet::RunCounts& counts);
// "3 upgraded, 1 failed, 1 not back after the reboot.", what to do next.
QString run_summary_text(const fleet::RunCounts& counts);
