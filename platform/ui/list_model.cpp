/*
 * Keeps the rows in two lists, both oldest first, and serves them newest first: the views know
 * only rows_, while held_ collects rows inserted at the top during a hold. Owners number rows from
 * the top with the held ones first, so a number meant for the views has the held count taken off.
 * release_held moves the waiting rows over in one insertion; inserting elsewhere, adding a column
 * and removing by serial call it first, so that they work on rows_ alone.
 */
#include "platform/ui/list_model.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QStringList>
#include <algorithm>
#include <iterator>

namespace platform::ui {
namespace {
// The words of this part, for its translators.
struct ListTr {
  // Sets the context the texts are looked up under; with another name their existing translations
  // would no longer be found.
  Q_DECLARE_TR_FUNCTIONS(List)
};
}  // namespace

int ListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  if (role == Qt::DisplayRole) {
    // The view's row 0 is the newest row: of 5 rows, it is rows_[4].
    const Row& row = rows_[rows_.size() - 1 - static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    return column < row.cells.size() ? row.cells[column] : QString();
  }
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  if (role == Qt::ForegroundRole) {
    const Row& row = rows_[rows_.size() - 1 - static_cast<std::size_t>(index.row())];
    if (row.greyed) return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    return {};
  }
  if (role == Qt::DecorationRole || role == PROGRESS_ROLE) {
    const Row& row = rows_[rows_.size() - 1 - static_cast<std::size_t>(index.row())];
    const CellLook* look = look_of(row, index.column());
    // No bar is given as -1 outright, since an empty answer would read as 0 in toInt and draw a
    // bar with nothing done.
    if (role == PROGRESS_ROLE) return look ? look->progress : -1;
    if (look && !look->icon.isNull()) return look->icon;
    return {};
  }
  // A cell alone ("10.0.0.1") says little; read out, its row says which device it is.
  if (role == Qt::AccessibleDescriptionRole) {
    // The view's row number leaves out the held rows, while row_description counts them, so they
    // are added here.
    const QString row = row_description(index.row() + static_cast<int>(held_.size()));
    const CellLook* look = look_of(rows_[rows_.size() - 1 - static_cast<std::size_t>(index.row())], index.column());
    // Both texts go in with one arg call, so a percent sign and digit inside either is not taken
    // for a placeholder.
    return look && !look->icon_name.isEmpty() ? ListTr::tr("%1 icon. %2").arg(look->icon_name, row) : row;
  }
  return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < columnCount()) {
    return headings_[static_cast<std::size_t>(section)];
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

int ListModel::insert_column(int column, const QString& heading) {
  column = std::clamp(column, 0, columnCount());
  // The loop below gives only the rows of rows_ their new cell, so held rows must be in there
  // first. A row whose cells end before the new column stays short and reads as empty there.
  release_held();
  beginInsertColumns(QModelIndex(), column, column);
  headings_.insert(headings_.begin() + column, heading);
  for (Row& row : rows_) {
    if (static_cast<int>(row.cells.size()) > column) row.cells.insert(row.cells.begin() + column, QString());
  }
  endInsertColumns();
  return column;
}

int ListModel::row_count() const { return static_cast<int>(rows_.size() + held_.size()); }

// With 2 rows held and 3 in rows_, index 1 is held_[0] and index 2 is rows_[2]. The pointer must
// not be kept across an insertion or removal.
ListModel::Row* ListModel::row_at(int index) {
  if (index < 0 || index >= row_count()) return nullptr;
  const auto i = static_cast<std::size_t>(index);
  if (i < held_.size()) return &held_[held_.size() - 1 - i];
  return &rows_[rows_.size() - 1 - (i - held_.size())];
}

const ListModel::Row* ListModel::row_at(int index) const {
  return const_cast<ListModel*>(this)->row_at(index);
}

// Takes the next serial, so the first is 1 and 0 is left to mean no row. There is one cell even
// before any column exists, because the first text is stored at once.
ListModel::Row ListModel::new_row(const QString& first_text) {
  // Every column at once: the texts that follow need no reallocation.
  Row row{++last_serial_, std::vector<QString>(std::max<std::size_t>(headings_.size(), 1)), nullptr, false};
  row.cells[0] = first_text;
  return row;
}

int ListModel::insert_row(int index, const QString& first_text) {
  index = std::clamp(index, 0, row_count());
  if (holding_ && index == 0) {
    held_.push_back(new_row(first_text));
    return 0;
  }
  // Releasing changes no owner's number, as the held rows were already counted on top, so index
  // still names the same place.
  release_held();
  beginInsertRows(QModelIndex(), index, index);
  // Counted from the end: of 5 rows, index 2 puts the new one at rows_[3], which is row 2 of the
  // 6.
  rows_.insert(rows_.end() - index, new_row(first_text));
  endInsertRows();
  return index;
}

void ListModel::set_text(int row, int column, const QString& text) {
  if (column < 0 || column >= columnCount()) return;
  Row* found = row_at(row);
  if (!found) return;
  std::vector<QString>& cells = found->cells;
  if (static_cast<int>(cells.size()) <= column) cells.resize(static_cast<std::size_t>(column) + 1);
  if (cells[static_cast<std::size_t>(column)] == text) return;  // nothing for the views to redo
  cells[static_cast<std::size_t>(column)] = text;
  changed(row, column, {Qt::DisplayRole});
}

const CellLook* ListModel::look_of(const Row& row, int column) const {
  if (!row.looks || column < 0 || column >= static_cast<int>(row.looks->size())) return nullptr;
  return &(*row.looks)[static_cast<std::size_t>(column)];
}

// Room for looks is made when the first one is set, and only up to this column. Rows in the views
// are reported on each call, even for an equal look.
void ListModel::set_look(int row, int column, const CellLook& look) {
  if (column < 0 || column >= columnCount()) return;
  Row* found = row_at(row);
  if (!found) return;
  if (!found->looks) found->looks = std::make_unique<std::vector<CellLook>>();
  if (static_cast<int>(found->looks->size()) <= column) found->looks->resize(static_cast<std::size_t>(column) + 1);
  (*found->looks)[static_cast<std::size_t>(column)] = look;
  changed(row, column, {Qt::DecorationRole, PROGRESS_ROLE});
}

void ListModel::set_greyed(int row, bool greyed) {
  Row* found = row_at(row);
  if (!found || found->greyed == greyed) return;
  found->greyed = greyed;
  const int shown = row - static_cast<int>(held_.size());
  // Without columns there is no valid index to report.
  if (shown >= 0 && columnCount() > 0) {
    emit dataChanged(index(shown, 0), index(shown, columnCount() - 1), {Qt::ForegroundRole});
  }
}

bool ListModel::greyed(int row) const {
  const Row* found = row_at(row);
  return found && found->greyed;
}

// A negative number here is a held row: the views do not know it yet and read its current state
// when it arrives.
void ListModel::changed(int row, int column, const QList<int>& roles) {
  const int shown = row - static_cast<int>(held_.size());
  if (shown >= 0) emit dataChanged(index(shown, column), index(shown, column), roles);
}

QString ListModel::text(int row, int column) const {
  const Row* found = row_at(row);
  if (!found || column < 0 || column >= static_cast<int>(found->cells.size())) return {};
  return found->cells[static_cast<std::size_t>(column)];
}

QString ListModel::row_description(int row) const {
  const Row* found = row_at(row);
  if (!found) return {};
  const std::vector<QString>& cells = found->cells;
  QStringList parts;
  for (std::size_t column = 0; column < cells.size() && column < headings_.size(); ++column) {
    if (!cells[column].isEmpty()) parts << headings_[column] + QStringLiteral(": ") + cells[column];
  }
  return parts.join(QStringLiteral(", "));
}

std::uint64_t ListModel::serial(int row) const {
  const Row* found = row_at(row);
  return found ? found->serial : 0;
}

int ListModel::row_of(std::uint64_t serial) const {
  // Both lists are in the order their rows came in, so in serial order, as
  // long as rows go in at the top (the usual insertion); the held rows came in
  // after every shown one. A row put in lower down is found by a scan.
  const auto by_serial = [](const Row& row, std::uint64_t s) { return row.serial < s; };
  const auto in_held = std::lower_bound(held_.begin(), held_.end(), serial, by_serial);
  if (in_held != held_.end() && in_held->serial == serial) {
    return static_cast<int>(held_.end() - in_held) - 1;
  }
  // With serials 8 and 9 held and 5, 6, 7 in rows_, serial 6 is at rows_[1] and gives 2 + 2 - 1 =
  // 3, its place in 9, 8, 7, 6, 5.
  const auto in_rows = std::lower_bound(rows_.begin(), rows_.end(), serial, by_serial);
  if (in_rows != rows_.end() && in_rows->serial == serial) {
    return static_cast<int>(held_.size()) + static_cast<int>(rows_.end() - in_rows) - 1;
  }
  for (int row = 0; row < row_count(); ++row) {
    if (row_at(row)->serial == serial) return row;
  }
  return -1;
}

// The reset makes the views drop their selection, which the row-by-row way in remove does not.
// Kept rows are moved over in their old order, so serials stay sorted if they were.
void ListModel::keep_only(const std::unordered_set<std::uint64_t>& keep) {
  release_held();
  beginResetModel();
  std::vector<Row> kept;
  for (Row& row : rows_) {
    if (keep.count(row.serial) != 0) kept.push_back(std::move(row));
  }
  rows_.swap(kept);
  endResetModel();
}

void ListModel::remove(const std::unordered_set<std::uint64_t>& gone) {
  release_held();
  // Row by row each removal moves the rows below: beyond some thousands, once.
  if (gone.size() > 1000) {
    std::unordered_set<std::uint64_t> keep;
    for (const Row& row : rows_) {
      if (gone.count(row.serial) == 0) keep.insert(row.serial);
    }
    keep_only(keep);
    return;
  }
  // Runs from the top row down, so an erase moves only entries already passed. The shown number
  // uses the size as it is now: of 5 rows, i = 3 is row 1, but row 0 once rows_[4] is gone.
  for (std::size_t i = rows_.size(); i-- > 0;) {
    if (gone.count(rows_[i].serial) == 0) continue;
    const int shown = static_cast<int>(rows_.size() - 1 - i);
    beginRemoveRows(QModelIndex(), shown, shown);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    endRemoveRows();
  }
}

// Swapping with an empty vector frees the memory, which clear would keep. The columns, the hold
// and the last serial stay, so a serial is not given out twice.
void ListModel::remove_all() {
  beginResetModel();
  std::vector<Row>().swap(rows_);
  std::vector<Row>().swap(held_);
  endResetModel();
}

void ListModel::hold(bool on) {
  holding_ = on;
  if (!on) release_held();
}

void ListModel::release_held() {
  if (held_.empty()) return;
  // Out of held_ first: the views react to beginInsertRows with the row numbers
  // they know, and row_at must read those as they were, not shifted by rows
  // that are not in yet.
  std::vector<Row> arriving;
  arriving.swap(held_);
  beginInsertRows(QModelIndex(), 0, static_cast<int>(arriving.size()) - 1);
  // Appended behind the older rows they become the top ones: 3 arriving rows are the views' rows 0
  // to 2. They are moved because a Row owns its looks and cannot be copied.
  rows_.insert(rows_.end(), std::make_move_iterator(arriving.begin()), std::make_move_iterator(arriving.end()));
  endInsertRows();
}

}  // namespace platform::ui
