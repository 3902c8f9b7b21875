/*
 * Turns answers from any thread into rows of the device table, one per distinct byte sequence. add
 * packs an answer into a key and either lists it at once or posts it to the hand-over, which
 * passes batches to list_batch; there the map of listed keys decides between a known row, an
 * adopted one and a new one. Everything but the posting belongs to the list's thread. Answers left
 * out and those lost earlier are summed into one notice, which is refreshed after each batch and
 * once more when a burst has settled.
 */
#include "ui/device_list_feed.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>
#include <string_view>

#include "platform/ui/list_ctrl.h"
#include "ui/device_table.h"

namespace {
// The words of this part, for its translators.
struct DeviceListFeedTr {
  Q_DECLARE_TR_FUNCTIONS(DeviceListFeed)
};
}  // namespace


namespace {

// The texts end at their first NUL byte, so NUL can separate them in one key.
std::string answer_key(const char* id, const char* ip, const char* mac) {
  // Without the separators, id "1" with ip "23" and id "12" with ip "3" would make the same key.
  std::string key(id ? id : "");
  key.push_back('\0');
  key.append(ip ? ip : "");
  key.push_back('\0');
  key.append(mac ? mac : "");
  return key;
}

QString count_text(std::size_t n) { return QLocale().toString(qulonglong(n)); }

}  // namespace

QString list_notice_text(bool list_full, std::size_t list_limit, std::size_t left_out) {
  // tr takes its count as an int, so a larger number is capped instead of wrapping to a negative
  // one.
  const int n = static_cast<int>(std::min<std::size_t>(left_out, INT_MAX));
  if (list_full) return DeviceListFeedTr::tr("The list is full at %1 devices: %Ln more answers left out.", nullptr, n).arg(count_text(list_limit));
  if (left_out == 0) return QString();
  return DeviceListFeedTr::tr("%Ln answers came too fast and were left out; Search lists them again.", nullptr, n);
}

// answers_ is declared last in the class, so it is built after the members its callback uses and
// destroyed before them.
DeviceListFeed::DeviceListFeed(DeviceTable* table,
                               std::function<void(const QString&)> show_notice,
                               std::size_t list_limit, LostCount lost_on_the_way)
    : table_(table),
      show_notice_(std::move(show_notice)),
      list_limit_(list_limit),
      lost_on_the_way_(std::move(lost_on_the_way)),
      answers_(WAITING_LIMIT, FULL_BATCH,
               [this](std::vector<std::string>& batch) { list_batch(batch); }, FRAME) {
  // Room for a full list from the start (half a MiB of buckets): the set never
  // stops to rehash while a burst is being listed.
  listed_.reserve(list_limit_);
  // The source counts without a reset, so its present value becomes the zero point: losses from
  // before this feed are not shown.
  if (lost_on_the_way_) lost_when_cleared_ = lost_on_the_way_();
  settle_.setSingleShot(true);
  settle_.setInterval(SETTLE);
  QObject::connect(&settle_, &QTimer::timeout, table_->list(), [this] { update_notice(); });
}

std::uint64_t DeviceListFeed::lost_since_cleared() const {
  if (!lost_on_the_way_) return 0;
  const std::uint64_t lost = lost_on_the_way_();
  // From a zero point of 10, a count of 14 gives 4; a count of 3, lower than the zero point, gives
  // 0 instead of an unsigned wrap.
  return lost > lost_when_cleared_ ? lost - lost_when_cleared_ : 0;
}

std::size_t DeviceListFeed::left_out() const {
  return left_out_ + static_cast<std::size_t>(lost_since_cleared());
}

void DeviceListFeed::add(const char* id, const char* ip, const char* mac) {
  std::string key = answer_key(id, ip, mac);
  if (QThread::currentThread() == table_->list()->thread()) {
    std::vector<std::string> one{std::move(key)};
    list_batch(one);
  } else {
    answers_.post(std::move(key));
  }
}

void DeviceListFeed::list_batch(std::vector<std::string>& answers) {
  std::size_t dropped = answers_.take_dropped();
  platform::ui::ListCtrl* list = table_->list();
  list->SetRedraw(false);
  for (std::string& key : answers) {
    // One look-up per answer, however long the list is.
    if (listed_.size() >= list_limit_) {
      if (listed_.count(key) == 0) ++dropped;
      continue;
    }
    // One call both looks up and inserts. The 0 is a placeholder until the row's serial is known
    // below.
    const auto [listed, added] = listed_.try_emplace(std::move(key), 0);
    if (!added) {
      if (heard_) heard_(listed->second);
      continue;
    }
    const std::string_view bytes(listed->first);
    const std::size_t ip_at = bytes.find('\0') + 1;
    const std::size_t mac_at = bytes.find('\0', ip_at) + 1;
    std::string id(bytes.substr(0, ip_at - 1)), ip(bytes.substr(ip_at, mac_at - 1 - ip_at)), mac(bytes.substr(mac_at));
    const std::optional<std::uint64_t> adopted = adopt_ ? adopt_(id, ip, mac) : std::nullopt;
    listed->second = adopted ? *adopted : table_->add(std::move(id), std::move(ip), std::move(mac));
    if (heard_) heard_(listed->second);
  }
  list->SetRedraw(true);
  left_out_ += dropped;
  update_notice();
  // Each batch restarts the timer, so it fires only once 250 ms have passed without another.
  if (lost_on_the_way_) settle_.start();
}

void DeviceListFeed::new_search() { forget_the_rest(); }

void DeviceListFeed::forget(const std::unordered_set<std::uint64_t>& rows) {
  std::erase_if(listed_, [&rows](const auto& listed) { return rows.count(listed.second) != 0; });
  update_notice();
}

void DeviceListFeed::clear() {
  listed_.clear();
  forget_the_rest();
}

void DeviceListFeed::forget_the_rest() {
  answers_.clear();
  left_out_ = 0;
  if (lost_on_the_way_) lost_when_cleared_ = lost_on_the_way_();
  settle_.stop();
  update_notice();
}

void DeviceListFeed::update_notice() {
  QString text = list_notice_text(listed_.size() >= list_limit_, list_limit_, left_out());
  // This runs after every batch; the receiver is called only when the words change.
  if (text == notice_) return;
  notice_ = std::move(text);
  show_notice_(notice_);
}
