#include "ui/search_control.h"

#include <QCoreApplication>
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
#include "ui/site_devices.h"

namespace {
// The words of this part, for its translators.
struct SearchControlTr {
  Q_DECLARE_TR_FUNCTIONS(SearchControl)
};
}  // namespace


SearchControl::SearchControl(DeviceSearch& search, DeviceSink& sink, DialogParts parts,
                             std::function<void()> relayout)
    : search_(search),
      sink_(sink),
      parts_(std::move(parts)),
      notice_(new QLabel(parts_.window)),
      relayout_(std::move(relayout)),
      settled_(new QTimer(parts_.window)),
      sweep_(new QTimer(parts_.window)),
      late_timer_(new QTimer(parts_.window)) {
  // Says, under the list, when answers found no room in it; in the colours of
  // a tool tip: a note about the list, not a failure.
  notice_->setObjectName(QStringLiteral("list_notice"));
  notice_->setTextFormat(Qt::PlainText);
  notice_->setForegroundRole(QPalette::ToolTipText);
  notice_->setBackgroundRole(QPalette::ToolTipBase);
  notice_->setAutoFillBackground(true);
  notice_->setFrameShape(QFrame::StyledPanel);
  notice_->setContentsMargins(4, 1, 4, 1);
  notice_->setAccessibleDescription(SearchControlTr::tr("Answers that found no room in the list"));
  notice_->hide();
  // Answers the kernel dropped in a burst count with those the list had no room for.
  feed_ = std::make_unique<DeviceListFeed>(
      parts_.table, [this](const QString& text) { show_notice(text); }, DeviceListFeed::LIST_LIMIT,
      [this] { return search_.answers_lost(); });
  feed_->set_heard([this](std::uint64_t row) { heard(row); });
  feed_->set_adopt([this](const std::string& id, const std::string& ip, const std::string& mac) {
    return adopt(id, ip, mac);
  });
  // Answers after a search's time are remembered together, a moment later.
  late_timer_->setSingleShot(true);
  late_timer_->setInterval(std::chrono::seconds(1));
  QObject::connect(late_timer_, &QTimer::timeout, parts_.window, [this] {
    if (site_ && !late_.empty()) site_->heard(answers_of(late_));
    late_.clear();
  });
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
    // The devices have ANSWER_WITHIN to answer, then the search is remembered.
    heard_.clear();
    window_open_ = true;
    sweep_->start();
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
  // Those already missing are not expected to answer.
  unheard_.clear();
  for (const std::uint64_t serial : parts_.table->serials()) {
    if (const DeviceRow* row = parts_.table->find(serial); row && !row->missing()) unheard_.insert(serial);
  }
  search(BoxWhen::now);
}

void SearchControl::heard(std::uint64_t serial) {
  unheard_.erase(serial);
  parts_.table->note_heard(serial, site::now_millis());
  if (const DeviceRow* row = parts_.table->find(serial); row && row->missing()) {
    parts_.table->revive(serial, row->id, row->ip, row->mac);
  }
  if (window_open_) {
    heard_.insert(serial);
  } else if (site_) {
    late_.insert(serial);
    if (!late_timer_->isActive()) late_timer_->start();
  }
}

std::optional<std::uint64_t> SearchControl::adopt(const std::string& id, const std::string& ip, const std::string& mac) {
  const DeviceRow* row = parts_.table->with_mac(mac);
  if (!row || !row->missing()) return std::nullopt;
  // A missing device answering again, from wherever it is now: its row comes alive in place.
  const std::uint64_t serial = row->serial;
  parts_.table->revive(serial, id, ip, mac);
  return serial;
}

std::vector<site::SeenDevice> SearchControl::answers_of(const std::unordered_set<std::uint64_t>& rows) const {
  std::vector<site::SeenDevice> answers;
  answers.reserve(rows.size());
  for (const std::uint64_t serial : rows) {
    if (const DeviceRow* row = parts_.table->find(serial)) answers.push_back({row->id, row->ip, row->mac});
  }
  return answers;
}

void SearchControl::sweep() {
  window_open_ = false;
  searched_ = true;
  if (rows_in_run_) {
    for (const std::uint64_t row : rows_in_run_()) unheard_.erase(row);
  }
  // A device is its MAC: one that answered from elsewhere has a live row of
  // its own, and its old row goes; one that answered nowhere is missing.
  std::unordered_set<std::string> answered;
  for (const std::uint64_t serial : heard_) {
    if (const DeviceRow* row = parts_.table->find(serial); row && !row->mac.empty()) answered.insert(row->mac);
  }
  std::unordered_set<std::uint64_t> gone;
  std::size_t missing = 0;
  for (const std::uint64_t serial : unheard_) {
    const DeviceRow* row = parts_.table->find(serial);
    if (!row) continue;
    const DeviceRow* latest = parts_.table->with_mac(row->mac);
    if (latest && latest->serial == serial && !answered.count(row->mac)) {
      parts_.table->mark_missing(serial, row->heard_at);
      ++missing;
    } else {
      gone.insert(serial);
    }
  }
  unheard_.clear();
  if (missing > 0) {
    parts_.details->add(SearchControlTr::tr("%n devices did not answer again: they are listed as missing.", nullptr,
                            static_cast<int>(missing)));
  }
  if (!gone.empty()) {
    parts_.details->add(SearchControlTr::tr("%n devices did not answer again and were taken off the list.", nullptr,
                            static_cast<int>(gone.size())));
    feed_->forget(gone);
    parts_.table->remove(gone);
  }
  if (site_) site_->search_ended(answers_of(heard_));
  heard_.clear();
  count_answers();
}

void SearchControl::forget(const std::unordered_set<std::uint64_t>& rows) {
  for (const std::uint64_t row : rows) {
    unheard_.erase(row);
    heard_.erase(row);
    late_.erase(row);
  }
  feed_->forget(rows);
  parts_.table->remove(rows);
  count_answers();
}

void SearchControl::show_missing(const std::vector<site::KnownDevice>& missing) {
  std::size_t added = 0;
  platform::ui::ListCtrl* list = parts_.table->list();
  list->SetRedraw(false);
  for (const site::KnownDevice& device : missing) {
    if (const DeviceRow* row = parts_.table->with_mac(device.mac)) {
      // Listed already: live rows stand, missing ones say when it was last seen.
      if (row->missing()) parts_.table->mark_missing(row->serial, device.last_seen);
      continue;
    }
    if (device.mac.empty() && !parts_.table->with_ip(device.ip).empty()) continue;
    parts_.table->add_missing(device);
    ++added;
  }
  list->SetRedraw(true);
  if (added > 0) count_answers();
}

void SearchControl::show_notice(const QString& text) {
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
  relayout_();
}

void SearchControl::count_answers() {
  const int listed = static_cast<int>(parts_.table->size());
  const std::size_t missing = parts_.table->missing_count();
  QString text = missing == 0 ? SearchControlTr::tr("%n devices listed.", nullptr, listed)
                              : SearchControlTr::tr("%n devices listed: %1.", nullptr, listed).arg(found_text(listed - missing, missing));
  if (!notice_->isHidden()) text += QLatin1Char(' ') + notice_->text();
  parts_.details->add(text);
}
