#pragma once
// The report-style list: rows of texts under column headings. A mouse click on
// a row is reported by clicked(index); moving the selection with the keys is not.

#include <QTableWidget>

namespace platform::ui {

// Extended styles, with the values the templates and handlers use.
inline constexpr unsigned LVS_EX_GRIDLINES = 0x01;
inline constexpr unsigned LVS_EX_FULLROWSELECT = 0x20;

class ListCtrl : public QTableWidget {
  Q_OBJECT
 public:
  explicit ListCtrl(QWidget* parent = nullptr);

  unsigned GetExtendedStyle() const { return extended_style_; }
  void SetExtendedStyle(unsigned style);
  // Appends a left-aligned column of the given pixel width; returns its index.
  int InsertColumn(int column, const QString& heading, int width);
  // Inserts a row at index with text in column 0; returns where it went.
  int InsertItem(int index, const QString& text);
  void SetItemText(int row, int column, const QString& text);
  QString GetItemText(int row, int column) const;
  int GetItemCount() const { return rowCount(); }
  void DeleteAllItems();

 private:
  unsigned extended_style_ = 0;
};

}  // namespace platform::ui
