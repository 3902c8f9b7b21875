/*
 * Keeps one DeviceRow per listed device, keyed by the serial that the list control hands out, and
 * copies each change of a row into its cells. The rows live in rows_, by_mac_ leads from a MAC to
 * the serial last indexed under it, and missing_ counts the rows with missing_since set. Statuses
 * come in through set_status, and note_quiet later adds how long one has stood still; both paint
 * through show_status. The lookups return pointers into rows_, which stay good until that row is
 * removed.
 */
#include "ui/device_table.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <string_view>

#include "fleet/verdict.h"
#include "platform/ui/list_ctrl.h"
#include "ui/device_status_text.h"
#include "ui/history_column.h"
#include "ui/status_look.h"

namespace {
// The words of this part, for its translators.
struct DeviceTableTr {
  Q_DECLARE_TR_FUNCTIONS(DeviceTable)
};
}  // namespace


namespace {

// The length goes along because a string_view need not end in a zero byte. Bytes that are not
// valid UTF-8 do not survive decoding, so lookups compare the raw strings and never this text.
QString decoded(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Lets target() pass an unknown id or MAC on as absent, not as one that is empty.
std::optional<std::string> known(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

fleet::Target DeviceRow::target() const { return {ip, known(id), known(mac)}; }

bool DeviceRow::succeeded() const {
  // The outcome is tested before it is read, so a row with no status, or one still under way,
  // counts as not succeeded.
  return status && status->stage == DeviceStatus::Stage::settled && status->outcome &&
         fleet::verdict_of(*status->outcome) == fleet::Verdict::succeeded;
}

DeviceTable::DeviceTable(platform::ui::ListCtrl* list, std::function<void(std::uint64_t)> added)
    : list_(list), added_(std::move(added)) {
  // The column numbers must follow the order of these calls, since every later cell write goes by
  // COLUMN_ constant.
  list_->InsertColumn(COLUMN_ID, DeviceTableTr::tr("ID"), 160);
  list_->InsertColumn(COLUMN_IP, DeviceTableTr::tr("IP"), 185);
  list_->InsertColumn(COLUMN_MAC, DeviceTableTr::tr("MAC"), 185);
  list_->InsertColumn(COLUMN_STATUS, DeviceTableTr::tr("Status"), 160);
  list_->InsertColumn(COLUMN_LAST_UPGRADE, DeviceTableTr::tr("Last upgrade"), 240);
  // The reasons are what gets cut off when room is short: Status takes the spare width.
  list_->SetStretchColumn(COLUMN_STATUS);
  // A filter looks at the device and how it stands, not at its history.
  list_->SetFilterColumns({COLUMN_ID, COLUMN_IP, COLUMN_MAC, COLUMN_STATUS});
}

std::uint64_t DeviceTable::add(std::string id, std::string ip, std::string mac) {
  // Shown decoded as well as it goes; kept as the bytes that came.
  const std::uint64_t serial = list_->AddItem(decoded(id));
  list_->SetItemTextOf(serial, COLUMN_IP, decoded(ip));
  list_->SetItemTextOf(serial, COLUMN_MAC, decoded(mac));
  DeviceRow& row = rows_[serial];
  row.serial = serial;
  // Moved only now: the cells above were filled from these strings.
  row.id = std::move(id);
  row.ip = std::move(ip);
  row.mac = std::move(mac);
  // Reads both row.mac and row.serial, so it has to follow their assignment.
  index_mac(row);
  // Told last, so the listener can already look the row up. For add_missing this comes before
  // mark_missing, so the row does not count as missing yet.
  if (added_) added_(serial);
  return serial;
}

void DeviceTable::index_mac(const DeviceRow& row) {
  // A later row takes the MAC over: if rows 3 and 7 share one, with_mac gives 7. Rows without a
  // MAC stay out, or they would all share the empty key.
  if (!row.mac.empty()) by_mac_[row.mac] = row.serial;
}

std::uint64_t DeviceTable::add_missing(const site::KnownDevice& device) {
  const std::uint64_t serial = add(device.id, device.ip, device.mac);
  mark_missing(serial, device.last_seen);
  return serial;
}

void DeviceTable::mark_missing(std::uint64_t serial, site::Millis last_seen) {
  const auto found = rows_.find(serial);
  if (found == rows_.end()) return;
  DeviceRow& row = found->second;
  // Counted before missing_since is set, as missing() reads that field. Marking a missing row
  // again changes its date but not the count.
  if (!row.missing()) ++missing_;
  row.missing_since = last_seen;
  // Whatever its last run in this window said, it is not there now.
  row.status.reset();
  row.says_quiet = false;
  list_->SetItemGreyedOf(serial, true);
  // The -1 stands for no progress bar, as in show_status.
  list_->SetItemLookOf(serial, COLUMN_STATUS, {status_icon(StatusKind::missing), status_icon_name(StatusKind::missing), -1});
  show_missing(row, site::now_millis());
}

// Only for a row whose missing_since is set: it is read here without a check.
void DeviceTable::show_missing(const DeviceRow& row, site::Millis now) {
  list_->SetItemTextOf(row.serial, COLUMN_STATUS, missing_status_text(now, *row.missing_since));
}

// All rows are measured against the same now, so their ages agree with each other.
void DeviceTable::refresh_missing(site::Millis now) {
  for (const auto& [serial, row] : rows_) {
    if (row.missing()) show_missing(row, now);
  }
}

void DeviceTable::revive(std::uint64_t serial, std::string id, std::string ip, std::string mac) {
  const auto found = rows_.find(serial);
  if (found == rows_.end()) return;
  DeviceRow& row = found->second;
  // Must come before the reset below, after which missing() is false and the count would stay too
  // high.
  if (row.missing()) --missing_;
  row.missing_since.reset();
  // Compared with the old values before they are overwritten, so only cells that differ are
  // written.
  if (row.id != id) list_->SetItemTextOf(serial, COLUMN_ID, decoded(id));
  if (row.ip != ip) list_->SetItemTextOf(serial, COLUMN_IP, decoded(ip));
  if (row.mac != mac) list_->SetItemTextOf(serial, COLUMN_MAC, decoded(mac));
  row.id = std::move(id);
  row.ip = std::move(ip);
  row.mac = std::move(mac);
  index_mac(row);
  list_->SetItemGreyedOf(serial, false);
  // The cell still carries the Missing text and icon; the next set_status fills it again.
  list_->SetItemTextOf(serial, COLUMN_STATUS, {});
  list_->SetItemLookOf(serial, COLUMN_STATUS, {});
}

void DeviceTable::note_heard(std::uint64_t serial, site::Millis at) {
  if (const auto found = rows_.find(serial); found != rows_.end()) found->second.heard_at = at;
}

const DeviceRow* DeviceTable::with_mac(const std::string& mac) const {
  if (mac.empty()) return nullptr;
  const auto serial = by_mac_.find(mac);
  return serial == by_mac_.end() ? nullptr : find(serial->second);
}

std::unordered_set<std::uint64_t> DeviceTable::missing_rows() const {
  std::unordered_set<std::uint64_t> rows;
  for (const auto& [serial, row] : rows_) {
    if (row.missing()) rows.insert(serial);
  }
  return rows;
}

void DeviceTable::remove(const std::unordered_set<std::uint64_t>& serials) {
  // The rows go from here first: whoever hears of their going counts without them.
  for (const std::uint64_t serial : serials) {
    const auto found = rows_.find(serial);
    if (found == rows_.end()) continue;
    if (found->second.missing()) --missing_;
    const auto mac = by_mac_.find(found->second.mac);
    // The entry may belong to a later row with the same MAC: with rows 3 and 7 sharing one,
    // removing 3 must leave the entry that names 7.
    if (mac != by_mac_.end() && mac->second == serial) by_mac_.erase(mac);
    rows_.erase(found);
  }
  list_->DeleteItems(serials);
}

std::vector<std::uint64_t> DeviceTable::serials() const {
  std::vector<std::uint64_t> all;
  all.reserve(rows_.size());
  for (const auto& [serial, row] : rows_) all.push_back(serial);
  return all;
}

const DeviceRow* DeviceTable::find(std::uint64_t serial) const {
  const auto row = rows_.find(serial);
  return row == rows_.end() ? nullptr : &row->second;
}

// An index is only a place in the list at this moment; the serial found there leads to the row.
const DeviceRow* DeviceTable::at(int index) const {
  if (index < 0 || index >= list_->GetItemCount()) return nullptr;
  return find(list_->GetItemSerial(index));
}

std::vector<const DeviceRow*> DeviceTable::with_ip(const std::string& ip) const {
  std::vector<const DeviceRow*> rows;
  for (const auto& [serial, row] : rows_) {
    // Several devices can answer from one address, so every row is looked at and all matches are
    // returned.
    if (row.ip == ip) rows.push_back(&row);
  }
  return rows;
}

std::vector<const DeviceRow*> DeviceTable::selected() const {
  std::vector<const DeviceRow*> rows;
  for (const int index : list_->GetSelectedRows()) {
    if (const DeviceRow* row = at(index)) rows.push_back(row);
  }
  return rows;
}

QString DeviceTable::selected_text() const {
  QStringList lines;
  for (const int row : list_->GetSelectedRows()) {
    QStringList cells;
    // Read from the list and not from the rows, so the copy matches the screen, a "no news" note
    // included.
    for (int column = 0; column < list_->GetColumnCount(); ++column) cells << list_->GetItemText(row, column);
    lines << cells.join(QLatin1Char('\t'));
  }
  // Left before the header is built, so that nothing highlighted gives an empty text and not a
  // lone header line.
  if (lines.isEmpty()) return {};
  // Pasted into a sheet or a report, the columns say what they are.
  QStringList header;
  for (int column = 0; column < list_->GetColumnCount(); ++column) header << list_->GetColumnHeading(column);
  lines.prepend(header.join(QLatin1Char('\t')));
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void DeviceTable::set_status(std::uint64_t serial, const DeviceStatus& status) {
  const auto found = rows_.find(serial);
  // A missing device is in no run: its row keeps saying so.
  if (found == rows_.end() || found->second.missing()) return;
  DeviceRow& row = found->second;
  // Compares the shown texts, not the fields: an update that reads the same is stored but does not
  // restart the quiet clock.
  const bool same = row.status && device_status_text(*row.status) == device_status_text(status);
  row.status = status;
  if (same) return;  // shown already, and still as quiet as it was
  row.changed_at = std::chrono::steady_clock::now();
  row.says_quiet = false;
  // The empty suffix also wipes a "no news" note left by note_quiet.
  show_status(row, {});
}

// Needs row.status to be set, which both callers make sure of.
void DeviceTable::show_status(const DeviceRow& row, const QString& suffix) {
  const DeviceStatus& status = *row.status;
  const StatusKind kind = status_kind(status);
  const bool bar = status.stage == DeviceStatus::Stage::sending || status.stage == DeviceStatus::Stage::burning;
  list_->SetItemTextOf(row.serial, COLUMN_STATUS, device_status_text(status) + suffix);
  // Only sending and burning have a bar, and its value is held to 0 to 100, so 130 shows as 100.
  list_->SetItemLookOf(row.serial, COLUMN_STATUS,
                       {status_icon(kind), status_icon_name(kind), bar ? std::clamp(status.percent, 0, 100) : -1});
}

void DeviceTable::note_quiet(std::chrono::steady_clock::time_point now) {
  for (auto& [serial, row] : rows_) {
    if (!row.status || status_kind(*row.status) != StatusKind::in_progress) continue;
    // Whole seconds, rounded down: 10.9 s counts as 10 and is not yet past QUIET, so the note
    // first appears at 11 s. The time must come from the steady clock, like changed_at.
    const auto quiet = std::chrono::duration_cast<std::chrono::seconds>(now - row.changed_at);
    if (quiet <= QUIET) continue;
    row.says_quiet = true;
    // The text is built anew from the status each time, so the notes replace one another and do
    // not pile up.
    show_status(row, DeviceTableTr::tr(", no news for %1 s").arg(quiet.count()));
  }
}

void DeviceTable::clear_status(std::uint64_t serial) {
  const auto row = rows_.find(serial);
  if (row == rows_.end()) return;
  // With no status kept, the next set_status is shown even if it reads the same as the one
  // cleared.
  row->second.status.reset();
  row->second.says_quiet = false;
  list_->SetItemTextOf(serial, COLUMN_STATUS, {});
  list_->SetItemLookOf(serial, COLUMN_STATUS, {});
}

void DeviceTable::set_last_upgrade(std::uint64_t serial, const std::optional<site::LatestUpgrade>& last) {
  const auto row = rows_.find(serial);
  // No last upgrade means no change: what the row already shows stays.
  if (row == rows_.end() || !last) return;
  row->second.last_upgrade = last;
  list_->SetItemTextOf(serial, COLUMN_LAST_UPGRADE, last_upgrade_text(*last));
}
