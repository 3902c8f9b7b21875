#pragma once
// The device list as the discovery thread fills it: one row per distinct answer,
// newest on top. Answers are told apart by their exact bytes (id, ip and mac as
// received; letter case and invalid UTF-8 included) and shown decoded as well as
// possible. A set of the listed answers sits beside the list, so each answer
// costs the same however long the list is.
//
// Bounded throughout: answers wait for the dialog's thread in a bounded
// hand-over and are listed in batches; the list stops at a limit. Answers that
// find no room (the hand-over full in a flood, or the list full) are counted and
// the count is shown beside the list, together with those that were lost before
// they reached us (the search socket's own count, when one is given).

#include <QString>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ui/batch_handover.h"

class DeviceTable;

class DeviceListFeed {
 public:
  static constexpr std::size_t LIST_LIMIT = 65536;
  // The most one pass of the event loop lists, a few milliseconds' work, so the
  // window stays responsive: answers beyond it are dropped (and counted) rather
  // than piling up in the dialog.
  static constexpr std::size_t WAITING_LIMIT = 8192;
  // So many answers are listed in the next pass; fewer once a frame.
  static constexpr std::size_t FULL_BATCH = 2048;
  static constexpr std::chrono::milliseconds FRAME{16};

  // A running count of answers lost on their way in, before they could be
  // handed over (e.g. dropped by the kernel for want of buffer space).
  using LostCount = std::function<std::uint64_t()>;

  // Lives on the thread of table's list. show_notice gets the text to show beside the
  // list, or an empty text when there is nothing to say. lost_on_the_way, when
  // given, is read as answers are listed and a little after the last of them.
  DeviceListFeed(DeviceTable* table, std::function<void(const QString&)> show_notice,
                 std::size_t list_limit = LIST_LIMIT, LostCount lost_on_the_way = {});

  // Any thread; never waits for the list's thread. Null texts count as empty.
  // On the list's thread the answer is listed at once.
  void add(const char* id, const char* ip, const char* mac);
  // The list's thread, as the list is emptied: forgets what was listed, what
  // waits and what was left out.
  void clear();
  // A new search, the list kept: what waits and what was left out is
  // forgotten, the rows stay known. An answer already listed (the same bytes)
  // lists nothing new and leaves its row in its place; heard hears of its
  // row, as of every new one.
  void new_search();
  void set_heard(std::function<void(std::uint64_t)> heard) { heard_ = std::move(heard); }
  // Asked for each answer not listed before: the row it takes over (a known
  // device listed as missing, now answering), or nothing for a new row.
  using Adopt = std::function<std::optional<std::uint64_t>(const std::string& id, const std::string& ip,
                                                           const std::string& mac)>;
  void set_adopt(Adopt adopt) { adopt_ = std::move(adopt); }
  // The rows named are gone from the list.
  void forget(const std::unordered_set<std::uint64_t>& rows);

  std::size_t waiting() const { return answers_.waiting(); }
  std::size_t waiting_limit() const { return answers_.capacity(); }
  std::size_t list_limit() const { return list_limit_; }
  // Left out here, and lost on the way since the list was last emptied.
  std::size_t left_out() const;

  // After the last batch of a burst: the socket may have lost the burst's last
  // answers, which no batch of ours will follow.
  static constexpr std::chrono::milliseconds SETTLE{250};

 private:
  void list_batch(std::vector<std::string>& answers);
  // What waits, what was left out and lost on the way, as the list is emptied.
  void forget_the_rest();
  void update_notice();
  std::uint64_t lost_since_cleared() const;

  DeviceTable* table_;
  std::function<void(const QString&)> show_notice_;
  const std::size_t list_limit_;
  // Every answer listed, with its row's serial.
  std::unordered_map<std::string, std::uint64_t> listed_;
  std::size_t left_out_ = 0;
  LostCount lost_on_the_way_;
  std::function<void(std::uint64_t)> heard_;
  Adopt adopt_;
  std::uint64_t lost_when_cleared_ = 0;
  QTimer settle_;
  QString notice_;
  platform::ui::BatchHandover answers_;
};

// What the window says once answers were left out (empty when none were and
// the list has room).
QString list_notice_text(bool list_full, std::size_t list_limit, std::size_t left_out);
