#pragma once
// The window's search: opening the search's socket (at the start, or again
// with Search after that failed), sending the request, the answers on their
// way into the list, the note under the list when answers found no room, and
// the count of devices in Details once the answers settle.

#include <QString>
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <unordered_set>

#include "discovery/device_search.h"
#include "discovery/device_sink.h"
#include "ui/device_list_feed.h"
#include "site/known_device.h"
#include "ui/dialog_parts.h"

class QLabel;
class QTimer;
class SiteDevices;

class SearchControl {
 public:
  // relayout places the window's controls again once the note under the
  // list shows or hides.
  SearchControl(DeviceSearch& search, DeviceSink& sink, DialogParts parts, std::function<void()> relayout);
  ~SearchControl();

  // Sends a search, first opening the search's socket when it has none yet,
  // and says so in Details, or in a box why no device can answer: at once,
  // or once the window is up.
  enum class BoxWhen { now, window_is_up };
  void search(BoxWhen when);
  // How long the devices have to answer Search again before a row that has
  // not answered goes (as long as ketra search waits).
  static constexpr std::chrono::seconds ANSWER_WITHIN{3};
  // Search: a search goes out; the rows keep their order and their
  // highlight, a device that answers from a new address keeps its row, new
  // devices come in on top, and a row whose device has not answered within
  // ANSWER_WITHIN goes, unless it is one of the rows the run in progress has.
  void search_again();
  // Where the answers are remembered once each search has had its time, and
  // the known devices that did not answer come from (none: not remembered).
  void set_site(SiteDevices* site) { site_ = site; }
  // The known devices that did not answer the last search: listed, greyed,
  // as Missing (a row of the device, live, keeps showing it).
  void show_missing(const std::vector<site::KnownDevice>& missing);
  // These rows are no longer listed (Forget): gone from the list and its answers.
  void forget(const std::unordered_set<std::uint64_t>& rows);
  // Whether the first search has had its time (the counts mean something).
  bool searched() const { return searched_; }
  // The rows of the run in progress, which stay whether they answer or not.
  void set_rows_in_run(std::function<std::unordered_set<std::uint64_t>()> rows) { rows_in_run_ = std::move(rows); }
  // An answer, from any thread.
  void add(const char* id, const char* ip, const char* mac) { feed_->add(id, ip, mac); }
  // Rebooted devices can be checked to come back through the search's port.
  bool holds_port() const;
  const DeviceListFeed& feed() const { return *feed_; }
  // The note under the list (hidden while there is nothing to say).
  QLabel* notice() const { return notice_; }

 private:
  void show_notice(const QString& text);
  void count_answers();
  // The answers have had their time: a known device (with a MAC) that did not
  // answer is Missing in its row, another goes; the answers are remembered.
  void sweep();
  void heard(std::uint64_t row);
  std::optional<std::uint64_t> adopt(const std::string& id, const std::string& ip, const std::string& mac);
  std::vector<site::SeenDevice> answers_of(const std::unordered_set<std::uint64_t>& rows) const;

  DeviceSearch& search_;
  DeviceSink& sink_;
  DialogParts parts_;
  QLabel* notice_;
  std::function<void()> relayout_;
  std::unique_ptr<DeviceListFeed> feed_;
  // Restarted by each row that comes in; when it runs out the answers are counted in Details.
  QTimer* settled_;
  QTimer* sweep_;
  std::unordered_set<std::uint64_t> unheard_;  // since the last Search
  std::unordered_set<std::uint64_t> heard_;    // while the last search has its time
  std::unordered_set<std::uint64_t> late_;     // after it, to be remembered soon
  QTimer* late_timer_;
  SiteDevices* site_ = nullptr;
  bool window_open_ = false;
  bool searched_ = false;
  std::function<std::unordered_set<std::uint64_t>()> rows_in_run_;
  bool open_ = false;  // the search has its socket
};
