#include "platform/ui/list_ctrl.h"

#include <QHeaderView>

namespace platform::ui {

ListCtrl::ListCtrl(QWidget* parent) : QTableWidget(parent) {
  verticalHeader()->hide();
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  setShowGrid(false);
  setTabKeyNavigation(false);
  // The selection shows only while the list has the focus.
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Inactive, QPalette::Text));
  setPalette(p);
}

void ListCtrl::SetExtendedStyle(unsigned style) {
  extended_style_ = style;
  setShowGrid((style & LVS_EX_GRIDLINES) != 0);
  setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                      : QAbstractItemView::SelectItems);
}

int ListCtrl::InsertColumn(int column, const QString& heading, int width) {
  column = qBound(0, column, columnCount());
  insertColumn(column);
  setHorizontalHeaderItem(column, new QTableWidgetItem(heading));
  setColumnWidth(column, width);
  return column;
}

int ListCtrl::InsertItem(int index, const QString& text) {
  index = qBound(0, index, rowCount());
  insertRow(index);
  for (int column = 0; column < columnCount(); ++column) {
    setItem(index, column, new QTableWidgetItem(column == 0 ? text : QString()));
  }
  return index;
}

void ListCtrl::SetItemText(int row, int column, const QString& text) {
  if (QTableWidgetItem* cell = item(row, column)) {
    cell->setText(text);
  } else if (row >= 0 && row < rowCount() && column >= 0 && column < columnCount()) {
    setItem(row, column, new QTableWidgetItem(text));
  }
}

QString ListCtrl::GetItemText(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? cell->text() : QString();
}

void ListCtrl::DeleteAllItems() { setRowCount(0); }

}  // namespace platform::ui
