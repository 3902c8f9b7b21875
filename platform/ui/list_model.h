#pragma once
// The rows and headings behind a ListCtrl. Rows are kept oldest first and shown
// newest first, so the usual insertion, a new row at the top, is an append. While
// held, rows inserted at the top wait and reach the view in one insertion: a
// batch of a thousand rows costs the view one update, not a thousand.

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace platform::ui {

// How a cell looks beyond its text: an icon before it, and a bar behind it
// that shows a share done, with the text on it.
struct CellLook {
  QIcon icon;
  QString icon_name;  // what a screen reader says for the icon, before the row
  int progress = -1;  // 0..100; below 0: no bar
};

// The role under which a cell gives its bar's share (an int, -1 for none).
inline constexpr int PROGRESS_ROLE = Qt::UserRole + 1;

class ListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // What the view sees: the rows it has been told about.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  int insert_column(int column, const QString& heading);
  // The rows as the list's owner sees them, held ones included; index 0 is the top.
  int row_count() const;
  // Inserts a row at index (clamped) with text in column 0; returns where it went.
  int insert_row(int index, const QString& first_text);
  // Every row gets a serial number when it is inserted, 1, 2, ..., never used
  // again: it names the row however many come in above it later.
  std::uint64_t serial(int row) const;
  // Where the row with that serial is now, or -1 when it is gone.
  int row_of(std::uint64_t serial) const;
  // Removes every row whose serial is not in keep.
  void keep_only(const std::unordered_set<std::uint64_t>& keep);
  // Removes the rows named, the others staying where they are for the views
  // (their selection too); a great many at once reset the views instead.
  void remove(const std::unordered_set<std::uint64_t>& gone);
  void set_text(int row, int column, const QString& text);
  QString text(int row, int column) const;
  void set_look(int row, int column, const CellLook& look);
  // A greyed row is shown in the theme's colour for what is not available
  // (a device that is not there); its texts stay as they are.
  void set_greyed(int row, bool greyed);
  bool greyed(int row) const;
  // The rows inserted at the top while held, which the views do not know yet:
  // the owner's rows 0 to held_count() - 1.
  int held_count() const { return static_cast<int>(held_.size()); }
  // The row's non-empty cells as "heading: text", in column order.
  QString row_description(int row) const;
  // Empties the list and gives its memory back.
  void remove_all();
  void hold(bool on);

 private:
  struct Row {
    std::uint64_t serial = 0;
    std::vector<QString> cells;
    // Only for rows whose cells have a look (most have none).
    std::unique_ptr<std::vector<CellLook>> looks;
    bool greyed = false;
  };
  const CellLook* look_of(const Row& row, int column) const;
  void changed(int row, int column, const QList<int>& roles);
  Row new_row(const QString& first_text);
  Row* row_at(int index);
  const Row* row_at(int index) const;
  void release_held();

  std::vector<QString> headings_;
  std::vector<Row> rows_;  // oldest first: the top row is the last one
  std::vector<Row> held_;  // oldest first; above every row of rows_
  bool holding_ = false;
  std::uint64_t last_serial_ = 0;
};

}  // namespace platform::ui
