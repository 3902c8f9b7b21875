#include "ui/main_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <cerrno>
#include <chrono>

#include "discovery/listen_failure.h"
#include "platform/message_box.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/handover.h"
#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/message_box_queue.h"
#include "ui/about_dlg.h"
#include "ui/details_pane.h"
#include "ui/image_choice.h"
#include "ui/resource.h"
#include "ui/resources.h"
#include "ui/search_texts.h"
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

// The Details pane: as tall as some eight lines, below the buttons.
constexpr int DETAILS_HEIGHT = 64;  // dialog units
constexpr int MARGIN = 7;           // dialog units, as around the list

// What a screen reader says for each control, and what it adds when asked
// for more. The status label has no fixed name: its text is what it says,
// and a change of it is announced as a change of name.
struct ControlDescription {
  int id;
  const char* name;  // null: its own text
  const char* description;
};

constexpr ControlDescription CONTROL_DESCRIPTIONS[] = {
    {IDOK, "Upgrade", "Checks the image file and sends it to the device at the address"},
    {IDC_SEARCH, "Search", "Empties the list and asks the devices on the network to answer again"},
    {IDC_DETAILS, "Details", "Shows or hides what has happened, line by line"},
    {IDCANCEL, "Cancel", "Closes the tool"},
    {IDC_IMAGE_PATH, "Image file",
     "The image that Upgrade sends; chosen with Select or by dropping the file on the window"},
    {IDC_SELECT, "Select", "Chooses the image file"},
    {IDC_DEVICE_IP, "Device address", "The address of the device to upgrade; it follows the highlighted row"},
    {IDC_REBOOT, "Reboot", "Tells the device to restart after a successful upgrade"},
    {IDC_PROGRESS_LABEL, nullptr, "The state of the upgrade"},
    {IDC_PROGRESS, "Upgrade progress", "How far the device has got, in percent"},
    {IDC_DEVICE_LIST, "Devices", "The devices that answered the search, newest first"},
};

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
  details_ = new DetailsPane(this);
  details_->setObjectName(QStringLiteral("details"));
  details_->hide();
  // In the Tab order where it sits: after the buttons, before the fields at the top.
  setTabOrder(GetDlgItem(IDCANCEL), details_);
  details_button_ = qobject_cast<QPushButton*>(GetDlgItem(IDC_DETAILS));
  details_button_->setCheckable(true);
  details_->add(QStringLiteral("%1 %2 started.").arg(QString::fromLatin1(KETRA_PRODUCT_NAME),
                                                     QString::fromLatin1(KETRA_VERSION)));
  // Every box the program shows, from here or from a worker, with its repeats counted.
  if (platform::ui::MessageBoxQueue* boxes = platform::ui::MessageBoxQueue::bound()) {
    connect(boxes, &platform::ui::MessageBoxQueue::shown, this,
            [this](const QString& text) { details_->add(QStringLiteral("Box: ") + text); });
  }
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

  // A file dropped anywhere on the window is for the window, not for the field under it.
  for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);
  setAcceptDrops(true);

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
  answers_settled_ = new QTimer(this);
  answers_settled_->setSingleShot(true);
  answers_settled_->setInterval(std::chrono::seconds(1));
  connect(answers_settled_, &QTimer::timeout, this, [this] { note_answers(); });
  connect(m_deviceList->model(), &QAbstractItemModel::rowsInserted, answers_settled_,
          qOverload<>(&QTimer::start));

  m_deviceIp->setText(QString::fromLatin1(DEFAULT_DEVICE_IP));

  m_progress->setRange(0, 100);
  m_progress->setValue(0);

  describe_controls();
  settings_file_ = dialog_settings_file();
  apply_settings(read_dialog_settings(settings_file_));

  upgrade_.set_dialog(this);
  // A device that goes silent mid-upgrade is given up after the same time as in ketra.
  upgrade_.set_stall_timeout(DEFAULT_STALL_TIMEOUT_MS);
  search_now(BoxWhen::window_is_up);
  return true;
}

void CMainDlg::describe_controls() {
  setAccessibleDescription(QStringLiteral("Finds devices on the local network and upgrades their firmware"));
  for (const ControlDescription& control : CONTROL_DESCRIPTIONS) {
    QWidget* widget = GetDlgItem(control.id);
    if (control.name) widget->setAccessibleName(QString::fromUtf8(control.name));
    widget->setAccessibleDescription(QString::fromUtf8(control.description));
  }
  m_deviceIp->set_accessible_name(QStringLiteral("Device address"));
  list_notice_->setAccessibleDescription(QStringLiteral("Answers that found no room in the list"));
  details_->setAccessibleName(QStringLiteral("Details"));
  details_->setAccessibleDescription(
      QStringLiteral("What has happened, oldest first; the text can be selected and copied"));
}

void CMainDlg::apply_settings(const DialogSettings& settings) {
  m_reboot->setChecked(settings.reboot);
  const int columns = std::min(static_cast<int>(settings.column_widths.size()), m_deviceList->GetColumnCount());
  for (int column = 0; column < columns; ++column) {
    if (settings.column_widths[static_cast<std::size_t>(column)] > 0) {
      m_deviceList->setColumnWidth(column, settings.column_widths[static_cast<std::size_t>(column)]);
    }
  }
  image_folder_ = settings.image_folder;
  devices_at_a_time_ = settings.devices_at_a_time;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  const WindowPlace place = window_place(settings, minimumSize(), screens);
  resize(place.size);
  if (place.position) move(*place.position);
}

void CMainDlg::save_settings() {
  DialogSettings settings;
  settings.position = pos();
  settings.size = size() - QSize(0, bottom_strip());
  settings.image_folder = image_folder_;
  settings.reboot = m_reboot->isChecked();
  // The last column takes what the others leave: its width is not the user's.
  for (int column = 0; column + 1 < m_deviceList->GetColumnCount(); ++column) {
    settings.column_widths.push_back(m_deviceList->columnWidth(column));
  }
  settings.devices_at_a_time = devices_at_a_time_;
  write_dialog_settings(settings_file_, settings);
}

void CMainDlg::set_devices_at_a_time(int count) {
  devices_at_a_time_ = std::clamp(count, 1, MAX_DEVICES_AT_A_TIME);
}

void CMainDlg::OnCommand(int id) {
  switch (id) {
    case IDOK: {
      const bool was_running = running_;
      OnBnClickedUpgrade();
      if (!was_running && running_) {
        details_->add(QStringLiteral("Upgrade started: image %1, device %2.")
                          .arg(m_imagePath->text().isEmpty() ? QStringLiteral("(none)") : m_imagePath->text(),
                               m_deviceIp->text().isEmpty() ? QStringLiteral("(no address)") : m_deviceIp->text()));
      }
      break;
    }
    case IDC_DETAILS:
      show_details(details_button_->isChecked());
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
  if (!detached_ && details_) save_settings();  // only once initialised
  detach_services();
  Dialog::done(result);
}

void CMainDlg::show_details(bool shown) {
  details_button_->setChecked(shown);
  if (shown == !details_->isHidden()) return;
  details_->setVisible(shown);
  const QRect strip = platform::ui::dialog_units_to_pixels(QRect(0, 0, 0, DETAILS_HEIGHT + MARGIN), base_units());
  SetBottomStrip(shown ? strip.height() : 0);
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Whatever it is: a drop that cannot be used is answered with the reason.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CMainDlg::dragMoveEvent(QDragMoveEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CMainDlg::dropEvent(QDropEvent* event) {
  if (detached_) return;
  const ImageChoice choice = image_choice_from_drop(*event->mimeData());
  event->setDropAction(Qt::CopyAction);
  event->setAccepted(choice.taken());
  take_image_choice(choice);
}

void CMainDlg::take_image_choice(const ImageChoice& choice) {
  if (!choice.taken()) {
    details_->add(QStringLiteral("Image refused: ") + choice.refusal);
    // Once the drop (or the file dialog) is over: the program a file came
    // from waits for the drop's end, and must not wait for the box.
    post([why = choice.refusal.toUtf8()] { platform::message_box(why.constData()); });
    return;
  }
  m_imagePath->setText(choice.path);
  image_folder_ = QFileInfo(choice.path).absolutePath();
  details_->add(QStringLiteral("Image chosen: ") + choice.path);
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
  details_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(details_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const std::unique_ptr<QMenu> menu(details_->createStandardContextMenu(at));
    menu->addActions(system_menu_->actions());
    menu->exec(details_->viewport()->mapToGlobal(at));
  });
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

void CMainDlg::OnSize(int cx, int cy) {
  if (details_ && !details_->isHidden()) {
    const QRect margin = platform::ui::dialog_units_to_pixels(QRect(0, 0, MARGIN, MARGIN), base_units());
    details_->setGeometry(margin.width(), cy - bottom_strip(), cx - 2 * margin.width(),
                          bottom_strip() - margin.height());
  }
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
  if (status.position) {
    m_progress->setValue(qBound(m_progress->minimum(), int(*status.position), m_progress->maximum()));
  }
  if (m_progressLabel->text() != label) {
    m_progressLabel->setText(label);
    details_->add(QStringLiteral("Device: %1 %2%").arg(label).arg(m_progress->value()));
  }
  emit status_shown(m_progressLabel->text(), m_progress->value());
  check_upgrade_over();
}

bool CMainDlg::reboot_ticked() { return reboot_mirror_.load(); }

void CMainDlg::OnBnClickedSelect() {
  const std::optional<QString> path =
      choose_file_ ? choose_file_()
                   : platform::ui::open_file_dialog(this, QStringLiteral("File(*.img)"), image_folder_);
  if (path) take_image_choice(check_image_choice(*path));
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
  const QString result = m_progressLabel->text();
  const bool answered = result == QLatin1String(status_label_text(UpgradePhase::success)) ||
                        result == QLatin1String(status_label_text(UpgradePhase::failure));
  details_->add(answered ? QStringLiteral("Upgrade over: ") + result
                         : QStringLiteral("Upgrade over before the device answered."));
  emit upgrade_finished();
}

void CMainDlg::OnBnClickedSearch() {
  devices_->clear();  // answers still waiting belong to the list that goes now
  m_deviceList->DeleteAllItems();
  answers_settled_->stop();
  search_now(BoxWhen::now);
}

void CMainDlg::search_now(BoxWhen when) {
  QString why;
  if (!search_open_) {
    // Without a socket the search can find nobody, but an upgrade by address
    // still works: the window goes on all the same and says so.
    search_open_ = search_.start(this) == 0;
    const int open_error = errno;  // start fails only as socket() does, and leaves its errno
    if (!search_open_) why = search_socket_failure_text(open_error);
  }
  if (search_open_) {
    search_.send_search();
    why = QString::fromStdString(search_cannot_listen(search_));
  }
  details_->add(why.isEmpty() ? search_sent_text(DISCOVERY_PORT) : why);
  if (why.isEmpty()) return;
  if (when == BoxWhen::now) {
    platform::message_box(why.toUtf8().constData());
  } else {
    post([why = why.toUtf8()] { platform::message_box(why.constData()); });
  }
}

void CMainDlg::note_answers() {
  const int listed = m_deviceList->GetItemCount();
  QString text = listed == 1 ? QStringLiteral("1 device listed.") : QStringLiteral("%1 devices listed.").arg(listed);
  if (!list_notice_->isHidden()) text += QLatin1Char(' ') + list_notice_->text();
  details_->add(text);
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
