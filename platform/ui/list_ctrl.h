#pragma once
// The report-style list: rows of texts under column headings. A mouse click on
// a row is reported by clicked(index); moving the selection with the keys is not.
// A view over a model of its own, so tens of thousands of rows stay cheap; with
// the redraw off, rows inserted at the top reach the view in one update.
// Screen readers get each row described from all its cells, "heading: text",
// as the accessible description of every cell in it: a column added later is
// described with the rest. A cell too narrow for its text shows the whole
// text as a tool tip.
//
// A click on a heading sorts the rows by that column as a person reads it
// (numbers as numbers), a second click the other way round, a third brings
// back the list's own order; a filter shows only the rows that contain a
// text, or only the rows named. Rows are numbered as shown, top first, the
// rows held while the redraw is off counted first.

#include <QTableView>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/ui/list_model.h"

namespace platform::ui {

class ListOrder;

// Extended styles, with the values the templates and handlers use.
inline constexpr unsigned LVS_EX_GRIDLINES = 0x01;
inline constexpr unsigned LVS_EX_FULLROWSELECT = 0x20;

class ListCtrl : public QTableView {
  Q_OBJECT
 public:
  explicit ListCtrl(QWidget* parent = nullptr);

  unsigned GetExtendedStyle() const { return extended_style_; }
  void SetExtendedStyle(unsigned style);
  // Inserts a left-aligned column of the given pixel width; returns its index.
  int InsertColumn(int column, const QString& heading, int width);
  // Inserts a row at index with text in column 0; returns where it went
  // (-1: where the filter hides it).
  int InsertItem(int index, const QString& text);
  // Inserts a row at the top of the list's own order; returns its serial.
  std::uint64_t AddItem(const QString& text);
  void SetItemText(int row, int column, const QString& text);
  // The same for the row with that serial, shown or not.
  void SetItemTextOf(std::uint64_t serial, int column, const QString& text);
  QString GetItemTextOf(std::uint64_t serial, int column) const;
  void SetItemLookOf(std::uint64_t serial, int column, const CellLook& look);
  // The row in the colour of what is not available, or back as the others.
  void SetItemGreyedOf(std::uint64_t serial, bool greyed);
  bool GetItemGreyed(int row) const;
  QString GetItemText(int row, int column) const;
  int GetItemCount() const;
  int GetColumnCount() const;
  QString GetColumnHeading(int column) const;
  // "ID: dev-1, IP: 10.0.0.1, MAC: aa": every cell that is not empty.
  QString GetRowDescription(int row) const;
  void DeleteAllItems();
  // A row's serial number, given when it was inserted and never used again;
  // where that row is now (-1: gone); and removing every row but those named.
  std::uint64_t GetItemSerial(int row) const;
  int FindItemBySerial(std::uint64_t serial) const;
  void KeepItems(const std::unordered_set<std::uint64_t>& serials);
  // Removes the rows named; the others keep their places and their selection.
  void DeleteItems(const std::unordered_set<std::uint64_t>& serials);
  // The rows selected now, top first.
  std::vector<int> GetSelectedRows() const;
  // Selects the rows named that are shown, and no others.
  void SelectItems(const std::unordered_set<std::uint64_t>& serials);
  // Off: the view is not told about rows inserted at the top until it is on again.
  void SetRedraw(bool redraw);
  // Shows only the rows with text in a cell (regardless of case; empty: all),
  // or only the rows named (none: all).
  void SetFilterText(const QString& text);
  QString GetFilterText() const;
  // The columns the filter text is looked for in (empty: all).
  void SetFilterColumns(std::vector<int> columns);
  void SetOnlyItems(std::optional<std::unordered_set<std::uint64_t>> serials);
  // Every row, shown or not, held or not.
  int GetAllItemCount() const;
  // The model of every row in the list's own order (for its row signals).
  QAbstractItemModel* rows() const;
  // The column that takes the width the others leave (the last unless set).
  void SetStretchColumn(int column);
  // How wide the view must be to show every column whole, with room for a
  // vertical scroll bar: the columns as wide as they are now, but the last
  // one as it was inserted (it stretches to whatever width the others leave).
  int GetWidthForAllColumns() const;

 protected:
  bool viewportEvent(QEvent* event) override;
  // A right click on a highlighted row keeps the highlight: the menu it opens
  // is for those rows.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // From a row as shown to the model's own number for it, and back (-1: not shown).
  int model_row(int row) const;
  int shown_row(int model_row) const;
  void fit_stretch_column();

  ListModel* model_;
  ListOrder* order_;
  int stretch_column_ = -1;
  unsigned extended_style_ = 0;
  std::vector<int> inserted_widths_;
};

}  // namespace platform::ui
