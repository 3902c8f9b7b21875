#pragma once
// Upgrade with one device: the image check off the window's thread, then
// connecting and sending over the window's own connection (AppUpgrade), the
// device's reports in the label and the bar, the boxes of each step on the
// window's thread in order, and the record in the history once it is over.
//
// The connection's receive thread reports here (the window passes its
// UpgradeView calls on); the latest status waits for the window's thread as
// one value, so a flood of reports costs one showing.

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "fleet/attempt_facts.h"
#include "fleet/history_entries.h"
#include "fleet/target.h"
#include "platform/ui/latest_value.h"
#include "ui/close_question.h"
#include "ui/dialog_parts.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/image_check.h"
#include "upgrade/upgrade_view.h"

class HistoryColumn;

class SingleUpgrade : public QObject {
  Q_OBJECT
 public:
  SingleUpgrade(AppUpgrade& upgrade, DialogParts parts, HistoryColumn& history, QObject* parent = nullptr);
  ~SingleUpgrade() override;

  // Upgrade: the image in the path field to the address in the address field.
  // Nothing while one is under way.
  void start();
  // From start until the device has given its result or its connection has
  // ended (a failed step ends it at once).
  bool running() const { return running_; }
  // A status change waits to be shown.
  bool status_waiting() const { return status_.pending(); }
  // Where it stands, for the question before closing.
  InFlight in_flight() const;
  // The window closes: a connect or a send under way is called off and the
  // connection dropped (a device still burning is left to itself), and what
  // was seen is recorded as cut short.
  void end_for_close();

  // From the connection's receive thread (UpgradeView).
  void show_status(const UpgradeStatus& status);
  bool reboot_ticked();
  void connection_ended(ConnectionEnd how);

 signals:
  // The image passed its check; connecting and sending follow.
  void image_accepted();
  // The label and the bar have just been set to what the device reported.
  void status_shown(const QString& label, int position);
  // The upgrade has come to its end (before its boxes).
  void finished();

 private:
  enum class Outcome { sent, connect_failed, send_failed };
  // What the label and the bar are to show: the latest stage, and the latest
  // position if a record since the last showing carried one.
  struct Shown {
    UpgradePhase phase = UpgradePhase::sending;
    std::optional<std::int32_t> position;
  };
  // What the history will know of it.
  struct Record {
    fleet::Target target;
    fleet::AttemptFacts facts;
    fleet::RecordedRun recorded;
    fleet::UtcTime start{};
    std::chrono::steady_clock::time_point started{};
    bool recorded_already = false;
  };

  void image_checked(ImageCheckResult checked);
  void finish(Outcome outcome, std::uint64_t connection);
  void note_device_done(std::uint64_t connection);
  void device_stalled(std::int64_t bound_ms, std::uint64_t connection);
  void show_here(const Shown& status);
  void check_over();
  void end();
  void record();

  AppUpgrade& upgrade_;
  DialogParts parts_;
  HistoryColumn& history_;
  platform::ui::LatestValue<Shown> status_;
  std::atomic<bool> reboot_mirror_{false};
  bool running_ = false;
  bool closing_ = false;
  std::optional<UpgradePhase> shown_phase_;  // what the label says, since Upgrade
  std::optional<Record> record_;
  // Connections are numbered 1, 2, ... in the order the upgrades opened them,
  // which is also the order the receive thread serves and ends them. The
  // number of this upgrade's once it is sent (0 before), the last that was
  // dropped for silence (its box said so), and the highest whose device is
  // done (a result, or the end).
  std::uint64_t my_connection_ = 0;
  std::uint64_t stalled_connection_ = 0;
  std::atomic<std::uint64_t> connections_opened_{0};
  std::atomic<std::uint64_t> connections_ended_{0};
  std::atomic<std::uint64_t> device_done_{0};
  // From the receive thread, for the record.
  std::atomic<int> unacknowledged_at_end_{0};
  std::atomic<std::int64_t> acknowledged_at_end_{-1};
  std::atomic<int> ended_how_{-1};  // a ConnectionEnd, -1 before the end
  std::atomic<bool> reboot_sent_{false};
  // Checks the image, then connects and sends.
  std::jthread worker_;
};
