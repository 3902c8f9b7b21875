#include "platform/ui/list_ctrl.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "platform/ui/list_model.h"

namespace platform::ui {

ListCtrl::ListCtrl(QWidget* parent) : QTableView(parent), model_(new ListModel(this)) {
  setModel(model_);
  verticalHeader()->hide();
  // Every row as high as the next: the view never measures rows one by one.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  // The last column takes whatever width the others leave, so no empty strip
  // stays at the right.
  horizontalHeader()->setStretchLastSection(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  setShowGrid(false);
  setTabKeyNavigation(false);
  // The selection stays visible, in the palette's inactive highlight, while
  // the focus is elsewhere: after a click on Select the user still sees which
  // device is about to be upgraded.
}

void ListCtrl::SetExtendedStyle(unsigned style) {
  extended_style_ = style;
  setShowGrid((style & LVS_EX_GRIDLINES) != 0);
  setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                      : QAbstractItemView::SelectItems);
}

int ListCtrl::InsertColumn(int column, const QString& heading, int width) {
  column = model_->insert_column(column, heading);
  inserted_widths_.insert(inserted_widths_.begin() + column, width);
  setColumnWidth(column, width);
  return column;
}

int ListCtrl::InsertItem(int index, const QString& text) { return model_->insert_row(index, text); }

void ListCtrl::SetItemText(int row, int column, const QString& text) {
  model_->set_text(row, column, text);
}

QString ListCtrl::GetItemText(int row, int column) const { return model_->text(row, column); }

int ListCtrl::GetItemCount() const { return model_->row_count(); }

int ListCtrl::GetColumnCount() const { return model_->columnCount(); }

QString ListCtrl::GetColumnHeading(int column) const {
  return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString ListCtrl::GetRowDescription(int row) const { return model_->row_description(row); }

void ListCtrl::DeleteAllItems() { model_->remove_all(); }

std::uint64_t ListCtrl::GetItemSerial(int row) const { return model_->serial(row); }

int ListCtrl::FindItemBySerial(std::uint64_t serial) const { return model_->row_of(serial); }

void ListCtrl::KeepItems(const std::unordered_set<std::uint64_t>& serials) { model_->keep_only(serials); }

std::vector<int> ListCtrl::GetSelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ListCtrl::SetRedraw(bool redraw) { model_->hold(!redraw); }

int ListCtrl::GetWidthForAllColumns() const {
  const int columns = GetColumnCount();
  int width = 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  for (int column = 0; column < columns; ++column) {
    width += column + 1 < columns ? columnWidth(column) : inserted_widths_[static_cast<std::size_t>(column)];
  }
  return width;
}

bool ListCtrl::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QString text = index.data().toString();
  // The text's room: the cell less the margins the style leaves on each side.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int room = visualRect(index).width() - 2 * margin;
  if (index.isValid() && viewport()->fontMetrics().horizontalAdvance(text) > room) {
    QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
  } else {
    QToolTip::hideText();
  }
  return true;
}

}  // namespace platform::ui
