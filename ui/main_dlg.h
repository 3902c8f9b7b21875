#pragma once
// The tool's one window: the device list, the image and address to upgrade, the
// Reboot option and the progress of an upgrade. The services report to it on
// their own threads; it hands every change over to its own thread, in order:
// the status as its latest value, the answers in bounded batches.
//
// An upgrade runs off the window's thread in two steps, the image check and
// then connecting and sending; the window goes on meanwhile, takes no second
// Upgrade, and shows the boxes of each step on its own thread, in order.
//
// With several rows highlighted, Upgrade upgrades those devices at once
// (ui/multi_upgrade.h): after one question, a bounded number at a time, each
// row's Status cell following its device, the bar and its text the whole run;
// Upgrade turns into Stop meanwhile. Every upgrade goes into the history, and
// each row shows the last one recorded for its device.
//
// Every control has an access key and a name for screen readers; an image
// file may be dropped on the window as well as chosen with Select; the
// Details pane tells what happened; size, place, Reboot, the image folder and
// the column widths are remembered (ui/dialog_settings.h).

#include <QIcon>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

#include "discovery/device_search.h"
#include "discovery/device_sink.h"
#include "fleet/attempt_facts.h"
#include "fleet/history/latest_upgrades.h"
#include "platform/ui/dialog.h"
#include "platform/ui/latest_value.h"
#include "ui/close_question.h"
#include "ui/device_list_feed.h"
#include "ui/dialog_settings.h"
#include "ui/image_check_text.h"
#include "ui/multi_upgrade.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/image.h"
#include "upgrade/upgrade_view.h"

class DetailsPane;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
struct ImageChoice;
namespace platform::ui {
class BusyButton;
class Handover;
class IpAddressCtrl;
class ListCtrl;
}  // namespace platform::ui

// Address in the address field until the user picks or types another.
inline constexpr const char* DEFAULT_DEVICE_IP = "192.168.1.200";

class CMainDlg : public platform::ui::Dialog, public DeviceSink, public UpgradeView {
  Q_OBJECT
 public:
  explicit CMainDlg(AppUpgrade& upgrade, DeviceSearch& search, QWidget* parent = nullptr);
  ~CMainDlg() override;

  // Any thread, never waiting for the dialog's; a null text counts as empty.
  void AddDevice(const char* id, const char* ip, const char* mac) override;

  // Called by the upgrade connection's receive thread.
  void show_status(const UpgradeStatus& status) override;
  bool reboot_ticked() override;
  void connection_ended(ConnectionEnd how) override;

  // Replaces the open-file dialog of Select (tests).
  using FileChooser = std::function<std::optional<QString>()>;
  void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }
  // From the Upgrade click until the upgrade is over: the image check,
  // connecting and sending, then the device's own part until it reports its
  // result or its connection ends (a failed step ends it at once). With
  // several devices: until the last has settled.
  bool upgrade_running() const { return running_ || multi_running(); }
  // A many-device upgrade is under way.
  bool multi_running() const { return multi_ && multi_->running(); }
  // The window menu with the About item (opened by a right click or the menu key).
  QMenu* system_menu() const { return system_menu_; }
  // The answers on their way into the list (after initialisation).
  const DeviceListFeed& device_feed() const { return *devices_; }
  // A status change waits to be shown.
  bool status_waiting() const { return status_.pending(); }
  // What happened, a line each (after initialisation; the dialog's thread).
  DetailsPane* details() const { return details_; }
  // How many devices to upgrade at once when several are chosen (kept in the
  // settings; 1 to MAX_DEVICES_AT_A_TIME).
  int devices_at_a_time() const { return devices_at_a_time_; }
  void set_devices_at_a_time(int count);
  // Where Select opens: the folder of the last image chosen (kept in the settings).
  const QString& image_folder() const { return image_folder_; }
  void OnSysCommand(unsigned id, long param);

  QIcon m_hIcon;
  platform::ui::ListCtrl* m_deviceList = nullptr;
  QLineEdit* m_imagePath = nullptr;
  platform::ui::IpAddressCtrl* m_deviceIp = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_progressLabel = nullptr;
  QCheckBox* m_reboot = nullptr;
  QLabel* m_imageCheck = nullptr;

  // The list's columns.
  static constexpr int COLUMN_STATUS = 3;
  static constexpr int COLUMN_LAST_UPGRADE = 4;

 signals:
  // An upgrade started by Upgrade has come to its end (before its boxes).
  void upgrade_finished();
  // The image passed its check; connecting and sending follow.
  void image_accepted();
  // The label and the bar have just been set to what the device reported.
  void status_shown(const QString& label, int position);
  // The look at a chosen image is done: the line beside it says what it found.
  void image_looked_at(const QString& line);

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  void done(int result) override;
  void OnSize(int cx, int cy) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Ctrl+C in the list copies its highlighted rows whole.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class UpgradeOutcome { sent, connect_failed, send_failed };
  // What the label and the bar are to show: the latest stage, and the latest
  // position if a record since the last showing carried one.
  struct StatusShown {
    UpgradePhase phase = UpgradePhase::sending;
    std::optional<std::int32_t> position;
  };

  void OnBnClickedSelect();
  void OnBnClickedUpgrade();
  void OnBnClickedSearch();
  void OnNMClickDeviceList(int item);
  // The current row or the selection changed, by mouse or by keys.
  void OnLvnItemchangedDeviceList();
  void OnDeviceListContextMenu(const QPoint& at);

  // Many devices: the question, the image check, the run, its end.
  void start_multi_upgrade();
  void multi_image_checked(ImageCheckResult checked, std::vector<ChosenDevice> devices, bool reboot, bool confirm);
  void show_multi_changes(const std::vector<MultiUpgrade::RowChange>& rows, const RunCounts& counts);
  void end_multi_upgrade(const RunCounts& counts);
  void show_run_progress(const RunCounts& counts);
  void restore_run_progress();
  // The rows whose devices did not succeed in the last run, highlighted.
  void select_failed();
  // The highlighted rows, a line each, cells separated by tabs.
  void copy_rows();
  std::vector<ListedRow> selected_rows() const;
  // Looks at a chosen image off the window's thread and says what it found
  // beside it.
  void look_at_image(const QString& path);
  void show_image_check(const QString& line);
  // The Last upgrade column: the history read once at the start, then kept
  // up to date as upgrades end.
  void load_last_upgrades();
  void show_last_upgrade(int row);
  void note_upgrade(const fleet::Target& target, const QString& image_name, fleet::HistoryResult result);
  // The single upgrade's record, once it is over.
  void record_single_upgrade();
  void history_not_kept(const fleet::AppendResult& why, const std::string& path);

  void take_address_of_row(int row);
  void hook_edit_menus();
  void describe_controls();
  void apply_settings(const DialogSettings& settings);
  void save_settings();
  // The path field takes a checked choice; a refusal is told in a box.
  void take_image_choice(const ImageChoice& choice);
  void show_details(bool shown);
  // Sends a search, first opening the search's socket when it has none yet
  // (at start, or after that failed), and says so in Details, or in a box why
  // no device can answer: at once, or once the window is up.
  enum class BoxWhen { now, window_is_up };
  void search_now(BoxWhen when);
  void note_answers();
  void show_status_here(const StatusShown& status);
  void show_list_notice(const QString& text);
  void image_checked(ImageCheckResult checked);
  void finish_upgrade(UpgradeOutcome outcome, std::uint64_t connection);
  void note_device_done(std::uint64_t connection);
  void device_stalled(std::int64_t bound_ms, std::uint64_t connection);
  void check_upgrade_over();
  // Where the upgrades stand, for the question before closing.
  InFlight in_flight() const;
  // Closes the window when that was asked for until the upgrades were over.
  void close_if_asked();
  void end_upgrade();
  // Ends any upgrade under way and stops the services from reaching the dialog.
  void detach_services();
  // Queues a change for the dialog's thread behind the ones queued before.
  void post(std::function<void()> change);

  AppUpgrade& upgrade_;
  DeviceSearch& search_;
  FileChooser choose_file_;
  platform::ui::Handover* handover_;
  platform::ui::LatestValue<StatusShown> status_;
  std::unique_ptr<DeviceListFeed> devices_;
  QLabel* list_notice_ = nullptr;
  QMenu* system_menu_ = nullptr;
  DetailsPane* details_ = nullptr;
  QPushButton* details_button_ = nullptr;
  // Restarted by each row that comes in; when it runs out the answers are counted in Details.
  QTimer* answers_settled_ = nullptr;
  QString settings_file_;
  QString image_folder_;  // where the last image came from
  int devices_at_a_time_ = DEFAULT_DEVICES_AT_A_TIME;
  RolloutChoice rollout_;  // the waves and the failure limit, as last confirmed
  // The search has its socket (its start may fail; Search then tries again).
  bool search_open_ = false;
  platform::ui::BusyButton* upgrade_button_ = nullptr;
  std::atomic<bool> reboot_mirror_{false};
  bool detached_ = false;
  bool running_ = false;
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

  // The many-device upgrade, while it runs and after (its rows' last statuses).
  std::unique_ptr<MultiUpgrade> multi_;
  std::unordered_set<std::uint64_t> failed_rows_;  // of the last run
  // The history's last upgrade of each device, and whether it has been read.
  fleet::LatestUpgrades last_upgrades_;
  bool last_upgrades_loaded_ = false;
  // What the single upgrade under way has seen, for its record.
  struct SingleUpgrade {
    fleet::Target target;
    fleet::AttemptFacts facts;
    fleet::RecordedRun recorded;
    fleet::UtcTime start{};
    std::chrono::steady_clock::time_point started{};
    bool recorded_already = false;
  };
  std::optional<SingleUpgrade> single_;
  // The result to close with once the upgrades in progress are over.
  std::optional<int> close_when_over_;
  // From the connection's receive thread, for the single upgrade's record.
  std::atomic<int> unacknowledged_at_end_{0};
  std::atomic<std::int64_t> acknowledged_at_end_{-1};
  std::atomic<int> ended_how_{-1};  // a ConnectionEnd, -1 before the end
  std::atomic<bool> reboot_sent_{false};
  // The image of a many-device upgrade is being checked (Stop calls it off).
  bool multi_checking_ = false;
  // The bar's own text, kept while it shows a many-device run's.
  QString bar_format_;
  bool bar_text_visible_ = false;
  bool run_text_shown_ = false;  // the bar shows a run's text, not its own
  QString image_check_line_;  // whole, as the label may show it cut
  // The history cannot take records: said once.
  bool history_problem_told_ = false;

  // Checks the image, then connects and sends; asked to stop when the dialog
  // closes (a check is then abandoned).
  std::jthread worker_;
  // Looks at an image just chosen, and reads the history at the start.
  std::jthread look_worker_;
  std::jthread history_worker_;
};
