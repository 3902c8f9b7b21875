#pragma once
// Upgrade with several rows highlighted: the question with its plan of waves,
// the image check off the window's thread, then the run through the engine
// (ui/multi_upgrade.h), each row's Status following its device and the bar the
// whole run; Upgrade is Stop meanwhile. At the end the rows that did not
// succeed stay highlighted, so Upgrade again goes on with just them.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "discovery/device_search.h"
#include "ui/close_question.h"
#include "ui/dialog_parts.h"
#include "ui/dialog_settings.h"
#include "ui/multi_upgrade.h"
#include "ui/rollout_choice.h"
#include "ui/run_report.h"
#include "upgrade/image_check.h"

class HistoryColumn;
class QTimer;

class RunController : public QObject {
  Q_OBJECT
 public:
  // can_confirm: whether rebooted devices can be checked to come back (the
  // search holds its port).
  RunController(DeviceSearch& search, DialogParts parts, HistoryColumn& history, std::function<bool()> can_confirm,
                QObject* parent = nullptr);
  ~RunController() override;

  // Upgrade with the highlighted rows.
  void start();
  // Stop: no device is started any more (and a check under way is called
  // off); those in progress finish.
  void stop();
  // The image is being checked, or the run is under way.
  bool busy() const { return checking_ || running(); }
  bool running() const { return multi_ && multi_->running(); }
  void stop_starting();
  // The connections in progress are cut as well.
  void cut();
  InFlight in_flight() const;
  // The rows of the run under way (kept by a new Search).
  std::unordered_set<std::uint64_t> rows() const;
  // The rows whose devices did not succeed in the last run, highlighted.
  void select_failed();
  bool has_failed() const { return !failed_rows_.empty(); }
  const std::unordered_set<std::uint64_t>& failed_rows() const { return failed_rows_; }
  // The last run's report (once it is over: has_report).
  bool has_report() const { return multi_ && !multi_->running(); }
  RunReport report() const;
  // Chooses where a report goes, given the name proposed; empty: nowhere.
  // Null: the save-file dialog.
  using ReportChooser = std::function<QString(const QString& name)>;
  // Save report: the last run's, to a file the user names.
  void save_report(const ReportChooser& chooser);
  // The box at the end of a run: how it went, with Copy and Save report;
  // the information icon when every device succeeded.
  void show_summary(const QString& summary, bool all_succeeded, const ReportChooser& chooser);
  // The window closes: whatever still runs is cut, every thread joined.
  void end_for_close();

  int devices_at_a_time() const { return devices_at_a_time_; }
  void set_devices_at_a_time(int count);
  const RolloutChoice& rollout() const { return rollout_; }
  void set_rollout(const RolloutChoice& rollout) { rollout_ = rollout; }

 signals:
  // The run is over (before its summary box); summary says how it went.
  void ended(const QString& summary, bool all_succeeded);

 private:
  void image_checked(ImageCheckResult checked, std::vector<ChosenDevice> devices, bool reboot, bool confirm);
  void show_changes(const std::vector<MultiUpgrade::RowChange>& rows, const RunCounts& counts);
  void end(const RunCounts& counts);
  void button_is_upgrade();

  DeviceSearch& search_;
  DialogParts parts_;
  HistoryColumn& history_;
  std::function<bool()> can_confirm_;
  int devices_at_a_time_ = DEFAULT_DEVICES_AT_A_TIME;
  RolloutChoice rollout_;  // the waves and the failure limit, as last confirmed
  bool checking_ = false;
  bool stopped_ = false;  // Stop came during the check
  QString image_name_;    // of the run under way, for the Last upgrade column
  std::string image_sha256_;
  // When each device of the run started and settled, as the window heard of it.
  struct Times {
    std::optional<fleet::UtcTime> started, ended;
  };
  std::unordered_map<std::uint64_t, Times> times_;
  // The run under way, and after it its rows' last statuses.
  std::unique_ptr<MultiUpgrade> multi_;
  std::unordered_set<std::uint64_t> failed_rows_;  // of the last run
  // Once a second while a run is on: rows that have been quiet say for how long.
  QTimer* quiet_;
  std::jthread checker_;
};
