#include "ui/main_dlg.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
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
#include <algorithm>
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
#include "fleet/history/history_reader.h"
#include "fleet/history/journal_location.h"
#include "fleet/history_entries.h"
#include "platform/ui/question_box.h"
#include "ui/about_dlg.h"
#include "ui/close_question.h"
#include "ui/device_status_text.h"
#include "ui/details_pane.h"
#include "ui/image_choice.h"
#include "ui/resource.h"
#include "ui/resources.h"
#include "ui/search_texts.h"
#include "ui/upgrade_confirm.h"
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
    {IDOK, "Upgrade",
     "Checks the image file and sends it to the device at the address, or to every highlighted device"},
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
    {IDC_DEVICE_LIST, "Devices",
     "The devices that answered the search, newest first, with the state of their upgrade and the last one "
     "recorded"},
    {IDC_IMAGE_CHECK, nullptr, "What the check of the chosen image found"},
};

// The boxes of an image that may not go out, "crc32 error!" first for a
// damaged one. False when it may.
bool refuse_image(ImageCheckResult& checked) {
  if (auto* problem = std::get_if<ImageProblem>(&checked.read)) {
    Image none;
    take_image(std::move(*problem), none);
    platform::message_box("Image file check error!");
    return true;
  }
  if (checked.signature) {
    if (const auto* refused = std::get_if<SignatureRefused>(&*checked.signature)) {
      platform::message_box((signature_refusal_text(*refused) + QStringLiteral(" Nothing was sent."))
                                .toUtf8()
                                .constData());
      return true;
    }
  }
  return false;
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
  DDX_Control(IDC_IMAGE_CHECK, m_imageCheck);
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
  // As the menu key: in the list, the list's menu at its current row.
  connect(menu_key, &QShortcut::activated, this, [this] {
    if (m_deviceList->hasFocus()) {
      const QRect current = m_deviceList->visualRect(m_deviceList->currentIndex());
      OnDeviceListContextMenu(current.isValid() ? current.center() : QPoint(0, 0));
      return;
    }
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
  m_deviceList->InsertColumn(COLUMN_STATUS, QStringLiteral("Status"), 160);
  m_deviceList->InsertColumn(COLUMN_LAST_UPGRADE, QStringLiteral("Last upgrade"), 240);
  m_deviceList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_deviceList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { OnDeviceListContextMenu(at); });
  m_deviceList->installEventFilter(this);
  // Each new row shows its device's last recorded upgrade.
  connect(m_deviceList->model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    for (int row = first; row <= last; ++row) show_last_upgrade(row);
  });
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

  load_last_upgrades();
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
  rollout_ = settings.rollout;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  // The first time, wide enough to show every column, Status and Last upgrade
  // too, where the screen has the room.
  const int hidden = std::max(0, m_deviceList->GetWidthForAllColumns() - m_deviceList->width());
  const WindowPlace place = window_place(settings, minimumSize(), minimumSize() + QSize(hidden, 0), screens);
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
  settings.rollout = rollout_;
  write_dialog_settings(settings_file_, settings);
}

void CMainDlg::set_devices_at_a_time(int count) {
  devices_at_a_time_ = std::clamp(count, 1, MAX_DEVICES_AT_A_TIME);
}

void CMainDlg::OnCommand(int id) {
  switch (id) {
    case IDOK: {
      if (multi_running() || multi_checking_) {
        // Upgrade is Stop while many devices are being upgraded.
        details_->add(QStringLiteral("Stop: no further device is started; those in progress finish."));
        worker_.request_stop();
        if (multi_) multi_->stop_starting();
        upgrade_button_->button()->setEnabled(false);
        upgrade_button_->button()->setText(QStringLiteral("Stopping"));
        break;
      }
      if (!running_ && selected_rows().size() > 1) {
        start_multi_upgrade();
        break;
      }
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
  if (upgrade_running() && !detached_) {
    switch (static_cast<CloseAnswer>(platform::ui::choose(this, close_choice(in_flight())))) {
      case CloseAnswer::keep_upgrading: return;
      case CloseAnswer::close_when_these_finish:
        // No device is started any more; the window goes once the last one
        // in progress has its outcome.
        close_when_over_ = result;
        if (multi_running()) multi_->stop_starting();
        details_->add(QStringLiteral("The window closes once the devices in progress finish."));
        return;
      case CloseAnswer::close_and_cut:
        details_->add(QStringLiteral("Closed during the upgrade: the connections in progress were cut."));
        if (multi_running()) multi_->cut();
        break;
    }
  }
  if (!detached_ && details_) save_settings();  // only once initialised
  detach_services();
  Dialog::done(result);
}

InFlight CMainDlg::in_flight() const {
  if (multi_running()) return multi_->in_flight();
  InFlight f;
  f.in_progress = 1;
  // Sent whole, or the device said it has it all: it may be writing it.
  if (single_ && (single_->facts.sent_all || single_->facts.reported_all_sent ||
                  single_->facts.phase == fleet::Phase::burning)) {
    f.have_image.push_back(single_->target);
  }
  return f;
}

void CMainDlg::close_if_asked() {
  if (!close_when_over_) return;
  const int result = *close_when_over_;
  close_when_over_.reset();
  // After the handlers that follow the end have run.
  post([this, result] {
    if (!detached_ && !upgrade_running()) done(result);
  });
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

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
  // The view copies one cell on its own: the rows, whole, are what a report needs.
  if (watched == m_deviceList && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    copy_rows();
    return true;
  }
  return Dialog::eventFilter(watched, event);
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
  look_at_image(choice.path);
}

void CMainDlg::show_image_check(const QString& line) {
  // Whole in its tip and for a screen reader; cut to the room there is.
  image_check_line_ = line;
  m_imageCheck->setToolTip(line);
  m_imageCheck->setAccessibleName(line);
  m_imageCheck->setText(m_imageCheck->fontMetrics().elidedText(line, Qt::ElideRight, m_imageCheck->width()));
}

void CMainDlg::look_at_image(const QString& path) {
  show_image_check(QStringLiteral("Checking the image..."));
  const std::string file = QFile::encodeName(path).toStdString();
  // A look still under way is for an image no longer chosen.
  look_worker_ = std::jthread([this, file](std::stop_token stop) {
    ImageCheckResult checked = check_image(file, KeepImage::no, load_trusted_keys(), {}, stop);
    if (stop.stop_requested()) return;
    const QString line = image_check_line(checked);
    post([this, line] {
      if (detached_) return;
      show_image_check(line);
      details_->add(QStringLiteral("Image checked: ") + line);
      emit image_looked_at(line);
    });
  });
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
  if (m_imageCheck && !image_check_line_.isEmpty()) {
    m_imageCheck->setText(
        m_imageCheck->fontMetrics().elidedText(image_check_line_, Qt::ElideRight, m_imageCheck->width()));
  }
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
  status_.change([&status](StatusShown& shown) {
    shown.phase = status.phase;
    // A result leaves the bar where the device's last position put it.
    if (status.phase == UpgradePhase::sending || status.phase == UpgradePhase::burning) {
      shown.position = status.position;
    }
  });
  // Only once the result waits to be shown: the upgrade is over when it is.
  if (status.phase == UpgradePhase::success || status.phase == UpgradePhase::failure) {
    // Connections are read one after the other, in the order they were opened.
    note_device_done(connections_ended_.load() + 1);
  }
}

// Once per connection. Only a device that went silent has anything to show:
// a plain end follows the result the label shows already.
void CMainDlg::connection_ended(ConnectionEnd how) {
  unacknowledged_at_end_.store(upgrade_.unacknowledged_at_end());
  acknowledged_at_end_.store(upgrade_.acknowledged_at_end());
  ended_how_.store(static_cast<int>(how));
  // As with a result: what the label is to show waits first.
  if (how == ConnectionEnd::stalled) status_.change([](StatusShown& shown) { shown.phase = UpgradePhase::failure; });
  const std::uint64_t ended = connections_ended_.fetch_add(1) + 1;
  note_device_done(ended);
  if (how != ConnectionEnd::stalled) {
    post([this] { check_upgrade_over(); });
    return;
  }
  const std::int64_t bound_ms = upgrade_.stall_timeout();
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
  if (single_) {
    switch (status.phase) {
      case UpgradePhase::sending:
        single_->facts.phase = fleet::Phase::sending;
        if (status.position && *status.position >= 100) single_->facts.reported_all_sent = true;
        break;
      case UpgradePhase::burning: single_->facts.phase = fleet::Phase::burning; break;
      case UpgradePhase::success: single_->facts.result = true; break;
      case UpgradePhase::failure:
        // A device dropped for silence shows "Failure:" without saying so itself.
        if (ended_how_.load() != static_cast<int>(ConnectionEnd::stalled)) single_->facts.result = false;
        break;
    }
  }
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

bool CMainDlg::reboot_ticked() {
  const bool ticked = reboot_mirror_.load();
  if (ticked) reboot_sent_.store(true);
  return ticked;
}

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
  // must not leave the last upgrade's "Success:" standing, nor a many-device
  // run's count on the bar or its outcome in the device's row.
  m_progressLabel->setText(QStringLiteral("Progress:"));
  restore_run_progress();
  m_progress->setValue(0);
  for (int row = 0; row < m_deviceList->GetItemCount(); ++row) {
    if (m_deviceList->GetItemText(row, 1) == m_deviceIp->text()) m_deviceList->SetItemText(row, COLUMN_STATUS, {});
  }

  // The whole path, in the bytes the file system knows it by.
  const std::string path = QFile::encodeName(m_imagePath->text()).toStdString();
  worker_ = std::jthread([this, path](std::stop_token stop) {
    // Its SHA-256, from the same pass, is how the history knows it.
    ImageCheckResult checked = check_image(path, KeepImage::yes, load_trusted_keys(), {.sha256 = true}, stop);
    if (stop.stop_requested()) return;  // the dialog closes: nobody waits for the answer
    post([this, checked = std::move(checked)]() mutable { image_checked(std::move(checked)); });
  });
}

void CMainDlg::image_checked(ImageCheckResult checked) {
  if (worker_.joinable()) worker_.join();
  if (detached_) return;
  for (const KeyFileProblem& problem : checked.key_problems) {
    details_->add(key_problem_text(problem));
  }
  show_image_check(image_check_line(checked));
  if (checked.refused()) {
    end_upgrade();
    refuse_image(checked);
    return;
  }
  Image image = std::move(std::get<Image>(checked.read));
  emit image_accepted();
  // Read only now that the image is good, as the user may have changed it meanwhile.
  const QByteArray ip = m_deviceIp->text().toLatin1();
  // What the history will know of this upgrade.
  SingleUpgrade single;
  single.target.ip = ip.toStdString();
  for (const int row : m_deviceList->GetSelectedRows()) {
    if (m_deviceList->GetItemText(row, 1) != m_deviceIp->text()) continue;
    if (!m_deviceList->GetItemText(row, 0).isEmpty()) single.target.id = m_deviceList->GetItemText(row, 0).toStdString();
    if (!m_deviceList->GetItemText(row, 2).isEmpty()) single.target.mac = m_deviceList->GetItemText(row, 2).toStdString();
  }
  single.recorded.program = "ketra-upgrade-tool";
  single.recorded.image = fleet::history_image_of(QFile::encodeName(m_imagePath->text()).toStdString(), image,
                                                  checked.signer());
  single.recorded.reboot_asked = m_reboot->isChecked();
  single.facts.image_bytes = IMAGE_TRAILER_SIZE + std::uint64_t{image.trailer().image_len()};
  single.start = fleet::utc_now();
  single.started = std::chrono::steady_clock::now();
  single_ = std::move(single);
  reboot_sent_.store(false);
  ended_how_.store(-1);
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
  if (single_) {
    if (outcome == UpgradeOutcome::connect_failed) {
      single_->facts.connect = upgrade_.last_connect_result();
      if (single_->facts.connect == platform::ConnectResult::ok) single_->facts.connect = platform::ConnectResult::failed;
      single_->facts.connect_errno = upgrade_.last_connect_errno();
    } else {
      single_->facts.phase = fleet::Phase::sending;
      single_->facts.sent_all = outcome == UpgradeOutcome::sent;
    }
  }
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
// A result still waiting to be shown ends the upgrade when it is shown, so
// the label, Details and the history all have it.
void CMainDlg::check_upgrade_over() {
  if (running_ && my_connection_ != 0 && device_done_.load() >= my_connection_ && !status_.pending()) end_upgrade();
}

void CMainDlg::end_upgrade() {
  running_ = false;
  upgrade_button_->set_busy(false);
  record_single_upgrade();
  const QString result = m_progressLabel->text();
  const bool answered = result == QLatin1String(status_label_text(UpgradePhase::success)) ||
                        result == QLatin1String(status_label_text(UpgradePhase::failure));
  details_->add(answered ? QStringLiteral("Upgrade over: ") + result
                         : QStringLiteral("Upgrade over before the device answered."));
  emit upgrade_finished();
  close_if_asked();
}

void CMainDlg::OnBnClickedSearch() {
  if (multi_running()) {
    // The rows of the devices being upgraded stay, with their status.
    std::unordered_set<std::uint64_t> kept;
    for (const ChosenDevice& d : multi_->devices()) kept.insert(d.row);
    devices_->clear_except(kept);  // answers still waiting belong to the list that goes now
    m_deviceList->KeepItems(kept);
  } else {
    devices_->clear();  // answers still waiting belong to the list that goes now
    m_deviceList->DeleteAllItems();
  }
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
  details_->add(why.isEmpty() ? search_sent_text(search_.destinations()) : why);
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

void CMainDlg::OnLvnItemchangedDeviceList() {
  const std::vector<int> rows = m_deviceList->GetSelectedRows();
  if (rows.size() > 1) {
    // Upgrade goes to all of them: no one address stands for them.
    m_deviceIp->show_note(QStringLiteral("%1 devices selected").arg(rows.size()));
    return;
  }
  if (rows.empty()) {
    if (!m_deviceIp->note().isEmpty()) m_deviceIp->setText(QString());
    return;
  }
  take_address_of_row(rows.front());
}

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
  look_worker_.request_stop();
  upgrade_.disconnect();
  if (worker_.joinable()) worker_.join();
  if (look_worker_.joinable()) look_worker_.join();
  if (history_worker_.joinable()) history_worker_.join();
  // A device cut off by the close is recorded as such.
  if (single_ && running_) single_->facts.interrupted = true;
  record_single_upgrade();
  multi_.reset();  // cuts what still runs and joins
  if (upgrade_button_) upgrade_button_->set_busy(false);
  running_ = false;
}

std::vector<ListedRow> CMainDlg::selected_rows() const {
  std::vector<ListedRow> rows;
  for (const int row : m_deviceList->GetSelectedRows()) {
    rows.push_back({m_deviceList->GetItemSerial(row), m_deviceList->GetItemText(row, 0),
                    m_deviceList->GetItemText(row, 1), m_deviceList->GetItemText(row, 2)});
  }
  return rows;
}

void CMainDlg::start_multi_upgrade() {
  if (detached_) return;
  const UpgradeChoice choice = choose_devices(selected_rows());
  if (choice.devices.empty()) {
    platform::message_box("None of the selected rows has an address a device can have; nothing was sent.");
    return;
  }
  const QFileInfo image(m_imagePath->text());
  if (m_imagePath->text().isEmpty() || !image.isFile()) {
    platform::message_box("Image file check error!");
    return;
  }
  const bool reboot = m_reboot->isChecked();
  // Rebooted devices are checked through the search's own port.
  const bool confirm = reboot && search_open_ && search_.bind_error() == 0;
  const std::optional<RolloutChoice> rollout =
      confirm_upgrade(this, choice, {image.fileName(), image.size(), reboot, confirm, {}}, rollout_);
  if (!rollout) return;
  rollout_ = *rollout;

  details_->add(QStringLiteral("Upgrade of %1 devices started: image %2.")
                    .arg(choice.devices.size())
                    .arg(m_imagePath->text()));
  multi_checking_ = true;
  upgrade_button_->button()->setText(QStringLiteral("&Stop"));
  m_progressLabel->setText(QStringLiteral("Checking:"));
  m_progress->setValue(0);
  const std::string path = QFile::encodeName(m_imagePath->text()).toStdString();
  worker_ = std::jthread([this, path, devices = choice.devices, reboot, confirm](std::stop_token stop) mutable {
    // Its SHA-256, from the same pass, is how the history knows it.
    ImageCheckResult checked = check_image(path, KeepImage::yes, load_trusted_keys(), {.sha256 = true}, stop);
    if (stop.stop_requested()) checked.read = ImageProblem{};  // called off: nothing goes out
    post([this, checked = std::move(checked), devices = std::move(devices), reboot, confirm]() mutable {
      multi_image_checked(std::move(checked), std::move(devices), reboot, confirm);
    });
  });
}

void CMainDlg::multi_image_checked(ImageCheckResult checked, std::vector<ChosenDevice> devices, bool reboot,
                                   bool confirm) {
  if (worker_.joinable()) worker_.join();
  multi_checking_ = false;
  if (detached_) return;
  const bool stopped = !upgrade_button_->button()->isEnabled();  // Stop came during the check
  show_image_check(image_check_line(checked));
  if (stopped || refuse_image(checked)) {
    upgrade_button_->button()->setText(QStringLiteral("&Upgrade"));
    upgrade_button_->button()->setEnabled(true);
    m_progressLabel->setText(QStringLiteral("Progress:"));
    details_->add(stopped ? QStringLiteral("Upgrade stopped before any device was started.")
                          : QStringLiteral("Upgrade refused: ") + image_check_line(checked));
    return;
  }
  MultiUpgrade::Plan plan;
  Image image = std::move(std::get<Image>(checked.read));
  plan.recorded.program = "ketra-upgrade-tool";
  plan.recorded.image = fleet::history_image_of(QFile::encodeName(m_imagePath->text()).toStdString(), image,
                                                checked.signer());
  plan.image = std::move(image);
  plan.devices = std::move(devices);
  plan.reboot = reboot;
  plan.confirm = confirm;
  plan.jobs = static_cast<std::size_t>(devices_at_a_time_);
  const RolloutPlan rollout = rollout_plan(rollout_, plan.devices.size());
  plan.wave_ends = rollout.wave_ends;
  plan.max_failures = rollout.max_failures;

  MultiUpgrade::Callbacks callbacks;
  callbacks.changed = [this](const std::vector<MultiUpgrade::RowChange>& rows, const RunCounts& counts) {
    show_multi_changes(rows, counts);
  };
  callbacks.history_not_kept = [this](const fleet::AppendResult& why) {
    history_not_kept(why, fleet::default_journal_path());
  };
  callbacks.over = [this](const RunCounts& counts) { end_multi_upgrade(counts); };
  multi_.reset();  // the last run's
  failed_rows_.clear();
  multi_ = std::make_unique<MultiUpgrade>(search_, fleet::default_journal_path(), std::move(callbacks));
  for (const ChosenDevice& d : plan.devices) {
    const int row = m_deviceList->FindItemBySerial(d.row);
    if (row >= 0) m_deviceList->SetItemText(row, COLUMN_STATUS, QStringLiteral("Waiting"));
  }
  RunCounts counts;
  counts.total = static_cast<int>(plan.devices.size());
  // The bar's own text, once: a run after a run keeps the first one's.
  if (!run_text_shown_) {
    bar_format_ = m_progress->format();
    bar_text_visible_ = m_progress->isTextVisible();
    run_text_shown_ = true;
  }
  show_run_progress(counts);
  // The Status cells are what the run is about: in sight, if the list scrolls.
  if (const int row = m_deviceList->FindItemBySerial(plan.devices.front().row); row >= 0) {
    m_deviceList->scrollTo(m_deviceList->model()->index(row, COLUMN_STATUS), QAbstractItemView::EnsureVisible);
  }
  multi_->start(std::move(plan));
}

void CMainDlg::show_run_progress(const RunCounts& counts) {
  m_progressLabel->setText(QStringLiteral("Devices:"));
  m_progress->setValue(counts.total > 0 ? counts.done * 100 / counts.total : 0);
  m_progress->setFormat(run_progress_text(counts));
  m_progress->setTextVisible(true);
  m_progress->setAccessibleDescription(run_progress_text(counts));
}

void CMainDlg::restore_run_progress() {
  if (!run_text_shown_) return;
  run_text_shown_ = false;
  m_progress->setFormat(bar_format_);
  m_progress->setTextVisible(bar_text_visible_);
  m_progress->setAccessibleDescription(QStringLiteral("How far the device has got, in percent"));
}

void CMainDlg::show_multi_changes(const std::vector<MultiUpgrade::RowChange>& rows, const RunCounts& counts) {
  if (detached_) return;
  m_deviceList->SetRedraw(false);
  for (const MultiUpgrade::RowChange& change : rows) {
    const int row = m_deviceList->FindItemBySerial(change.row);
    const QString text = device_status_text(change.status);
    if (row >= 0) m_deviceList->SetItemText(row, COLUMN_STATUS, text);
    if (change.status.stage != DeviceStatus::Stage::settled || !change.status.outcome) continue;
    const fleet::DeviceOutcome& outcome = *change.status.outcome;
    const QString ip = row >= 0 ? m_deviceList->GetItemText(row, 1) : QString();
    const QString id = row >= 0 ? m_deviceList->GetItemText(row, 0) : QString();
    details_->add(id.isEmpty() ? QStringLiteral("%1: %2").arg(ip, text)
                               : QStringLiteral("%1 (%2): %3").arg(id, ip, text));
    if (outcome.attempts > 0 && row >= 0) {
      const fleet::Target target{ip.toStdString(), std::nullopt, std::nullopt};
      fleet::Target named = target;
      if (!m_deviceList->GetItemText(row, 0).isEmpty()) named.id = m_deviceList->GetItemText(row, 0).toStdString();
      if (!m_deviceList->GetItemText(row, 2).isEmpty()) named.mac = m_deviceList->GetItemText(row, 2).toStdString();
      note_upgrade(named, QFileInfo(m_imagePath->text()).fileName(),
                   fleet::result_from_name(fleet::result_name(outcome.result)));
      show_last_upgrade(row);
    }
  }
  m_deviceList->SetRedraw(true);
  show_run_progress(counts);
}

void CMainDlg::end_multi_upgrade(const RunCounts& counts) {
  if (detached_) return;
  upgrade_button_->button()->setText(QStringLiteral("&Upgrade"));
  upgrade_button_->button()->setEnabled(true);
  show_run_progress(counts);
  // What came of it, in place of the count as it ran ("40 of 40 done" says
  // nothing of the devices never started).
  if (!counts.halt) {
    m_progress->setFormat(run_outcome_text(counts));
    m_progress->setAccessibleDescription(run_outcome_text(counts));
  }
  m_progressLabel->setText(QStringLiteral("Done:"));
  // The rows that did not succeed are left highlighted: Upgrade again retries just them.
  failed_rows_.clear();
  QStringList not_succeeded;  // in the order of the run, as the summary names them
  for (const ChosenDevice& d : multi_->devices()) {
    const int row = m_deviceList->FindItemBySerial(d.row);
    if (row < 0) continue;
    const QString status = m_deviceList->GetItemText(row, COLUMN_STATUS);
    if (!status.startsWith(QStringLiteral("Success")) || status.contains(QStringLiteral("not back"))) {
      failed_rows_.insert(d.row);
      const QString id = m_deviceList->GetItemText(row, 0), ip = m_deviceList->GetItemText(row, 1);
      not_succeeded << (id.isEmpty() ? ip : QStringLiteral("%1 (%2)").arg(id, ip)) + QStringLiteral(": ") + status;
    }
  }
  select_failed();
  const QString summary = run_summary_text(counts) + not_succeeded_text(not_succeeded);
  details_->add(QStringLiteral("Upgrade over: ") + summary);
  emit upgrade_finished();
  // Asked to close once it was over, the window goes without a box to answer.
  if (close_when_over_) {
    close_if_asked();
    return;
  }
  platform::message_box(summary.toUtf8().constData());
}

void CMainDlg::select_failed() {
  QItemSelection selection;
  for (const std::uint64_t serial : failed_rows_) {
    const int row = m_deviceList->FindItemBySerial(serial);
    if (row < 0) continue;
    const QModelIndex index = m_deviceList->model()->index(row, 0);
    selection.select(index, index);
  }
  m_deviceList->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CMainDlg::copy_rows() {
  QStringList lines;
  for (const int row : m_deviceList->GetSelectedRows()) {
    QStringList cells;
    for (int column = 0; column < m_deviceList->GetColumnCount(); ++column) {
      cells << m_deviceList->GetItemText(row, column);
    }
    lines << cells.join(QLatin1Char('\t'));
  }
  if (lines.isEmpty()) return;
  // A header line first: pasted into a sheet or a report, the columns say what they are.
  QStringList header;
  for (int column = 0; column < m_deviceList->GetColumnCount(); ++column) {
    header << m_deviceList->model()->headerData(column, Qt::Horizontal).toString();
  }
  lines.prepend(header.join(QLatin1Char('\t')));
  QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void CMainDlg::OnDeviceListContextMenu(const QPoint& at) {
  QMenu menu(this);
  QAction* failed = menu.addAction(QStringLiteral("Select &failed"));
  failed->setObjectName(QStringLiteral("select_failed"));
  failed->setEnabled(!failed_rows_.empty());
  connect(failed, &QAction::triggered, this, [this] { select_failed(); });
  QAction* copy = menu.addAction(QStringLiteral("&Copy"));
  copy->setObjectName(QStringLiteral("copy_rows"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(!m_deviceList->GetSelectedRows().empty());
  connect(copy, &QAction::triggered, this, [this] { copy_rows(); });
  menu.addActions(system_menu_->actions());
  menu.exec(m_deviceList->viewport()->mapToGlobal(at));
}

void CMainDlg::load_last_upgrades() {
  history_worker_ = std::jthread([this](std::stop_token stop) {
    auto latest = std::make_shared<fleet::LatestUpgrades>();
    fleet::HistoryFile journal(fleet::default_journal_path());
    const fleet::LatestUpgradesLoad load = latest->load(journal);
    if (stop.stop_requested()) return;
    const std::uint64_t skipped = load.read.counts.skipped();
    const int error = load.open_error != 0 ? load.open_error : load.read.error;
    post([this, latest, skipped, error] {
      if (detached_) return;
      last_upgrades_ = std::move(*latest);
      last_upgrades_loaded_ = true;
      if (error != 0) {
        details_->add(QStringLiteral("The upgrade history (%1) cannot be read: %2.")
                          .arg(QString::fromStdString(fleet::default_journal_path()), journal_error_text(error)));
      }
      if (skipped > 0) {
        details_->add(QStringLiteral("%1 lines of the upgrade history could not be read and were skipped.")
                          .arg(skipped));
      }
      for (int row = 0; row < m_deviceList->GetItemCount(); ++row) show_last_upgrade(row);
    });
  });
}

void CMainDlg::show_last_upgrade(int row) {
  if (!last_upgrades_loaded_) return;
  const auto text = [this, row](int column) {
    const QString t = m_deviceList->GetItemText(row, column);
    return t.isEmpty() ? std::optional<std::string>() : std::optional<std::string>(t.toStdString());
  };
  const std::optional<fleet::LatestUpgrade> last =
      last_upgrades_.find({m_deviceList->GetItemText(row, 1).toStdString(), text(0), text(2)});
  if (!last) return;
  const QDateTime end = QDateTime::fromMSecsSinceEpoch(last->end.time_since_epoch().count(), Qt::UTC);
  const std::string_view result = fleet::result_name(last->result);
  m_deviceList->SetItemText(row, COLUMN_LAST_UPGRADE,
                            QStringLiteral("%1, %2, %3")
                                .arg(QString::fromStdString(last->image_name),
                                     end.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                     QString::fromUtf8(result.data(), static_cast<qsizetype>(result.size()))));
}

void CMainDlg::note_upgrade(const fleet::Target& target, const QString& image_name, fleet::HistoryResult result) {
  fleet::HistoryEntry entry;
  entry.ip = target.ip;
  entry.id = target.id;
  entry.mac = target.mac;
  entry.image.name = image_name.toStdString();
  entry.end = fleet::utc_now();
  entry.result = result;
  last_upgrades_.note(entry);
}

void CMainDlg::history_not_kept(const fleet::AppendResult& why, const std::string& path) {
  const QString text = QStringLiteral("Upgrades are not being recorded in the history (%1): %2.")
                           .arg(QString::fromStdString(path), journal_error_text(why.error));
  details_->add(text);
  if (history_problem_told_) return;
  history_problem_told_ = true;
  post([text = text.toUtf8()] { platform::message_box(text.constData()); });
}

void CMainDlg::record_single_upgrade() {
  if (!single_ || single_->recorded_already) return;
  SingleUpgrade& single = *single_;
  single.recorded_already = true;
  fleet::AttemptFacts& facts = single.facts;
  const int how = ended_how_.load();
  facts.stalled = how == static_cast<int>(ConnectionEnd::stalled);
  facts.reset = how == static_cast<int>(ConnectionEnd::reset);
  facts.unacknowledged_at_end = unacknowledged_at_end_.load();
  if (const std::int64_t acknowledged = acknowledged_at_end_.load(); acknowledged >= 0) {
    facts.acknowledged_at_end = static_cast<std::uint64_t>(acknowledged);
  }
  facts.stall_timeout = std::chrono::milliseconds(upgrade_.stall_timeout());
  if (facts.result.value_or(false) && reboot_sent_.load()) facts.reboot = fleet::RebootSent{};
  const fleet::AttemptOutcome attempt = fleet::outcome_of(facts);
  fleet::DeviceOutcome outcome;
  outcome.result = attempt.result;
  outcome.reason = attempt.reason;
  outcome.phase = attempt.phase;
  outcome.reboot_sent = attempt.reboot.has_value();
  outcome.attempts = 1;
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - single.started).count();
  const std::string path = fleet::default_journal_path();
  fleet::HistoryJournal journal(path);
  const fleet::HistoryEntry entry = fleet::history_entry_of(single.recorded, single.target, outcome, single.start, took);
  const fleet::JournalAppend appended = journal.append(entry);
  if (appended.first_failure && !detached_) history_not_kept(appended.result, path);
  last_upgrades_.note(entry);
  if (detached_) return;
  for (int row = 0; row < m_deviceList->GetItemCount(); ++row) {
    if (m_deviceList->GetItemText(row, 1).toStdString() == single.target.ip) show_last_upgrade(row);
  }
}
