#pragma once
// Upgrade, with one device or many: the window's one upgrade job. When Upgrade
// is pressed the devices and the image are taken as they stand then (the rows
// highlighted, or the address in the field; the path in the image field) and
// never read from the window again. The image is checked once, off the
// window's thread, and that checked image is what is sent and what the
// history and the report name. A run of many is asked about first, with its
// plan of waves and the devices the history says already run this image; then
// the engine (fleet/) upgrades them. The job alone sets the status label, the
// bar and the Upgrade button while it runs.
//
// One device shows as the dialog always has: the label and the bar follow the
// device's own reports over the window's own connection, whose boxes
// ("AppUpgrade::connect error!") come first, then the job's ("Connect
// failure!"); its row, if it has one, follows it too. Many show their run:
// each row's Status, the bar the run's counts ("Wave 2 of 3: 12 of 40 done, 2
// failed"), a summary at the end; Upgrade is Stop meanwhile, and never the
// default button, so Enter cannot stop a run.

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "discovery/device_search.h"
#include "fleet/fleet_run.h"
#include "site/device_memory.h"
#include "site/history_journal.h"
#include "platform/ui/latest_value.h"
#include "ui/close_question.h"
#include "ui/device_status.h"
#include "ui/dialog_parts.h"
#include "ui/dialog_settings.h"
#include "ui/fleet_feed.h"
#include "ui/rollout_choice.h"
#include "ui/run_report.h"
#include "ui/upgrade_choice.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/image_check.h"
#include "upgrade/upgrade_view.h"

class HistoryColumn;
class QTimer;

class UpgradeJob : public QObject {
  Q_OBJECT
 public:
  // Many devices: one that did not get the whole image is tried again this
  // often, and a rebooted one has this long to answer a search again.
  static constexpr int RETRIES = 2;
  static constexpr std::chrono::seconds CONFIRM_WITHIN{120};

  // What Upgrade was pressed with.
  struct Request {
    // Several highlighted rows: each becomes a device of the run.
    std::vector<ListedRow> rows;
    // Otherwise the one device: the address in the field, named as its row
    // names it, and that row (0: none lists it).
    fleet::Target device;
    std::uint64_t device_row = 0;
    QString image_path;
    bool reboot = false;  // one device: read again as its success arrives
  };

  // can_confirm: whether rebooted devices can be checked to come back (the
  // search holds its port).
  UpgradeJob(AppUpgrade& upgrade, DeviceSearch& search, DialogParts parts, HistoryColumn& history,
             std::function<bool()> can_confirm, QObject* parent = nullptr);
  ~UpgradeJob() override;

  // Where each run remembers what the site's devices received (none: not kept).
  void set_site_memory(site::DeviceMemory* memory) { site_memory_ = memory; }
  // Nothing while a job is under way.
  void start(Request request);
  // Stop, for many: no device is started any more (a check under way is
  // called off); those in progress finish.
  void stop();
  // From Upgrade until the last device has its outcome.
  bool busy() const { return stage_ != Stage::idle; }
  // A job of many: Upgrade is Stop.
  bool many() const { return busy() && many_; }
  // The window closes when these finish / closes now.
  void stop_starting();
  void cut();
  // Where it stands, for the question before closing: every device the
  // engine knows has the whole image is named.
  InFlight in_flight() const;
  // The rows of the run under way (kept by a new Search).
  std::unordered_set<std::uint64_t> rows() const;
  // The rows whose devices did not succeed in the last run of many, highlighted.
  void select_failed();
  bool has_failed() const { return !failed_rows_.empty(); }
  const std::unordered_set<std::uint64_t>& failed_rows() const { return failed_rows_; }
  // The last run of many's report (once it is over).
  bool has_report() const { return !report_devices_.empty() && !busy(); }
  RunReport report() const;
  // Chooses where a report goes, given the name proposed; empty: nowhere.
  // Null: the save-file dialog.
  using ReportChooser = std::function<QString(const QString& name)>;
  void save_report(const ReportChooser& chooser);
  // The box at the end of a run of many: how it went, with Copy and Save
  // report; the information icon when every device succeeded.
  void show_summary(const QString& summary, bool all_succeeded, const ReportChooser& chooser);
  // The window closes: whatever still runs is cut, every thread joined.
  void end_for_close();

  // Where the last run stands, or how it ended: the numbers the bar, the
  // summary and the report print.
  const fleet::RunCounts& counts() const { return counts_; }
  // Tests: every run reaches its devices through these links rather than
  // TCP, and a rebooted device has this long to answer again.
  void use_links(fleet::LinkFactory links, std::chrono::milliseconds confirm_within) {
    links_ = std::move(links);
    confirm_within_ = confirm_within;
  }

  int devices_at_a_time() const { return devices_at_a_time_; }
  void set_devices_at_a_time(int count);
  const RolloutChoice& rollout() const { return rollout_; }
  void set_rollout(const RolloutChoice& rollout) { rollout_ = rollout; }

  // Reports that reach the window as the connection's view outside a run:
  // the label and the bar show the latest, however many come.
  void show_status(const UpgradeStatus& status);
  bool reboot_ticked() { return reboot_mirror_.load(); }
  bool status_waiting() const { return status_.pending(); }

 signals:
  // The image passed its check; the devices are next.
  void image_accepted();
  // The label and the bar have just been set to what the one device reported.
  void status_shown(const QString& label, int position);
  // The job is over (before its boxes or its summary). For many, summary
  // says how it went.
  void finished(bool many, const QString& summary, bool all_succeeded);

 private:
  enum class Stage { idle, checking, running };
  // What the label and the bar show of one device: its latest stage, and the
  // latest position if a record since the last showing carried one.
  struct Shown {
    UpgradePhase phase = UpgradePhase::sending;
    std::optional<std::int32_t> position;
  };
  struct Checked {
    ImageCheckResult image;
    UpgradeChoice choice;  // many: with the devices done before set apart
  };

  void image_checked(Checked checked);
  bool ask_many(UpgradeChoice& choice, qint64 image_size);
  void run(Image image, const site::HistoryImage& recorded, std::vector<ChosenDevice> devices);
  void take(FleetFeed::Changes& changes);
  void show_device(const DeviceStatus& status);
  void show_here(const Shown& shown);
  void over();
  void one_over(const fleet::DeviceOutcome& outcome);
  void many_over(const fleet::RunCounts& counts);
  void back_to_idle();
  void button_is_stop();
  void button_is_upgrade();

  AppUpgrade& upgrade_;
  DeviceSearch& search_;
  DialogParts parts_;
  HistoryColumn& history_;
  std::function<bool()> can_confirm_;
  int devices_at_a_time_ = DEFAULT_DEVICES_AT_A_TIME;
  RolloutChoice rollout_;  // the waves and the failure limit, as last confirmed

  Stage stage_ = Stage::idle;
  bool many_ = false;
  bool closing_ = false;
  bool stopped_ = false;  // Stop came during the check
  Request request_;
  QString image_name_;  // of the image taken at Upgrade, for the column and the report
  std::string image_sha256_;
  std::vector<ChosenDevice> devices_;  // of the run under way, in its order
  std::vector<DeviceStatus> statuses_;  // the latest of each, as the window heard it
  bool confirm_ = false;                // the run checks that rebooted devices come back
  fleet::RunCounts counts_;             // of the run under way, or the last
  fleet::LinkFactory links_;            // tests: instead of TCP
  std::chrono::milliseconds confirm_within_{CONFIRM_WITHIN};
  // When each device of the run started and settled, as the window heard it.
  struct Times {
    std::optional<site::UtcTime> started, ended;
  };
  std::vector<Times> times_;
  // The last run of many, for its report and the rows left highlighted.
  std::vector<ChosenDevice> report_devices_;
  std::unordered_set<std::uint64_t> failed_rows_;

  // One device: the status the label shows, and what it said last.
  platform::ui::LatestValue<Shown> status_;
  std::optional<UpgradePhase> shown_phase_;
  std::atomic<bool> reboot_mirror_{false};

  site::HistoryJournal journal_;
  site::DeviceMemory* site_memory_ = nullptr;
  class SearchPort;
  std::unique_ptr<SearchPort> port_;
  // The feed outlives the run, whose threads call it.
  std::unique_ptr<FleetFeed> feed_;
  std::unique_ptr<fleet::FleetRun> run_;
  // Once a second while a run of many is on: rows that have been quiet say for how long.
  QTimer* quiet_;
  std::jthread checker_;
};
