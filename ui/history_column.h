#pragma once
// The Last upgrade column: the history read once, off the window's thread, as
// the window opens, then kept up to date as upgrades end, so each row shows
// the last upgrade recorded for its device. Also where the window says that
// the history cannot take records.

#include <QString>
#include <cstdint>
#include <string>
#include <thread>

#include "site/history_entry.h"
#include "site/journal_append.h"
#include "site/latest_upgrades.h"
#include "fleet/target.h"
#include "ui/dialog_parts.h"

// "fw.img, 2026-12-17 10:04, success", in local time.
QString last_upgrade_text(const site::LatestUpgrade& last);

class HistoryColumn {
 public:
  HistoryColumn(DialogParts parts, std::string journal_path);
  ~HistoryColumn();

  const std::string& journal_path() const { return journal_path_; }
  // Reads the history; once read, every row shows its last upgrade.
  void load();
  // Waits for the read (the window closes; what it finds is not shown).
  void finish_reading();
  // A row just listed shows its device's.
  void show(std::uint64_t serial);
  // An upgrade that has just ended; the rows of its device show it.
  void note(const site::HistoryEntry& entry);
  void note(const fleet::Target& device, const QString& image_name, site::HistoryResult result);
  // The history could not take a record: said in Details every time, in a box once.
  void not_kept(const site::AppendResult& why);

 private:
  void show_device(const std::string& ip);

  DialogParts parts_;
  const std::string journal_path_;
  site::LatestUpgrades latest_;
  bool loaded_ = false;
  bool problem_told_ = false;
  std::jthread reader_;
};
