#pragma once
// The tool's one window: the device list, the image and address to upgrade, the
// Reboot option and the progress of an upgrade. It wires its parts together:
//   - the typed rows behind the list (ui/device_table.h) and the search that
//     fills it (ui/search_control.h);
//   - the image field and the look at a chosen image (ui/image_field.h);
//   - Upgrade, the one job of one device or of the highlighted rows, through
//     the engine (ui/upgrade_job.h);
//   - the Last upgrade column from the history (ui/history_column.h).
// The services report to it on their own threads; every change reaches the
// window's thread in order, and nothing of a service's thread touches a widget.
//
// Every control has an access key and a name for screen readers; the Details
// pane tells what happened; size, place, Reboot, the image folder, the column
// widths and the rollout are remembered (ui/dialog_settings.h).

#include <QIcon>
#include <functional>
#include <memory>
#include <optional>

#include "discovery/device_search.h"
#include "discovery/device_sink.h"
#include "platform/ui/dialog.h"
#include "ui/close_question.h"
#include "ui/device_list_feed.h"
#include "ui/device_table.h"
#include "ui/dialog_settings.h"
#include "ui/image_field.h"
#include "ui/upgrade_job.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/upgrade_view.h"

class DetailsPane;
class HistoryColumn;
class ListFilterBar;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class RunBar;
class SearchControl;
class SiteDevices;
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
  using FileChooser = ImageField::FileChooser;
  void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }
  // Replaces the save-file dialog of Save report (tests): given the name it
  // proposes, the path to write (empty: none).
  using ReportChooser = UpgradeJob::ReportChooser;
  void set_report_chooser(ReportChooser chooser) { choose_report_ = std::move(chooser); }
  // From the Upgrade click until the upgrade is over: the image check,
  // connecting and sending, then the device's own part until it reports its
  // result or its connection ends (a failed step ends it at once). With
  // several devices: until the last has settled.
  bool upgrade_running() const;
  // A many-device upgrade is under way.
  bool multi_running() const;
  // The upgrade job: where its last run stands, and (tests) how it reaches devices.
  UpgradeJob& upgrade_job() { return *job_; }
  // The window menu with the About item (opened by a right click or the menu key).
  QMenu* system_menu() const { return system_menu_; }
  // "38 found, 3 missing", under the list once the first search had its time.
  QLabel* list_counts() const { return list_counts_; }
  // The rows behind the list, and the answers on their way into it (after initialisation).
  const DeviceTable& device_table() const { return *table_; }
  DeviceTable& device_table() { return *table_; }
  const DeviceListFeed& device_feed() const;
  // A status change waits to be shown.
  bool status_waiting() const;
  // What happened, a line each (after initialisation; the dialog's thread).
  DetailsPane* details() const { return details_; }
  // How many devices to upgrade at once when several are chosen (kept in the
  // settings; 1 to MAX_DEVICES_AT_A_TIME).
  int devices_at_a_time() const;
  void set_devices_at_a_time(int count);
  // Where Select opens: the folder of the last image chosen (kept in the settings).
  const QString& image_folder() const { return image_->folder(); }
  void OnSysCommand(unsigned id, long param);
  // Forget (the list's menu): the highlighted rows are no longer the site's
  // devices, off the list and forgotten; those of a run under way stay.
  void forget_selected();

  QIcon m_hIcon;
  platform::ui::ListCtrl* m_deviceList = nullptr;
  QLineEdit* m_imagePath = nullptr;
  platform::ui::IpAddressCtrl* m_deviceIp = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_progressLabel = nullptr;
  QCheckBox* m_reboot = nullptr;
  QLabel* m_imageCheck = nullptr;

  // The list's columns.
  static constexpr int COLUMN_STATUS = DeviceTable::COLUMN_STATUS;
  static constexpr int COLUMN_LAST_UPGRADE = DeviceTable::COLUMN_LAST_UPGRADE;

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
  void make_parts();
  void make_menus();
  void OnNMClickDeviceList(int item);
  // The current row or the selection changed, by mouse or by keys.
  void OnLvnItemchangedDeviceList();
  void OnDeviceListContextMenu(const QPoint& at);
  void take_address_of_row(int row);
  void update_counts();
  // ID, IP and MAC as wide as their texts, while the user has not set them.
  void fit_columns();
  int first_list_width() const;
  // The list shows this many rows at the first start, where the screen has the room.
  static constexpr int FIRST_ROWS_SHOWN = 20;
  // Shows only the rows of one kind, or all of them again.
  enum class Only { all, failed, missing };
  void show_only(Only only);
  void apply_settings(const DialogSettings& settings);
  void save_settings();
  void show_details(bool shown);
  void job_finished(bool many, const QString& summary, bool all_succeeded);
  // Upgrade: the job, with the devices and the image as they stand now.
  void upgrade();
  // Where the upgrades stand, for the question before closing.
  InFlight in_flight() const;
  // Closes the window when that was asked for until the upgrades were over.
  void close_if_asked();
  // Ends any upgrade under way and stops the services from reaching the dialog.
  void detach_services();
  // Queues a change for the dialog's thread behind the ones queued before;
  // dropped if the dialog has let go of its services by the time it runs.
  void post(std::function<void()> change);

  AppUpgrade& upgrade_;
  DeviceSearch& search_;
  FileChooser choose_file_;
  ReportChooser choose_report_;
  platform::ui::Handover* handover_;
  QLabel* list_notice_ = nullptr;
  QLabel* list_counts_ = nullptr;
  Only only_ = Only::all;
  bool fit_columns_ = false;
  bool fitting_ = false;
  ListFilterBar* filter_ = nullptr;
  QMenu* system_menu_ = nullptr;
  DetailsPane* details_ = nullptr;
  QPushButton* details_button_ = nullptr;
  platform::ui::BusyButton* upgrade_button_ = nullptr;
  QString settings_file_;
  bool detached_ = false;
  // The result to close with once the upgrades in progress are over.
  std::optional<int> close_when_over_;

  // The parts, made once the controls exist.
  std::unique_ptr<DeviceTable> table_;
  std::unique_ptr<RunBar> bar_;
  std::unique_ptr<HistoryColumn> history_;
  std::unique_ptr<ImageField> image_;
  std::unique_ptr<SearchControl> searching_;
  std::unique_ptr<SiteDevices> site_;
  std::unique_ptr<UpgradeJob> job_;
};
