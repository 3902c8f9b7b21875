#pragma once
// The devices the window lists, as typed rows: each device's id, ip and mac as
// it sent them, where its upgrade in this window stands, and its last upgrade
// in the history. The list control shows them; every decision about a device
// (which failed, whom an upgrade is for, what the history knows of it) reads
// its row here, never the text of a cell. A row is named by the list's serial,
// which follows it wherever the list moves it.
//
// The dialog's thread only.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "site/known_device.h"
#include "site/latest_upgrades.h"
#include "fleet/target.h"
#include "ui/device_status.h"

namespace platform::ui {
class ListCtrl;
}

struct DeviceRow {
  std::uint64_t serial = 0;
  std::string id, ip, mac;  // as received
  // Where the latest upgrade of it in this window stands (none yet: empty).
  std::optional<DeviceStatus> status;
  std::optional<site::LatestUpgrade> last_upgrade;  // as the history has it
  // When the status last changed, and whether the row says how long ago.
  std::chrono::steady_clock::time_point changed_at{};
  bool says_quiet = false;
  // A known device of the site that did not answer the last search: shown
  // greyed, its Status "Missing" with when it was last seen. Nothing while
  // it answers.
  std::optional<site::Millis> missing_since;
  // When it last answered here (0: never, such as a row the site remembered).
  site::Millis heard_at = 0;

  bool missing() const { return missing_since.has_value(); }

  // Its address, with the id and mac it answered with (an empty one: unknown).
  fleet::Target target() const;
  // The latest upgrade here is over and did all that was asked of it.
  bool succeeded() const;
};

class DeviceTable {
 public:
  static constexpr int COLUMN_ID = 0;
  static constexpr int COLUMN_IP = 1;
  static constexpr int COLUMN_MAC = 2;
  static constexpr int COLUMN_STATUS = 3;
  static constexpr int COLUMN_LAST_UPGRADE = 4;

  // A device in progress whose status has not changed for this long says so.
  static constexpr std::chrono::seconds QUIET{10};

  // Adds its columns to list, which shows nothing but these rows; added
  // hears of each row as it is listed.
  explicit DeviceTable(platform::ui::ListCtrl* list, std::function<void(std::uint64_t)> added = {});

  // Lists a device on top; returns its row's serial.
  std::uint64_t add(std::string id, std::string ip, std::string mac);
  // Lists a known device that did not answer, greyed, as Missing.
  std::uint64_t add_missing(const site::KnownDevice& device);
  // The row's device did not answer: greyed, Missing since last_seen.
  void mark_missing(std::uint64_t serial, site::Millis last_seen);
  // It answers again, as id, ip and mac: a live row in its place, ready for
  // an upgrade.
  void revive(std::uint64_t serial, std::string id, std::string ip, std::string mac);
  void note_heard(std::uint64_t serial, site::Millis at);
  // The row of the device with this MAC (the latest one listed), or null.
  const DeviceRow* with_mac(const std::string& mac) const;
  // How many rows are missing devices, and which.
  std::size_t missing_count() const { return missing_; }
  std::unordered_set<std::uint64_t> missing_rows() const;
  // The Missing rows say again how long ago each was seen.
  void refresh_missing(site::Millis now);
  // The rows named go; the others keep their places and their highlight.
  void remove(const std::unordered_set<std::uint64_t>& serials);
  std::vector<std::uint64_t> serials() const;

  const DeviceRow* find(std::uint64_t serial) const;
  // The row shown at index (top: 0), or null.
  const DeviceRow* at(int index) const;
  // The rows of the devices at ip (in no order).
  std::vector<const DeviceRow*> with_ip(const std::string& ip) const;
  // The highlighted rows, top first.
  std::vector<const DeviceRow*> selected() const;
  std::size_t size() const { return rows_.size(); }
  // The highlighted rows as shown, a header line first, cells separated by
  // tabs, a line each (empty with none highlighted): for a sheet or a report.
  QString selected_text() const;

  void set_status(std::uint64_t serial, const DeviceStatus& status);
  void clear_status(std::uint64_t serial);
  // The rows in progress whose status has been the same for longer than
  // QUIET say for how long ("Sending 100 %, no news for 14 s").
  void note_quiet(std::chrono::steady_clock::time_point now);
  void set_last_upgrade(std::uint64_t serial, const std::optional<site::LatestUpgrade>& last);

  platform::ui::ListCtrl* list() const { return list_; }

 private:
  void show_status(const DeviceRow& row, const QString& suffix);

  void show_missing(const DeviceRow& row, site::Millis now);
  void index_mac(const DeviceRow& row);

  platform::ui::ListCtrl* list_;
  std::function<void(std::uint64_t)> added_;
  std::unordered_map<std::uint64_t, DeviceRow> rows_;
  std::unordered_map<std::string, std::uint64_t> by_mac_;  // rows with a MAC, the latest of each
  std::size_t missing_ = 0;
};
