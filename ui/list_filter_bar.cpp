#include "ui/list_filter_bar.h"

#include <QCoreApplication>
#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "platform/ui/list_ctrl.h"

namespace {
// The words of this part, for its translators.
struct ListFilterTr {
  Q_DECLARE_TR_FUNCTIONS(ListFilter)
};
}  // namespace


ListFilterBar::ListFilterBar(platform::ui::ListCtrl* list, QWidget* parent)
    : QWidget(parent), list_(list), field_(new QLineEdit(this)), count_(new QLabel(this)) {
  setObjectName(QStringLiteral("list_filter"));
  // Ctrl+F reaches the field, which has no access key of its own: the
  // window's letters are all taken.
  auto* label = new QLabel(ListFilterTr::tr("Filter:"), this);
  field_->setObjectName(QStringLiteral("list_filter_text"));
  field_->setPlaceholderText(ListFilterTr::tr("part of an ID, IP, MAC or status"));
  field_->setClearButtonEnabled(true);
  field_->setAccessibleName(ListFilterTr::tr("Filter"));
  field_->setAccessibleDescription(
      ListFilterTr::tr("Shows only the devices whose ID, IP, MAC or status contain this text; Escape shows all"));
  field_->installEventFilter(this);
  count_->setObjectName(QStringLiteral("list_filter_count"));
  count_->setTextFormat(Qt::PlainText);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->addWidget(label);
  layout->addWidget(field_, 1);
  layout->addWidget(count_);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    list_->SetFilterText(text);
    count();
  });
  // Both counts: the rows shown, and every row (one that comes or goes out
  // of sight changes only the second).
  for (QAbstractItemModel* rows : {list_->model(), list_->rows()}) {
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
      connect(rows, signal, this, [this] { count(); });
    }
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { count(); });
    connect(rows, &QAbstractItemModel::layoutChanged, this, [this] { count(); });
  }
  hide();
}

void ListFilterBar::open() {
  const bool was_hidden = isHidden();
  show();
  // Has to follow show(), as count() does nothing while the bar is hidden.
  count();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
  if (was_hidden) emit placed();
}

void ListFilterBar::close() {
  field_->clear();
  set_only(std::nullopt, kept_);
  hide();
  list_->setFocus(Qt::OtherFocusReason);
  emit placed();
}

void ListFilterBar::set_only(std::optional<std::unordered_set<std::uint64_t>> rows, Kept kept) {
  only_ = rows;
  kept_ = kept;
  list_->SetOnlyItems(std::move(rows));
  if (only_ && isHidden()) {
    show();
    emit placed();
  }
  count();
}

bool ListFilterBar::hides_any(const std::unordered_set<std::uint64_t>& rows) const {
  // A negative index means the list has no shown row with that serial; an empty set gives false.
  return std::any_of(rows.begin(), rows.end(), [this](std::uint64_t row) { return list_->FindItemBySerial(row) < 0; });
}

void ListFilterBar::clear_text() { field_->clear(); }

bool ListFilterBar::eventFilter(QObject* watched, QEvent* event) {
  // Escape here empties the filter; it must not reach the window, which it would close.
  if (watched == field_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ListFilterBar::count() {
  if (isHidden()) return;
  const int shown = list_->GetItemCount(), all = list_->GetAllItemCount();
  QString text;
  if (!only_) {
    text = ListFilterTr::tr("%1 of %2 shown").arg(shown).arg(all);
  } else if (kept_ == Kept::missing) {
    text = ListFilterTr::tr("%1 of %2 shown, only the missing devices").arg(shown).arg(all);
  } else {
    text = ListFilterTr::tr("%1 of %2 shown, only those that did not succeed").arg(shown).arg(all);
  }
  count_->setText(text);
}
