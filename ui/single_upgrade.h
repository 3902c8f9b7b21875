#pragma once
// Upgrade with one device: the image check off the window's thread, then a
// run of the engine (fleet/) with that one device, over the window's own
// connection (AppUpgrade). The device's reports show in the label and the bar,
// the boxes of each step come on the window's thread in order, and the engine
// records the upgrade in the history. Reboot is read as the success arrives.
//
// The engine reports on its own threads; the latest status waits for the
// window's thread as one value, so a flood of reports costs one showing.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "fleet/fleet_run.h"
#include "fleet/history/history_journal.h"
#include "fleet/observer.h"
#include "fleet/target.h"
#include "platform/ui/latest_value.h"
#include "ui/close_question.h"
#include "ui/dialog_parts.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/image_check.h"
#include "upgrade/upgrade_view.h"

class HistoryColumn;

class SingleUpgrade : public QObject, private fleet::FleetObserver {
  Q_OBJECT
 public:
  SingleUpgrade(AppUpgrade& upgrade, DialogParts parts, HistoryColumn& history, QObject* parent = nullptr);
  ~SingleUpgrade() override;

  // Upgrade: the image in the path field to the address in the address field.
  // Nothing while one is under way.
  void start();
  // From start until the device has its outcome.
  bool running() const { return running_; }
  // A status change waits to be shown.
  bool status_waiting() const { return status_.pending(); }
  // Where it stands, for the question before closing.
  InFlight in_flight() const;
  // The window closes: a connect or a send under way is called off and the
  // connection dropped (a device still burning is left to itself); the
  // history records it as cut short.
  void end_for_close();

  // Reports that reach the window as the connection's view, outside a run:
  // the label and the bar show them.
  void show_status(const UpgradeStatus& status);
  bool reboot_ticked();

 signals:
  // The image passed its check; connecting and sending follow.
  void image_accepted();
  // The label and the bar have just been set to what the device reported.
  void status_shown(const QString& label, int position);
  // The upgrade has come to its end (before its boxes).
  void finished();

 private:
  // What the label and the bar are to show: the latest stage, and the latest
  // position if a record since the last showing carried one.
  struct Shown {
    UpgradePhase phase = UpgradePhase::sending;
    std::optional<std::int32_t> position;
  };

  // The engine's events, on its threads.
  void progress(std::size_t device, fleet::Phase phase, int percent) override;
  void reported(std::size_t device, bool success) override;
  bool reboot_now(std::size_t device, bool planned) override;
  void history_not_kept(const fleet::AppendResult& why) override;
  void run_over() override;

  void image_checked(ImageCheckResult checked);
  void show_here(const Shown& status);
  // The run is over: the outcome in the label, Details, the column and its box.
  void over();
  void end();

  AppUpgrade& upgrade_;
  DialogParts parts_;
  HistoryColumn& history_;
  platform::ui::LatestValue<Shown> status_;
  std::atomic<bool> reboot_mirror_{false};
  // The device said it has the whole image.
  std::atomic<bool> has_image_{false};
  bool running_ = false;
  bool closing_ = false;
  std::optional<UpgradePhase> shown_phase_;  // what the label says, since Upgrade
  fleet::Target target_;
  QString image_name_;
  fleet::HistoryJournal journal_;
  std::unique_ptr<fleet::FleetRun> run_;
  // Checks the image.
  std::jthread checker_;
};
