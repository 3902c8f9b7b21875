#include "ui/main_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <chrono>

#include "discovery/listen_failure.h"
#include "platform/message_box.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/handover.h"
#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/list_ctrl.h"
#include "ui/about_dlg.h"
#include "ui/resource.h"
#include "ui/resources.h"
#include "ui/upgrade_texts.h"
#include "upgrade/load_image.h"

using platform::ui::LVS_EX_FULLROWSELECT;
using platform::ui::LVS_EX_GRIDLINES;

namespace {

// Without its port the search hears no device, and an empty list would not say
// why. Empty while the search holds the port.
std::string search_cannot_listen(const DeviceSearch& search) {
  return listen_failure_text(search.bind_error(), DISCOVERY_PORT, "press Search");
}

}  // namespace

CMainDlg::CMainDlg(AppUpgrade& upgrade, DeviceSearch& search, QWidget* parent)
    : Dialog(main_dialog_template(), parent),
      upgrade_(upgrade),
      search_(search),
      handover_(new platform::ui::Handover(this)),
      status_([this](const StatusShown& status) { show_status_here(status); }) {
  m_hIcon = LoadIcon(IDR_MAINFRAME);
}

CMainDlg::~CMainDlg() { detach_services(); }

void CMainDlg::post(std::function<void()> change) { handover_->post(std::move(change)); }

void CMainDlg::DoDataExchange() {
  Dialog::DoDataExchange();
  DDX_Control(IDC_DEVICE_LIST, m_deviceList);
  DDX_Control(IDC_IMAGE_PATH, m_imagePath);
  DDX_Control(IDC_DEVICE_IP, m_deviceIp);
  DDX_Control(IDC_PROGRESS, m_progress);
  DDX_Control(IDC_PROGRESS_LABEL, m_progressLabel);
  DDX_Control(IDC_REBOOT, m_reboot);
}

bool CMainDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  connect(m_deviceList, &platform::ui::ListCtrl::clicked, this,
          [this](const QModelIndex& index) { OnNMClickDeviceList(index.isValid() ? index.row() : -1); });
  // The keys move the highlight as a click does, and the address must follow it.
  QItemSelectionModel* selection = m_deviceList->selectionModel();
  connect(selection, &QItemSelectionModel::currentRowChanged, this, [this] { OnLvnItemchangedDeviceList(); });
  connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { OnLvnItemchangedDeviceList(); });
  // A typed address is what gets upgraded: no row stays highlighted as if it were.
  connect(m_deviceIp, &platform::ui::IpAddressCtrl::edited, m_deviceList, &QAbstractItemView::clearSelection);
  upgrade_button_ = new platform::ui::BusyButton(qobject_cast<QPushButton*>(GetDlgItem(IDOK)));
  // The worker reads the box when a success arrives; it must not touch the widget.
  connect(m_reboot, &QCheckBox::toggled, this,
          [this](bool checked) { reboot_mirror_.store(checked); });
  reboot_mirror_.store(m_reboot->isChecked());

  // The title bar's menu belongs to the window manager here; the dialog's own
  // menu (right click, menu key) carries the About item instead.
  system_menu_ = new QMenu(this);
  system_menu_->setObjectName(QStringLiteral("system_menu"));
  const QString about_text = LoadString(IDS_ABOUTBOX);
  if (!about_text.isEmpty()) {
    system_menu_->addSeparator();
    QAction* about = system_menu_->addAction(about_text);
    about->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX, 0); });
  }
  auto* menu_key = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
  connect(menu_key, &QShortcut::activated, this, [this] {
    if (!system_menu_->isEmpty()) system_menu_->exec(mapToGlobal(QPoint(0, 0)));
  });
  hook_edit_menus();

  SetIcon(m_hIcon);

  m_deviceList->SetExtendedStyle(m_deviceList->GetExtendedStyle() | LVS_EX_FULLROWSELECT |
                                 LVS_EX_GRIDLINES);
  m_deviceList->InsertColumn(0, QStringLiteral("ID"), 160);
  m_deviceList->InsertColumn(1, QStringLiteral("IP"), 185);
  m_deviceList->InsertColumn(2, QStringLiteral("MAC"), 185);
  // Says, under the list, when answers found no room in it.
  list_notice_ = new QLabel(this);
  list_notice_->setObjectName(QStringLiteral("list_notice"));
  list_notice_->setTextFormat(Qt::PlainText);
  // In the colours of a tool tip: a note about the list, not a failure.
  list_notice_->setForegroundRole(QPalette::ToolTipText);
  list_notice_->setBackgroundRole(QPalette::ToolTipBase);
  list_notice_->setAutoFillBackground(true);
  list_notice_->setFrameShape(QFrame::StyledPanel);
  list_notice_->setContentsMargins(4, 1, 4, 1);
  list_notice_->hide();
  // Answers the kernel dropped in a burst count with those the list had no room for.
  devices_ = std::make_unique<DeviceListFeed>(
      m_deviceList, [this](const QString& text) { show_list_notice(text); }, DeviceListFeed::LIST_LIMIT,
      [this] { return search_.answers_lost(); });

  m_deviceIp->setText(QString::fromLatin1(DEFAULT_DEVICE_IP));

  m_progress->setRange(0, 100);
  m_progress->setValue(0);

  search_.start(this);
  upgrade_.set_dialog(this);
  // A device that goes silent mid-upgrade is given up after the same time as in ketra.
  upgrade_.set_stall_timeout(DEFAULT_STALL_TIMEOUT_MS);
  search_.send_search();
  // Over the dialog once it is up.
  if (const std::string why = search_cannot_listen(search_); !why.empty()) {
    post([why] { platform::message_box(why.c_str()); });
  }
  return true;
}

void CMainDlg::OnCommand(int id) {
  switch (id) {
    case IDOK:
      OnBnClickedUpgrade();
      break;
    case IDC_SELECT:
      OnBnClickedSelect();
      break;
    case IDC_SEARCH:
      OnBnClickedSearch();
      break;
    default:
      Dialog::OnCommand(id);
  }
}

void CMainDlg::done(int result) {
  detach_services();
  Dialog::done(result);
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
  if (system_menu_ && !system_menu_->isEmpty()) system_menu_->exec(event->globalPos());
}

// A text field's right click opens its own edit menu, which would hide the
// window menu's About: it gets the window menu's items after its own.
void CMainDlg::hook_edit_menus() {
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
      const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
      menu->addActions(system_menu_->actions());
      menu->exec(edit->mapToGlobal(at));
    });
  }
}

void CMainDlg::OnSysCommand(unsigned id, long /*param*/) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout(this);
    dlgAbout.DoModal();
  }
}

void CMainDlg::AddDevice(const char* id, const char* ip, const char* mac) {
  if (devices_) devices_->add(id, ip, mac);
}

void CMainDlg::show_list_notice(const QString& text) {
  list_notice_->setText(text);
  list_notice_->setVisible(!text.isEmpty());
  RepositionControls();
}

void CMainDlg::OnSize(int /*cx*/, int /*cy*/) {
  // The notice takes the list's last line, so it never hides a row.
  if (!list_notice_ || list_notice_->isHidden()) return;
  const QRect list = m_deviceList->geometry();
  const int height = list_notice_->sizeHint().height();
  m_deviceList->setGeometry(list.adjusted(0, 0, 0, -height));
  list_notice_->setGeometry(list.left(), list.bottom() + 1 - height, list.width(), height);
}

// A burst of records leaves one value behind: the stage the device reported
// last, and the last position it gave.
void CMainDlg::show_status(const UpgradeStatus& status) {
  if (status.phase == UpgradePhase::success || status.phase == UpgradePhase::failure) {
    // Connections are read one after the other, in the order they were opened.
    note_device_done(connections_ended_.load() + 1);
  }
  status_.change([&status](StatusShown& shown) {
    shown.phase = status.phase;
    // A result leaves the bar where the device's last position put it.
    if (status.phase == UpgradePhase::sending || status.phase == UpgradePhase::burning) {
      shown.position = status.position;
    }
  });
}

// Once per connection. Only a device that went silent has anything to show:
// a plain end follows the result the label shows already.
void CMainDlg::connection_ended(ConnectionEnd how) {
  const std::uint64_t ended = connections_ended_.fetch_add(1) + 1;
  note_device_done(ended);
  if (how != ConnectionEnd::stalled) {
    post([this] { check_upgrade_over(); });
    return;
  }
  const std::int64_t bound_ms = upgrade_.stall_timeout();
  status_.change([](StatusShown& shown) { shown.phase = UpgradePhase::failure; });
  post([this, bound_ms, ended] { device_stalled(bound_ms, ended); });
}

void CMainDlg::note_device_done(std::uint64_t connection) {
  std::uint64_t known = device_done_.load();
  while (connection > known && !device_done_.compare_exchange_weak(known, connection)) {
  }
}

void CMainDlg::device_stalled(std::int64_t bound_ms, std::uint64_t connection) {
  if (detached_) return;
  stalled_connection_ = connection;
  check_upgrade_over();
  platform::message_box(stall_box_text(bound_ms).toUtf8().constData());
}

void CMainDlg::show_status_here(const StatusShown& status) {
  const QString label = QString::fromLatin1(status_label_text(status.phase));
  if (m_progressLabel->text() != label) m_progressLabel->setText(label);
  if (status.position) {
    m_progress->setValue(qBound(m_progress->minimum(), int(*status.position), m_progress->maximum()));
  }
  emit status_shown(m_progressLabel->text(), m_progress->value());
  check_upgrade_over();
}

bool CMainDlg::reboot_ticked() { return reboot_mirror_.load(); }

void CMainDlg::OnBnClickedSelect() {
  const std::optional<QString> path =
      choose_file_ ? choose_file_()
                   : platform::ui::open_file_dialog(this, QStringLiteral("File(*.img)"));
  if (path) m_imagePath->setText(*path);
}

void CMainDlg::OnBnClickedUpgrade() {
  if (running_ || detached_) return;  // one upgrade at a time
  running_ = true;
  my_connection_ = 0;
  upgrade_button_->set_busy(true);
  // Each upgrade starts from nothing: a failure before the device says a word
  // must not leave the last upgrade's "Success:" standing.
  m_progressLabel->setText(QStringLiteral("Progress:"));
  m_progress->setValue(0);

  // The whole path, in the bytes the file system knows it by.
  const QByteArray path = QFile::encodeName(m_imagePath->text());
  worker_ = std::jthread([this, path](std::stop_token stop) {
    ImageLoad load = read_image(path.constData(), stop);
    if (stop.stop_requested()) return;  // the dialog closes: nobody waits for the answer
    post([this, load = std::move(load)]() mutable { image_checked(std::move(load)); });
  });
}

void CMainDlg::image_checked(ImageLoad load) {
  if (worker_.joinable()) worker_.join();
  if (detached_) return;
  Image image;
  const int checked = take_image(std::move(load), image);  // "crc32 error!" comes from here
  if (detached_) return;
  if (checked != 0) {
    end_upgrade();
    platform::message_box("Image file check error!");
    return;
  }
  emit image_accepted();
  // Read only now that the image is good, as the user may have changed it meanwhile.
  const QByteArray ip = m_deviceIp->text().toLatin1();
  // The image goes with the worker, which alone sends it, and is freed there
  // once it is out: an image may be gigabytes.
  worker_ = std::jthread([this, ip, image = std::move(image)](std::stop_token stop) {
    UpgradeOutcome outcome = UpgradeOutcome::sent;
    std::uint64_t connection = 0;
    if (upgrade_.connect(ip.constData(), UPGRADE_PORT, stop) != 0) {
      outcome = UpgradeOutcome::connect_failed;
    } else {
      connection = connections_opened_.fetch_add(1) + 1;
      if (upgrade_.send_image(image, stop) != 0) outcome = UpgradeOutcome::send_failed;
    }
    post([this, outcome, connection] { finish_upgrade(outcome, connection); });
  });
}

void CMainDlg::finish_upgrade(UpgradeOutcome outcome, std::uint64_t connection) {
  if (worker_.joinable()) worker_.join();  // it has handed over its last change
  if (detached_) return;                   // closed meanwhile: nobody to tell
  if (outcome == UpgradeOutcome::sent) {
    // The device's part follows: the upgrade is over with its result.
    my_connection_ = connection;
    check_upgrade_over();
    return;
  }
  end_upgrade();
  if (outcome == UpgradeOutcome::connect_failed) platform::message_box("Connect failure!");
  // A device dropped for silence fails the send; its own box has said why.
  if (outcome == UpgradeOutcome::send_failed && connection != stalled_connection_) {
    platform::message_box("Send failure!");
  }
}

// Sent, and the device has given its result or its connection has ended.
void CMainDlg::check_upgrade_over() {
  if (running_ && my_connection_ != 0 && device_done_.load() >= my_connection_) end_upgrade();
}

void CMainDlg::end_upgrade() {
  running_ = false;
  upgrade_button_->set_busy(false);
  emit upgrade_finished();
}

void CMainDlg::OnBnClickedSearch() {
  devices_->clear();  // answers still waiting belong to the list that goes now
  m_deviceList->DeleteAllItems();
  search_.send_search();
  if (const std::string why = search_cannot_listen(search_); !why.empty()) platform::message_box(why.c_str());
}

void CMainDlg::OnNMClickDeviceList(int item) { take_address_of_row(item); }

void CMainDlg::OnLvnItemchangedDeviceList() { take_address_of_row(m_deviceList->currentIndex().row()); }

// The address field follows the highlighted row the user is on. A row whose IP
// text is no address empties the field: it must never keep another device's.
void CMainDlg::take_address_of_row(int row) {
  if (row < 0 || !m_deviceList->selectionModel()->rowIntersectsSelection(row, QModelIndex())) return;
  m_deviceIp->setText(m_deviceList->GetItemText(row, 1));
}

void CMainDlg::detach_services() {
  if (detached_) return;
  detached_ = true;
  upgrade_.set_dialog(nullptr);
  search_.set_sink(nullptr);
  // Closing the dialog ends the upgrade: the stop calls off a connect, even one
  // not yet begun, and dropping the connection makes a pending send fail. A
  // device still burning is left to itself: the connection goes with the dialog.
  worker_.request_stop();
  upgrade_.disconnect();
  if (worker_.joinable()) worker_.join();
  if (upgrade_button_) upgrade_button_->set_busy(false);
  running_ = false;
}
