#include "ui/history_column.h"

#include <QCoreApplication>
#include <QDateTime>
#include <memory>

#include "site/history_reader.h"
#include "platform/message_box.h"
#include "platform/ui/list_ctrl.h"
#include "ui/details_pane.h"
#include "ui/device_table.h"
#include "ui/upgrade_texts.h"

namespace {
// The words of this part, for its translators.
struct HistoryColumnTr {
  Q_DECLARE_TR_FUNCTIONS(HistoryColumn)
};
}  // namespace


namespace {

// The result in the user's language: in English, the history's own word.
QString result_words(site::HistoryResult result) {
  switch (result) {
    //: The result of a device's last upgrade, at the end of the Last upgrade column.
    case site::HistoryResult::success: return HistoryColumnTr::tr("success");
    //: The result of a device's last upgrade, at the end of the Last upgrade column.
    case site::HistoryResult::failure: return HistoryColumnTr::tr("failure");
    //: The result of a device's last upgrade, at the end of the Last upgrade column.
    case site::HistoryResult::unknown: return HistoryColumnTr::tr("unknown");
    //: The result of a device's last upgrade, at the end of the Last upgrade column.
    case site::HistoryResult::error: return HistoryColumnTr::tr("error");
    case site::HistoryResult::other: break;
  }
  const std::string_view name = site::result_name(result);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QString last_upgrade_text(const site::LatestUpgrade& last) {
  const QDateTime end = QDateTime::fromMSecsSinceEpoch(last.end.time_since_epoch().count(), Qt::UTC);
  return QStringLiteral("%1, %2, %3")
      .arg(QString::fromStdString(last.image_name), end.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
           result_words(last.result));
}

HistoryColumn::HistoryColumn(DialogParts parts, std::string journal_path)
    : parts_(std::move(parts)), journal_path_(std::move(journal_path)) {}

HistoryColumn::~HistoryColumn() { finish_reading(); }

// Does nothing when load() never ran or the thread was already joined, so the destructor may call
// it again. The reader uses this object's members and must end before they do.
void HistoryColumn::finish_reading() {
  if (reader_.joinable()) reader_.join();
}

void HistoryColumn::load() {
  reader_ = std::jthread([this](std::stop_token stop) {
    auto latest = std::make_shared<site::LatestUpgrades>();
    site::HistoryFile journal(journal_path_);
    const site::LatestUpgradesLoad load = latest->load(journal);
    if (stop.stop_requested()) return;
    const std::uint64_t skipped = load.read.counts.skipped();
    const int error = load.open_error != 0 ? load.open_error : load.read.error;
    parts_.post([this, latest, skipped, error] {
      latest_ = std::move(*latest);
      loaded_ = true;
      if (error != 0) {
        parts_.details->add(HistoryColumnTr::tr("The upgrade history (%1) cannot be read: %2.")
                                .arg(QString::fromStdString(journal_path_), journal_error_text(error)));
      }
      if (skipped > 0) {
        parts_.details->add(
            HistoryColumnTr::tr("%n lines of the upgrade history could not be read and were skipped.", nullptr, static_cast<int>(skipped)));
      }
      for (int index = 0; index < parts_.table->list()->GetItemCount(); ++index) {
        if (const DeviceRow* row = parts_.table->at(index)) show(row->serial);
      }
    });
  });
}

void HistoryColumn::show(std::uint64_t serial) {
  if (!loaded_) return;
  const DeviceRow* row = parts_.table->find(serial);
  if (!row) return;
  const fleet::Target device = row->target();
  parts_.table->set_last_upgrade(serial, latest_.find({device.ip, device.id, device.mac}));
}

void HistoryColumn::show_device(const std::string& ip) {
  // Several rows can share an address; show() looks each one up by its own address, id and mac.
  for (const DeviceRow* row : parts_.table->with_ip(ip)) show(row->serial);
}

void HistoryColumn::note(const site::HistoryEntry& entry) {
  latest_.note(entry);
  show_device(entry.ip);
}

void HistoryColumn::note(const fleet::Target& device, const QString& image_name, site::HistoryResult result) {
  site::HistoryEntry entry;
  entry.ip = device.ip;
  entry.id = device.id;
  entry.mac = device.mac;
  entry.image.name = image_name.toStdString();
  entry.end = site::utc_now();
  entry.result = result;
  note(entry);
}

void HistoryColumn::not_kept(const site::AppendResult& why) {
  const QString text = HistoryColumnTr::tr("Upgrades are not being recorded in the history (%1): %2.")
                           .arg(QString::fromStdString(journal_path_), journal_error_text(why.error));
  parts_.details->add(text);
  if (problem_told_) return;
  problem_told_ = true;
  parts_.post([text = text.toUtf8()] { platform::message_box(text.constData()); });
}
