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

  platform::ui::ListCtrl* list_;
  std::function<void(std::uint64_t)> added_;
  std::unordered_map<std::uint64_t, DeviceRow> rows_;
};
