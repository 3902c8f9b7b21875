#pragma once
// The order and the choice of the rows a ListCtrl shows: sorted by a column
// the way a person reads it (numbers in a text compare as numbers, so
// 10.0.0.10 comes after 10.0.0.9 and dev-10 after dev-9), or in the list's own
// order when no column is chosen; and only the rows that contain a text in
// one of their cells, or only those named, when asked.

#include <QSortFilterProxyModel>
#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace platform::ui {

class ListModel;

// Below zero, zero or above as a comes before, with or after b: runs of
// digits by their value, the rest by letter regardless of case, and only
// when nothing else differs, by case and then by leading zeros.
int natural_compare(const QString& a, const QString& b);

class ListOrder : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  ListOrder(ListModel* rows, QObject* parent);

  // Rows with text in any cell of the filter's columns, regardless of case;
  // empty: every row.
  void set_filter_text(const QString& text);
  // The columns the filter looks in; empty: all of them.
  void set_filter_columns(std::vector<int> columns);
  const QString& filter_text() const { return filter_text_; }
  // Only the rows with these serials; none: every row.
  void set_only(std::optional<std::unordered_set<std::uint64_t>> serials);
  bool only_some() const { return only_.has_value(); }

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

 private:
  ListModel* rows_;
  QString filter_text_;
  std::vector<int> filter_columns_;
  std::optional<std::unordered_set<std::uint64_t>> only_;
};

}  // namespace platform::ui
