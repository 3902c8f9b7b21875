#pragma once
// The report-style list: rows of texts under column headings. A mouse click on
// a row is reported by clicked(index); moving the selection with the keys is not.
// A view over a model of its own, so tens of thousands of rows stay cheap; with
// the redraw off, rows inserted at the top reach the view in one update.
// Screen readers get each row described from all its cells, "heading: text",
// as the accessible description of every cell in it: a column added later is
// described with the rest. A cell too narrow for its text shows the whole
// text as a tool tip.

#include <QTableView>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace platform::ui {

class ListModel;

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
  // Inserts a row at index with text in column 0; returns where it went.
  int InsertItem(int index, const QString& text);
  void SetItemText(int row, int column, const QString& text);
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
  // The rows selected now, top first.
  std::vector<int> GetSelectedRows() const;
  // Off: the view is not told about rows inserted at the top until it is on again.
  void SetRedraw(bool redraw);
  // How wide the view must be to show every column whole, with room for a
  // vertical scroll bar: the columns as wide as they are now, but the last
  // one as it was inserted (it stretches to whatever width the others leave).
  int GetWidthForAllColumns() const;

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  ListModel* model_;
  unsigned extended_style_ = 0;
  std::vector<int> inserted_widths_;
};

}  // namespace platform::ui
