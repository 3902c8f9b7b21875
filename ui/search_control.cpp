#include "ui/search_control.h"

#include <QLabel>
#include <QTimer>
#include <cerrno>
#include <chrono>

#include "discovery/listen_failure.h"
#include "platform/message_box.h"
#include "platform/ui/list_ctrl.h"
#include "ui/details_pane.h"
#include "ui/device_table.h"
#include "ui/search_texts.h"

SearchControl::SearchControl(DeviceSearch& search, DeviceSink& sink, DialogParts parts,
                             std::function<void()> relayout)
    : search_(search),
      sink_(sink),
      parts_(std::move(parts)),
      notice_(new QLabel(parts_.window)),
      relayout_(std::move(relayout)),
      settled_(new QTimer(parts_.window)),
      sweep_(new QTimer(parts_.window)) {
  // Says, under the list, when answers found no room in it; in the colours of
  // a tool tip: a note about the list, not a failure.
  notice_->setObjectName(QStringLiteral("list_notice"));
  notice_->setTextFormat(Qt::PlainText);
  notice_->setForegroundRole(QPalette::ToolTipText);
  notice_->setBackgroundRole(QPalette::ToolTipBase);
  notice_->setAutoFillBackground(true);
  notice_->setFrameShape(QFrame::StyledPanel);
  notice_->setContentsMargins(4, 1, 4, 1);
  notice_->setAccessibleDescription(QStringLiteral("Answers that found no room in the list"));
  notice_->hide();
  // Answers the kernel dropped in a burst count with those the list had no room for.
  feed_ = std::make_unique<DeviceListFeed>(
      parts_.table, [this](const QString& text) { show_notice(text); }, DeviceListFeed::LIST_LIMIT,
      [this] { return search_.answers_lost(); });
  feed_->set_heard([this](std::uint64_t row) { unheard_.erase(row); });
  sweep_->setSingleShot(true);
  sweep_->setInterval(ANSWER_WITHIN);
  QObject::connect(sweep_, &QTimer::timeout, parts_.window, [this] { sweep(); });
  settled_->setSingleShot(true);
  settled_->setInterval(std::chrono::seconds(1));
  QObject::connect(settled_, &QTimer::timeout, parts_.window, [this] { count_answers(); });
  QObject::connect(parts_.table->list()->rows(), &QAbstractItemModel::rowsInserted, settled_,
                   qOverload<>(&QTimer::start));
}

SearchControl::~SearchControl() = default;

bool SearchControl::holds_port() const { return open_ && search_.bind_error() == 0; }

void SearchControl::search(BoxWhen when) {
  QString why;
  if (!open_) {
    // Without a socket the search can find nobody, but an upgrade by address
    // still works: the window goes on all the same and says so.
    open_ = search_.start(&sink_) == 0;
    const int open_error = errno;  // start fails only as socket() does, and leaves its errno
    if (!open_) why = search_socket_failure_text(open_error);
  }
  if (open_) {
    search_.send_search();
    // Without its port the search hears no device, and an empty list would
    // not say why. Empty while the search holds the port.
    why = QString::fromStdString(listen_failure_text(search_.bind_error(), DISCOVERY_PORT, "press Search"));
  }
  parts_.details->add(why.isEmpty() ? search_sent_text(search_.destinations()) : why);
  if (why.isEmpty()) return;
  if (when == BoxWhen::now) {
    platform::message_box(why.toUtf8().constData());
  } else {
    parts_.post([why = why.toUtf8()] { platform::message_box(why.constData()); });
  }
}

void SearchControl::search_again() {
  feed_->new_search();
  const std::vector<std::uint64_t> listed = parts_.table->serials();
  unheard_ = std::unordered_set<std::uint64_t>(listed.begin(), listed.end());
  sweep_->start();
  search(BoxWhen::now);
}

void SearchControl::sweep() {
  if (rows_in_run_) {
    for (const std::uint64_t row : rows_in_run_()) unheard_.erase(row);
  }
  if (!unheard_.empty()) {
    parts_.details->add(unheard_.size() == 1 ? QStringLiteral("1 device did not answer again and was taken off the list.")
                                             : QStringLiteral("%1 devices did not answer again and were taken off the list.")
                                                   .arg(unheard_.size()));
    feed_->forget(unheard_);
    parts_.table->remove(unheard_);
    unheard_.clear();
  }
  count_answers();
}

void SearchControl::show_notice(const QString& text) {
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
  relayout_();
}

void SearchControl::count_answers() {
  const int listed = static_cast<int>(parts_.table->size());
  QString text = listed == 1 ? QStringLiteral("1 device listed.") : QStringLiteral("%1 devices listed.").arg(listed);
  if (!notice_->isHidden()) text += QLatin1Char(' ') + notice_->text();
  parts_.details->add(text);
}
