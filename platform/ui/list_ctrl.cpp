/*
 * Puts a sorting and filtering order between the table view and a row model, and translates
 * between the row numbers of the two. A caller's row counts the held rows first, then the rows the
 * order shows, so it goes in through model_row and comes back through shown_row. Calls that read
 * or change a row by its serial use the model's number directly and so reach rows the filter
 * hides. A negative row passes through both translations unchanged, and the model ignores it.
 */
#include "platform/ui/list_ctrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "platform/ui/list_order.h"

namespace platform::ui {

namespace {

// A cell with a share done is a progress bar with the cell's text on it.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // A share below 0 means no bar and the usual painting. Otherwise the empty item with its
  // highlight is drawn first and the bar over it, without the cell's icon.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int progress = index.data(PROGRESS_ROLE).toInt();
    if (progress < 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The row's highlight behind the bar, so a selected row still reads as one.
    QStyleOptionViewItem background = option;
    // This fills in text and icon from the index, so both are cleared after it; left in, the text
    // would be drawn under the bar as well as on it.
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = std::clamp(progress, 0, 100);
    bar.text = index.data().toString();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.state = option.state | QStyle::State_Horizontal;
    bar.palette = option.palette;
    bar.fontMetrics = option.fontMetrics;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
  }
};

}  // namespace

ListCtrl::ListCtrl(QWidget* parent)
    : QTableView(parent), model_(new ListModel(this)), order_(new ListOrder(model_, this)) {
  setModel(order_);
  setItemDelegate(new CellDelegate(this));
  verticalHeader()->hide();
  // Every row as high as the next: the view never measures rows one by one.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  QHeaderView* header = horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setHighlightSections(false);
  // A click on a heading sorts; none is sorted at first (the list's own order).
  header->setSortIndicatorClearable(true);
  // Set before sorting is enabled, since enabling it sorts at once by whatever section the
  // indicator names.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setSortIndicatorShown(true);
  header->setSectionsClickable(true);
  setSortingEnabled(true);
  // The stretch column takes whatever width the others leave, so no empty
  // strip stays at the right; by default the last.
  header->setStretchLastSection(true);
  // The fit itself resizes the stretch column and so comes back here; leaving that column out
  // keeps it from calling itself.
  connect(header, &QHeaderView::sectionResized, this, [this](int column) {
    if (column != stretch_column_) fit_stretch_column();
  });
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

// Replaces the whole style: 0x21 turns on grid and full-row selection, and 0x20 after it takes the
// grid away again.
void ListCtrl::SetExtendedStyle(unsigned style) {
  extended_style_ = style;
  setShowGrid((style & LVS_EX_GRIDLINES) != 0);
  setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                      : QAbstractItemView::SelectItems);
}

int ListCtrl::InsertColumn(int column, const QString& heading, int width) {
  // The model clamps the index, so the returned one is used from here on. The width is stored
  // before setColumnWidth, because that resize can run fit_stretch_column, which reads it.
  column = model_->insert_column(column, heading);
  inserted_widths_.insert(inserted_widths_.begin() + column, width);
  setColumnWidth(column, width);
  return column;
}

// Held rows have the same number on both sides. Below them the held count is taken off, the order
// maps the rest, and the count is put back: with 2 held, row 5 is the order's row 3; if that is
// the model's row 7, the result is 9. A row past the end gives -1.
int ListCtrl::model_row(int row) const {
  const int held = model_->held_count();
  if (row < held) return row;
  const QModelIndex shown = order_->index(row - held, 0);
  if (!shown.isValid()) return -1;
  return order_->mapToSource(shown).row() + held;
}

// The way back. Held rows have not met the filter yet, so they count as shown; a row the filter
// hides gives -1.
int ListCtrl::shown_row(int model_row) const {
  const int held = model_->held_count();
  if (model_row < 0 || model_row < held) return model_row;
  const QModelIndex shown = order_->mapFromSource(model_->index(model_row - held, 0));
  return shown.isValid() ? shown.row() + held : -1;
}

// An index inside the list means the row shown there, and the new row goes above that one in the
// list's own order. Its place is translated back after the insertion, since a sort or filter may
// have put it elsewhere or hidden it.
int ListCtrl::InsertItem(int index, const QString& text) {
  const int at = index <= 0 ? 0 : index >= GetItemCount() ? model_->row_count() : model_row(index);
  return shown_row(model_->insert_row(at, text));
}

std::uint64_t ListCtrl::AddItem(const QString& text) { return model_->serial(model_->insert_row(0, text)); }

void ListCtrl::SetItemText(int row, int column, const QString& text) {
  if (row >= 0) model_->set_text(model_row(row), column, text);
}

void ListCtrl::SetItemTextOf(std::uint64_t serial, int column, const QString& text) {
  model_->set_text(model_->row_of(serial), column, text);
}

QString ListCtrl::GetItemTextOf(std::uint64_t serial, int column) const {
  return model_->text(model_->row_of(serial), column);
}

void ListCtrl::SetItemLookOf(std::uint64_t serial, int column, const CellLook& look) {
  model_->set_look(model_->row_of(serial), column, look);
}

void ListCtrl::SetItemGreyedOf(std::uint64_t serial, bool greyed) { model_->set_greyed(model_->row_of(serial), greyed); }

bool ListCtrl::GetItemGreyed(int row) const { return row >= 0 && model_->greyed(model_row(row)); }

QString ListCtrl::GetItemText(int row, int column) const {
  return row < 0 ? QString() : model_->text(model_row(row), column);
}

// Held rows count even if the filter will hide them, so the number can drop when the redraw is
// turned on again.
int ListCtrl::GetItemCount() const { return model_->held_count() + order_->rowCount(); }

int ListCtrl::GetAllItemCount() const { return model_->row_count(); }

QAbstractItemModel* ListCtrl::rows() const { return model_; }

int ListCtrl::GetColumnCount() const { return model_->columnCount(); }

QString ListCtrl::GetColumnHeading(int column) const {
  return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString ListCtrl::GetRowDescription(int row) const {
  return row < 0 ? QString() : model_->row_description(model_row(row));
}

void ListCtrl::DeleteAllItems() { model_->remove_all(); }

std::uint64_t ListCtrl::GetItemSerial(int row) const { return row < 0 ? 0 : model_->serial(model_row(row)); }

int ListCtrl::FindItemBySerial(std::uint64_t serial) const { return shown_row(model_->row_of(serial)); }

void ListCtrl::KeepItems(const std::unordered_set<std::uint64_t>& serials) { model_->keep_only(serials); }

void ListCtrl::DeleteItems(const std::unordered_set<std::uint64_t>& serials) { model_->remove(serials); }

std::vector<int> ListCtrl::GetSelectedRows() const {
  std::vector<int> rows;
  const int held = model_->held_count();
  // Only rows with every column selected are listed, in no promised order, hence the sort. The
  // view's numbers leave out the held rows, so their count is added.
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row() + held);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The rows are gathered first and applied in one call, so the old selection is replaced in a
// single change. Each column 0 index is widened to its row by the Rows flag.
void ListCtrl::SelectItems(const std::unordered_set<std::uint64_t>& serials) {
  QItemSelection selection;
  for (const std::uint64_t serial : serials) {
    const int row = FindItemBySerial(serial);
    if (row < 0) continue;
    const QModelIndex index = model()->index(row - model_->held_count(), 0);
    selection.select(index, index);
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QItemSelectionModel::SelectionFlags ListCtrl::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  // Without this the base class could reduce a selection of several rows to the one clicked. A
  // right click on an unselected row still takes the usual way.
  if (event && event->type() == QEvent::MouseButtonPress &&
      static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton && index.isValid() &&
      selectionModel()->isSelected(index)) {
    return QItemSelectionModel::NoUpdate;
  }
  return QTableView::selectionCommand(index, event);
}

void ListCtrl::SetRedraw(bool redraw) { model_->hold(!redraw); }

void ListCtrl::SetFilterText(const QString& text) { order_->set_filter_text(text); }

QString ListCtrl::GetFilterText() const { return order_->filter_text(); }

void ListCtrl::SetFilterColumns(std::vector<int> columns) { order_->set_filter_columns(std::move(columns)); }

void ListCtrl::SetOnlyItems(std::optional<std::unordered_set<std::uint64_t>> serials) {
  order_->set_only(std::move(serials));
}

// The header can stretch only its last section by itself; for a column further left that is turned
// off and fit_stretch_column does the work.
void ListCtrl::SetStretchColumn(int column) {
  stretch_column_ = column;
  horizontalHeader()->setStretchLastSection(column < 0 || column + 1 == GetColumnCount());
  fit_stretch_column();
}

void ListCtrl::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  fit_stretch_column();
}

// The stretch column gets what the others leave of the view's width, but
// never less than it was inserted with: narrower, the view scrolls instead.
void ListCtrl::fit_stretch_column() {
  if (stretch_column_ < 0 || stretch_column_ + 1 >= GetColumnCount()) return;
  int others = 0;
  for (int column = 0; column < GetColumnCount(); ++column) {
    if (column != stretch_column_) others += columnWidth(column);
  }
  // With a viewport of 500 and 380 taken by the others, the column gets 120, or 150 if it was
  // inserted with that.
  const int room = viewport()->width() - others;
  setColumnWidth(stretch_column_, std::max(room, inserted_widths_[static_cast<std::size_t>(stretch_column_)]));
}

// A frame of 1, a scroll bar of 16, columns of 100 and 150 and a stretch column inserted at 80
// make 348. The stretch column's present width is left out because it follows from the view's own.
int ListCtrl::GetWidthForAllColumns() const {
  const int columns = GetColumnCount();
  const int stretch = stretch_column_ >= 0 ? stretch_column_ : columns - 1;
  int width = 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  for (int column = 0; column < columns; ++column) {
    width += column != stretch ? columnWidth(column) : inserted_widths_[static_cast<std::size_t>(column)];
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
  // A cell 100 wide with a margin of 3 has room for 94, so a text of 95 gets the tip.
  const int room = visualRect(index).width() - 2 * margin;
  if (index.isValid() && viewport()->fontMetrics().horizontalAdvance(text) > room) {
    QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
  } else {
    QToolTip::hideText();
  }
  return true;
}

}  // namespace platform::ui
