/*
 * Sorts and filters the rows of a ListModel before its views see them. Sorting compares cell texts
 * with natural_compare(); filtering tests a row's serial first, then looks for the filter text in
 * its cells. The setters store what to filter by and then invalidate the filter, so that Qt asks
 * filterAcceptsRow() again.
 */
#include "platform/ui/list_order.h"

#include <algorithm>

#include "platform/ui/list_model.h"

namespace platform::ui {

namespace {

// ASCII digits only: QChar::isDigit() would also take the digits of other scripts.
bool is_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

int natural_compare(const QString& a, const QString& b) {
  // Two indexes, as equal numbers can differ in length: past "007" and "7", i is 3 and j is 1.
  qsizetype i = 0, j = 0;
  int zeros = 0;  // the first difference in leading zeros, for a tie
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      const qsizetype a_start = i, b_start = j;
      while (i < a.size() && a[i] == QLatin1Char('0')) ++i;
      while (j < b.size() && b[j] == QLatin1Char('0')) ++j;
      if (zeros == 0) zeros = static_cast<int>((i - a_start) - (j - b_start));
      // With leading zeros skipped, the longer run is the larger number: "010" against "9" leaves
      // two digits against one.
      const qsizetype a_digits = i, b_digits = j;
      while (i < a.size() && is_digit(a[i])) ++i;
      while (j < b.size() && is_digit(b[j])) ++j;
      // More digits is a larger number; as many, the first digit that differs.
      if (i - a_digits != j - b_digits) return i - a_digits < j - b_digits ? -1 : 1;
      // Comparing digit by digit builds no integer, so a run of any length cannot overflow.
      for (qsizetype k = 0; k < i - a_digits; ++k) {
        if (a[a_digits + k] != b[b_digits + k]) return a[a_digits + k] < b[b_digits + k] ? -1 : 1;
      }
      continue;
    }
    const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
    if (x != y) return x < y ? -1 : 1;
    ++i, ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  if (const int cased = QString::compare(a, b, Qt::CaseSensitive); cased != 0) return cased < 0 ? -1 : 1;
  return zeros < 0 ? -1 : zeros > 0 ? 1 : 0;
}

ListOrder::ListOrder(ListModel* rows, QObject* parent) : QSortFilterProxyModel(parent), rows_(rows) {
  setSourceModel(rows);
  // Nothing sorted until a column is chosen: the list's own order, newest first.
  sort(-1);
}

void ListOrder::set_filter_text(const QString& text) {
  if (text == filter_text_) return;
  filter_text_ = text;
  invalidateRowsFilter();
}

void ListOrder::set_filter_columns(std::vector<int> columns) {
  filter_columns_ = std::move(columns);
  invalidateRowsFilter();
}

void ListOrder::set_only(std::optional<std::unordered_set<std::uint64_t>> serials) {
  only_ = std::move(serials);
  invalidateRowsFilter();
}

bool ListOrder::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const int order = natural_compare(left.data().toString(), right.data().toString());
  // Equal texts keep the list's own order (newest first).
  return order != 0 ? order < 0 : left.row() < right.row();
}

bool ListOrder::filterAcceptsRow(int source_row, const QModelIndex& /*source_parent*/) const {
  // Source rows start below the held ones, while serial() and text() count those too: with 3 rows
  // held, source row 0 is the owner's row 3. A set that is present but empty refuses every row.
  if (only_ && only_->count(rows_->serial(source_row + rows_->held_count())) == 0) return false;
  if (filter_text_.isEmpty()) return true;
  const int owner_row = source_row + rows_->held_count();
  const auto has_text = [&](int column) {
    return rows_->text(owner_row, column).contains(filter_text_, Qt::CaseInsensitive);
  };
  if (!filter_columns_.empty()) return std::any_of(filter_columns_.begin(), filter_columns_.end(), has_text);
  for (int column = 0; column < rows_->columnCount(); ++column) {
    if (has_text(column)) return true;
  }
  return false;
}

}  // namespace platform::ui
