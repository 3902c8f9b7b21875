#pragma once
// Which of the highlighted rows a many-device upgrade takes, and what the
// window says about it: the question before it starts, the line while it
// runs, the summary at its end.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet/rollout.h"
#include "fleet/target.h"

// A row of the list as the choice sees it.
struct ListedRow {
  std::uint64_t serial = 0;  // the list's name for the row
  std::string id, ip, mac;   // as the device sent them
};

struct ChosenDevice {
  fleet::Target target;
  std::uint64_t row = 0;
};

struct UpgradeChoice {
  std::vector<ChosenDevice> devices;  // in the list's order, each address once
  int no_address = 0;                 // rows whose IP names no device: never sent anything
  int repeated = 0;                   // rows with an address another chosen row has
};

UpgradeChoice choose_devices(const std::vector<ListedRow>& rows);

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

// "Upgrade 3 devices with fw.img (1.2 MB) in waves of 1, then 2; stop after
// the first failure? ..."
QString confirm_text(const UpgradeChoice& choice, const ConfirmFacts& facts);

struct RunCounts {
  int total = 0;
  int done = 0;           // settled
  int succeeded = 0;
  int failed = 0;         // settled, not a success (not started ones excepted)
  int not_confirmed = 0;  // success, but did not come back after its reboot
  int not_started = 0;
  std::size_t wave = 0, waves = 0;  // the wave under way, of how many; 0 before the first
  std::optional<fleet::Halt> halt;  // the run halted: too many devices failed
};

// "Wave 2 of 3: 12 of 40 done, 2 failed", and once the run halted "Halted:
// 3 failed, more than the 2 allowed; 12 of 40 done".
QString run_progress_text(const RunCounts& counts);
// "\n\nDid not succeed:\ndev-3 (10.0.0.3): Failure: ...", the first ten
// devices and how many more; empty for none.
QString not_succeeded_text(const QStringList& devices);
// "31 upgraded, 3 failed, 6 not started": how a run ended, as the bar says it.
QString run_outcome_text(const RunCounts& counts);
// "3 upgraded, 1 failed, 1 not confirmed after its reboot.", what to do next.
QString run_summary_text(const RunCounts& counts);
