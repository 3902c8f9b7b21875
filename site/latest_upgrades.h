#pragma once
// For the dialog's list: each device's last recorded upgrade, so a technician
// sees at a glance which devices are done. Built in one pass over the journal
// (newest first); memory in proportion to the distinct devices in it. Records
// of devices that were never started (the run was stopped before their turn)
// are passed over: nothing was done to the device.
//
//   LatestUpgrades latest;
//   HistoryFile journal(default_journal_path());
//   const LatestUpgradesLoad load = latest.load(journal);   // off the window's thread
//   latest.note(entry);                                      // as each attempt ends
//   if (const auto last = latest.find({ip, id, mac})) ...   // image, end, result
//
// Not thread-safe: one thread loads and asks, or a lock around it.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "site/device_identity.h"
#include "site/history_entry.h"
#include "site/history_reader.h"

namespace site {

struct LatestUpgrade {
  std::string image_name;
  UtcTime end{};
  HistoryResult result = HistoryResult::other;
  HistoryReason reason = HistoryReason::none;
};

struct LatestUpgradesLoad {
  int open_error = 0;  // errno when the journal could not be opened
  HistoryRead read;    // its error and counts (the caller may warn of skipped lines)
};

class LatestUpgrades {
 public:
  // Replaces what is known by what the journal holds.
  LatestUpgradesLoad load(HistoryFile& journal);
  // An attempt that has just ended: newer than everything known.
  void note(const HistoryEntry& entry);

  // The last upgrade of the device by the identity rule (device_identity.h).
  std::optional<LatestUpgrade> find(const DeviceKey& device) const;

  void clear();

 private:
  struct Known {
    LatestUpgrade upgrade;
    std::int64_t age = 0;  // smaller is newer
  };
  using Map = std::unordered_map<std::string, Known>;

  void add(std::string_view ip, std::optional<std::string_view> id, std::optional<std::string_view> mac,
           const LatestUpgrade& upgrade, std::int64_t age, bool replace);

  Map by_name_;        // records with an ID and a MAC
  Map unnamed_by_ip_;  // records without both
  Map by_ip_;          // every record
  std::int64_t newest_age_ = 0;
  std::string key_;
};

}  // namespace site
