#include "ui/main_dlg.h"

#include <QCoreApplication>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QScrollBar>
#include <QStyle>
#include <QHeaderView>
#include <QTimer>
#include <algorithm>
#include <iterator>

#include "site/journal_location.h"
#include "site/store_location.h"
#include "platform/message_box.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/choice_box.h"
#include "platform/ui/handover.h"
#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/message_box_queue.h"
#include "ui/about_dlg.h"
#include "ui/control_descriptions.h"
#include "ui/details_pane.h"
#include "ui/device_list_menu.h"
#include "ui/edit_menus.h"
#include "ui/history_column.h"
#include "ui/image_choice.h"
#include "ui/list_filter_bar.h"
#include "ui/resource.h"
#include "ui/resources.h"
#include "ui/run_bar.h"
#include "ui/search_control.h"
#include "ui/search_texts.h"
#include "ui/site_devices.h"
#include "ui/translations.h"

namespace {
// The words of this part, for its translators.
struct MainDialogTr {
  Q_DECLARE_TR_FUNCTIONS(MainDialog)
};
}  // namespace


using platform::ui::LVS_EX_FULLROWSELECT;
using platform::ui::LVS_EX_GRIDLINES;

namespace {

// The Details pane: as tall as some eight lines, below the buttons.
constexpr int DETAILS_HEIGHT = 64;  // dialog units
constexpr int MARGIN = 7;           // dialog units, as around the list

// The columns as wide as their texts until the user sets one.
constexpr int FITTED_COLUMNS[] = {DeviceTable::COLUMN_ID, DeviceTable::COLUMN_IP, DeviceTable::COLUMN_MAC};
bool is_fitted(int column) {
  return std::find(std::begin(FITTED_COLUMNS), std::end(FITTED_COLUMNS), column) != std::end(FITTED_COLUMNS);
}

}  // namespace

CMainDlg::CMainDlg(AppUpgrade& upgrade, DeviceSearch& search, QWidget* parent)
    : Dialog(main_dialog_template(), parent),
      upgrade_(upgrade),
      search_(search),
      handover_(new platform::ui::Handover(this)) {
  // The user's language, before any of the window's texts is made.
  install_translations(QLocale::system());
  m_hIcon = LoadIcon(IDR_MAINFRAME);
}

CMainDlg::~CMainDlg() { detach_services(); }

void CMainDlg::post(std::function<void()> change) {
  handover_->post([this, change = std::move(change)] {
    if (!detached_) change();
  });
}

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
  details_->add(MainDialogTr::tr("%1 %2 started.").arg(QString::fromLatin1(KETRA_PRODUCT_NAME),
                                                     QString::fromLatin1(KETRA_VERSION)));
  // Every box the program shows, from here or from a worker, with its repeats counted.
  if (platform::ui::MessageBoxQueue* boxes = platform::ui::MessageBoxQueue::bound()) {
    connect(boxes, &platform::ui::MessageBoxQueue::shown, this,
            [this](const QString& text) { details_->add(MainDialogTr::tr("Box: %1").arg(text)); });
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
  make_menus();

  // A file dropped anywhere on the window is for the window, not for the field under it.
  for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);
  setAcceptDrops(true);
  SetIcon(m_hIcon);

  m_deviceList->SetExtendedStyle(m_deviceList->GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  m_deviceList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_deviceList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { OnDeviceListContextMenu(at); });
  m_deviceList->installEventFilter(this);
  m_deviceIp->setText(QString::fromLatin1(DEFAULT_DEVICE_IP));
  // Not typed into: it says how it is filled.
  m_imagePath->setPlaceholderText(MainDialogTr::tr("Choose with Select, or drop an image file on the window"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  make_parts();

  describe_controls(*this);
  m_deviceIp->set_accessible_name(MainDialogTr::tr("Device address"));
  details_->setAccessibleName(MainDialogTr::tr("Details"));
  details_->setAccessibleDescription(
      MainDialogTr::tr("What has happened, oldest first; the text can be selected and copied"));
  settings_file_ = dialog_settings_file();
  apply_settings(read_dialog_settings(settings_file_));

  history_->load();
  upgrade_.set_dialog(this);
  // A device that goes silent mid-upgrade is given up after the same time as in ketra.
  upgrade_.set_stall_timeout(DEFAULT_STALL_TIMEOUT_MS);
  searching_->search(SearchControl::BoxWhen::window_is_up);
  return true;
}

void CMainDlg::make_parts() {
  // Each new row shows its device's last recorded upgrade.
  table_ = std::make_unique<DeviceTable>(m_deviceList, [this](std::uint64_t serial) {
    if (history_) history_->show(serial);
  });
  bar_ = std::make_unique<RunBar>(m_progress, m_progressLabel);
  DialogParts parts;
  parts.window = this;
  parts.table = table_.get();
  parts.details = details_;
  parts.image_path = m_imagePath;
  parts.device_ip = m_deviceIp;
  parts.reboot = m_reboot;
  parts.progress_label = m_progressLabel;
  parts.progress = m_progress;
  parts.bar = bar_.get();
  parts.upgrade_button = upgrade_button_;
  parts.post = [this](std::function<void()> change) { post(std::move(change)); };
  parts.show_image_check = [this](const QString& line) { image_->show_check(line); };
  parts.allow_image_choice = [this](bool allowed) { GetDlgItem(IDC_SELECT)->setEnabled(allowed); };

  history_ = std::make_unique<HistoryColumn>(parts, site::default_journal_path());
  image_ = std::make_unique<ImageField>(m_imageCheck, parts);
  connect(image_.get(), &ImageField::looked_at, this, &CMainDlg::image_looked_at);

  searching_ = std::make_unique<SearchControl>(search_, *this, parts, [this] { RepositionControls(); });
  list_notice_ = searching_->notice();
  // The site's devices, beside its history: those that did not answer are
  // listed as missing.
  site_ = std::make_unique<SiteDevices>(parts, site::device_store_path(site::default_journal_path()),
                                        [this](const std::vector<site::KnownDevice>& missing) {
                                          searching_->show_missing(missing);
                                          update_counts();
                                        });
  searching_->set_site(site_.get());
  list_counts_ = new QLabel(this);
  list_counts_->setObjectName(QStringLiteral("list_counts"));
  list_counts_->setTextFormat(Qt::PlainText);
  list_counts_->setAccessibleName(MainDialogTr::tr("Devices found and missing"));
  list_counts_->hide();
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(m_deviceList->rows(), signal, this, [this] { update_counts(); });
  }
  connect(m_deviceList->rows(), &QAbstractItemModel::dataChanged, this, [this] { update_counts(); });
  // The columns follow their texts as rows come in, a few times a second at most.
  auto* fit = new QTimer(this);
  fit->setSingleShot(true);
  fit->setInterval(200);
  connect(fit, &QTimer::timeout, this, [this] { fit_columns(); });
  connect(m_deviceList->rows(), &QAbstractItemModel::rowsInserted, fit, [fit] {
    if (!fit->isActive()) fit->start();
  });
  // Once the user sets a width, the widths are the user's.
  connect(m_deviceList->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
    if (!fitting_ && column != COLUMN_STATUS && m_deviceList->isVisible()) fit_columns_ = false;
  });

  job_ = std::make_unique<UpgradeJob>(upgrade_, search_, parts, *history_,
                                      [this] { return searching_->holds_port(); });
  job_->set_site_memory(&site_->memory());
  connect(job_.get(), &UpgradeJob::image_accepted, this, &CMainDlg::image_accepted);
  connect(job_.get(), &UpgradeJob::status_shown, this, &CMainDlg::status_shown);
  connect(job_.get(), &UpgradeJob::finished, this, &CMainDlg::job_finished);
  searching_->set_rows_in_run([this] { return job_->rows(); });
  filter_ = new ListFilterBar(m_deviceList, this);
  connect(filter_, &ListFilterBar::placed, this, [this] { RepositionControls(); });
  setTabOrder(m_deviceList, filter_->field());
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, filter_, &ListFilterBar::open);
}

// The title bar's menu belongs to the window manager here; the dialog's own
// menu (right click, menu key) carries the About item instead.
void CMainDlg::make_menus() {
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
  add_window_items_to_edit_menus(this, system_menu_, details_);
}

void CMainDlg::apply_settings(const DialogSettings& settings) {
  m_reboot->setChecked(settings.reboot);
  const int columns = std::min(static_cast<int>(settings.column_widths.size()), m_deviceList->GetColumnCount());
  for (int column = 0; column < columns; ++column) {
    if (settings.column_widths[static_cast<std::size_t>(column)] > 0) {
      m_deviceList->setColumnWidth(column, settings.column_widths[static_cast<std::size_t>(column)]);
    }
  }
  image_->set_folder(settings.image_folder);
  job_->set_devices_at_a_time(settings.devices_at_a_time);
  job_->set_rollout(settings.rollout);
  // Until the user sets them, ID, IP and MAC are as wide as their texts, and
  // Status has the rest: a reason is read whole, not in a tool tip.
  fit_columns_ = true;
  for (std::size_t column = 0; column < settings.column_widths.size(); ++column) {
    if (is_fitted(static_cast<int>(column)) && settings.column_widths[column] > 0) fit_columns_ = false;
  }
  if (fit_columns_) fit_columns();
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  // The first time, wide enough to show every column, Status and Last upgrade
  // too, and tall enough for a site's rows, where the screen has the room.
  const int hidden = std::max({0, m_deviceList->GetWidthForAllColumns() - m_deviceList->width(),
                                first_list_width() - m_deviceList->width()});
  const int rows_high = m_deviceList->horizontalHeader()->height() +
                        FIRST_ROWS_SHOWN * m_deviceList->verticalHeader()->defaultSectionSize() +
                        2 * m_deviceList->frameWidth();
  const int taller = std::max(0, rows_high - m_deviceList->height());
  const WindowPlace place = window_place(settings, minimumSize(), minimumSize() + QSize(hidden, taller), screens);
  resize(place.size);
  if (place.position) move(*place.position);
}

void CMainDlg::save_settings() {
  DialogSettings settings;
  settings.position = pos();
  settings.size = size() - QSize(0, bottom_strip());
  settings.image_folder = image_->folder();
  settings.reboot = m_reboot->isChecked();
  // Status takes what the others leave: its width is not the user's. Nor
  // are ID, IP and MAC while they follow their texts: the next start fits
  // them to the texts it has then (a site's longer addresses whole).
  for (int column = 0; column < m_deviceList->GetColumnCount(); ++column) {
    const bool not_set = column == COLUMN_STATUS || (fit_columns_ && is_fitted(column));
    settings.column_widths.push_back(not_set ? 0 : m_deviceList->columnWidth(column));
  }
  settings.devices_at_a_time = job_->devices_at_a_time();
  settings.rollout = job_->rollout();
  write_dialog_settings(settings_file_, settings);
}

bool CMainDlg::upgrade_running() const { return job_ && job_->busy(); }
bool CMainDlg::multi_running() const { return job_ && job_->many(); }
const DeviceListFeed& CMainDlg::device_feed() const { return searching_->feed(); }
bool CMainDlg::status_waiting() const { return job_->status_waiting(); }
int CMainDlg::devices_at_a_time() const { return job_->devices_at_a_time(); }
void CMainDlg::set_devices_at_a_time(int count) { job_->set_devices_at_a_time(count); }

void CMainDlg::OnCommand(int id) {
  switch (id) {
    case IDOK:
      if (detached_) break;
      if (job_->many()) {
        job_->stop();  // Upgrade is Stop while many devices are being upgraded
      } else if (!job_->busy()) {
        upgrade();
      }
      break;
    case IDC_DETAILS: show_details(details_button_->isChecked()); break;
    case IDC_SELECT:
      if (!job_->busy()) image_->select(choose_file_);
      break;
    case IDC_SEARCH: searching_->search_again(); break;
    default: Dialog::OnCommand(id);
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
        job_->stop_starting();
        details_->add(MainDialogTr::tr("The window closes once the devices in progress finish."));
        return;
      case CloseAnswer::close_and_cut:
        details_->add(MainDialogTr::tr("Closed during the upgrade: the connections in progress were cut."));
        job_->cut();
        break;
    }
  }
  if (!detached_ && details_) save_settings();  // only once initialised
  detach_services();
  Dialog::done(result);
}

InFlight CMainDlg::in_flight() const { return job_->in_flight(); }

void CMainDlg::upgrade() {
  UpgradeJob::Request request;
  // The image and the devices as they stand now: the job never reads the
  // window for them again.
  request.image_path = m_imagePath->text();
  request.reboot = m_reboot->isChecked();
  const std::vector<const DeviceRow*> selected = table_->selected();
  // A device that did not answer the last search is not there to upgrade.
  const auto missing = std::count_if(selected.begin(), selected.end(), [](const DeviceRow* r) { return r->missing(); });
  if (!selected.empty() && missing == static_cast<long>(selected.size())) {
    const QString text =
        selected.size() == 1
            ? MainDialogTr::tr("%1 (%2) did not answer the last search, so it is not upgraded. Press Search once it is "
                             "back on the network.")
                  .arg(QString::fromUtf8(selected.front()->id.c_str()), QString::fromUtf8(selected.front()->ip.c_str()))
            : MainDialogTr::tr("None of the %n selected devices answered the last search, so none is upgraded. Press "
                             "Search once they are back on the network.", nullptr, static_cast<int>(selected.size()));
    details_->add(text);
    platform::message_box(text.toUtf8().constData());
    return;
  }
  if (selected.size() > 1) {
    for (const DeviceRow* row : selected) {
      request.rows.push_back({row->serial, row->id, row->ip, row->mac, row->missing()});
    }
    // While they run, the field says what Upgrade went to.
    m_deviceIp->show_note(MainDialogTr::tr("%n devices selected", nullptr, static_cast<int>(selected.size())));
  } else {
    request.device.ip = m_deviceIp->text().toLatin1().toStdString();
    // The highlighted row of that address names the device.
    for (const DeviceRow* row : selected) {
      if (row->ip != request.device.ip) continue;
      request.device = row->target();
      request.device_row = row->serial;
    }
  }
  job_->start(std::move(request));
}

void CMainDlg::close_if_asked() {
  if (!close_when_over_) return;
  const int result = *close_when_over_;
  close_when_over_.reset();
  // After the handlers that follow the end have run.
  post([this, result] {
    if (!upgrade_running()) done(result);
  });
}

void CMainDlg::job_finished(bool many, const QString& summary, bool all_succeeded) {
  if (many && !summary.isEmpty()) {
    // Only the failed ones: those of this run. A text that hides one of them
    // goes, so that every one left highlighted is in sight.
    if (filter_->only_some() && only_ == Only::failed) filter_->set_only(job_->failed_rows(), ListFilterBar::Kept::failed);
    if (filter_->hides_any(job_->failed_rows())) {
      filter_->clear_text();
      details_->add(MainDialogTr::tr("The filter's text was cleared: it hid devices that did not succeed."));
    }
    job_->select_failed();
  }
  if (many) OnLvnItemchangedDeviceList();  // the field follows the highlight again
  emit upgrade_finished();
  // Asked to close once it was over, the window goes without a box to answer.
  if (close_when_over_) {
    close_if_asked();
    return;
  }
  if (many && !summary.isEmpty()) job_->show_summary(summary, all_succeeded, choose_report_);
}

void CMainDlg::show_details(bool shown) {
  details_button_->setChecked(shown);
  if (shown == !details_->isHidden()) return;
  details_->setVisible(shown);
  const QRect strip = platform::ui::dialog_units_to_pixels(QRect(0, 0, 0, DETAILS_HEIGHT + MARGIN), base_units());
  SetBottomStrip(shown ? strip.height() : 0);
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Nothing is taken while an upgrade checks or sends the image chosen before.
  if (job_ && job_->busy()) {
    event->ignore();
    return;
  }
  // Whatever it is: a drop that cannot be used is answered with the reason.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CMainDlg::dragMoveEvent(QDragMoveEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CMainDlg::dropEvent(QDropEvent* event) {
  // Not while an image taken by Upgrade is checked or sent: the field says what goes out.
  if (detached_ || job_->busy()) {
    event->ignore();
    return;
  }
  const ImageChoice choice = image_choice_from_drop(*event->mimeData());
  event->setDropAction(Qt::CopyAction);
  event->setAccepted(choice.taken());
  image_->take(choice);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_deviceList || event->type() != QEvent::KeyPress) return Dialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // The view copies one cell on its own: the rows, whole, are what a report needs.
  if (key->matches(QKeySequence::Copy)) {
    if (const QString text = table_->selected_text(); !text.isEmpty()) QGuiApplication::clipboard()->setText(text);
    return true;
  }
  // Shift+F10 comes to the list as a key (under X11 past the window's
  // shortcut): as the menu key, the list's menu at its current row.
  if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
    const QRect current = m_deviceList->visualRect(m_deviceList->currentIndex());
    OnDeviceListContextMenu(current.isValid() ? current.center() : QPoint(0, 0));
    return true;
  }
  return Dialog::eventFilter(watched, event);
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
  if (system_menu_ && !system_menu_->isEmpty()) system_menu_->exec(event->globalPos());
}

void CMainDlg::OnDeviceListContextMenu(const QPoint& at) {
  DeviceListMenu menu;
  menu.has_failed = job_->has_failed();
  menu.only_failed = filter_->only_some() && only_ == Only::failed;
  menu.has_missing = table_->missing_count() > 0;
  menu.only_missing = filter_->only_some() && only_ == Only::missing;
  menu.show_only_missing = [this](bool on) { show_only(on ? Only::missing : Only::all); };
  menu.forget = [this] { forget_selected(); };
  menu.has_report = job_->has_report();
  menu.has_selection = !m_deviceList->GetSelectedRows().empty();
  menu.select_failed = [this] { job_->select_failed(); };
  menu.show_only_failed = [this](bool on) { show_only(on ? Only::failed : Only::all); };
  menu.open_filter = [this] { filter_->open(); };
  menu.save_report = [this] { job_->save_report(choose_report_); };
  menu.copy_rows = [this] { QGuiApplication::clipboard()->setText(table_->selected_text()); };
  menu.window_items = system_menu_->actions();
  open_device_list_menu(this, m_deviceList->viewport()->mapToGlobal(at), menu);
}

void CMainDlg::show_only(Only only) {
  only_ = only;
  switch (only) {
    case Only::all: filter_->set_only(std::nullopt, ListFilterBar::Kept::failed); break;
    case Only::failed: filter_->set_only(job_->failed_rows(), ListFilterBar::Kept::failed); break;
    case Only::missing: filter_->set_only(table_->missing_rows(), ListFilterBar::Kept::missing); break;
  }
}

void CMainDlg::forget_selected() {
  std::unordered_set<std::uint64_t> rows;
  std::vector<std::string> names;
  const std::unordered_set<std::uint64_t> in_run = job_->rows();
  for (const DeviceRow* row : table_->selected()) {
    // A device being upgraded stays until its run is over.
    if (in_run.count(row->serial)) continue;
    rows.insert(row->serial);
    names.push_back(row->mac.empty() ? row->ip : row->mac);
  }
  if (rows.empty()) return;
  details_->add(MainDialogTr::tr("%n devices forgotten: a search that hears them again lists them anew.", nullptr,
                    static_cast<int>(rows.size())));
  searching_->forget(rows);
  site_->forget(std::move(names));
}

// Wide enough for the texts a site's rows hold, a failure's reason in
// Status among them, and Last upgrade as it is.
int CMainDlg::first_list_width() const {
  const QFontMetrics metrics(m_deviceList->font());
  // What a cell adds around its text: the style's margins, both sides.
  const int padding = 2 * m_deviceList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_deviceList) + 12;
  int width = 0;
  for (const char* text : {"ketra-device-100", "255.255.255.255", "02:6b:74:1a:00:05",
                           "Failed: connection lost while Sending (not tried again)"}) {
    width += metrics.horizontalAdvance(QLatin1String(text)) + padding;
  }
  width += m_deviceList->columnWidth(COLUMN_LAST_UPGRADE);
  return width + m_deviceList->verticalScrollBar()->sizeHint().width() + 2 * m_deviceList->frameWidth();
}

void CMainDlg::fit_columns() {
  if (!fit_columns_) return;
  fitting_ = true;
  for (const int column : FITTED_COLUMNS) {
    // The rows in sight, and the heading: a long list costs no more.
    m_deviceList->resizeColumnToContents(column);
  }
  fitting_ = false;
}

void CMainDlg::update_counts() {
  if (!list_counts_ || !searching_ || !searching_->searched()) return;
  const std::size_t missing = table_->missing_count();
  const QString text = found_text(table_->size() - missing, missing);
  if (list_counts_->text() == text && list_counts_->isVisible()) return;
  list_counts_->setText(text);
  if (list_counts_->isHidden()) {
    list_counts_->show();
    RepositionControls();
  }
}

void CMainDlg::OnSysCommand(unsigned id, long /*param*/) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout(this);
    dlgAbout.DoModal();
  }
}

void CMainDlg::AddDevice(const char* id, const char* ip, const char* mac) {
  if (searching_) searching_->add(id, ip, mac);
}

void CMainDlg::OnSize(int cx, int cy) {
  if (image_) image_->fit();
  if (details_ && !details_->isHidden()) {
    const QRect margin = platform::ui::dialog_units_to_pixels(QRect(0, 0, MARGIN, MARGIN), base_units());
    details_->setGeometry(margin.width(), cy - bottom_strip(), cx - 2 * margin.width(),
                          bottom_strip() - margin.height());
  }
  // The notice and the filter take the list's last lines, so they never hide a row.
  QRect list = m_deviceList->geometry();
  // From the bottom up: the counts last under the list, the filter above
  // them, the notice above that.
  for (QWidget* below : {static_cast<QWidget*>(list_counts_), static_cast<QWidget*>(filter_),
                         static_cast<QWidget*>(list_notice_)}) {
    if (!below || below->isHidden()) continue;
    const int height = below->sizeHint().height();
    list.adjust(0, 0, 0, -height);
    below->setGeometry(list.left(), list.bottom() + 1, list.width(), height);
  }
  m_deviceList->setGeometry(list);
}

void CMainDlg::show_status(const UpgradeStatus& status) { job_->show_status(status); }
bool CMainDlg::reboot_ticked() { return job_->reboot_ticked(); }
// The end of a connection the engine used is its business.
void CMainDlg::connection_ended(ConnectionEnd) {}

void CMainDlg::OnNMClickDeviceList(int item) {
  // A click that adds a row to others (Ctrl, Shift) leaves the field saying how many.
  if (m_deviceList->GetSelectedRows().size() > 1) return;
  take_address_of_row(item);
}

void CMainDlg::OnLvnItemchangedDeviceList() {
  // The devices of a run of many are fixed: the field says what Upgrade took,
  // whatever a filter or a click does to the highlight meanwhile.
  if (job_ && job_->many()) return;
  const std::vector<int> rows = m_deviceList->GetSelectedRows();
  if (rows.size() > 1) {
    // Upgrade goes to all of them: no one address stands for them.
    m_deviceIp->show_note(MainDialogTr::tr("%n devices selected", nullptr, static_cast<int>(rows.size())));
    return;
  }
  if (rows.empty()) {
    if (!m_deviceIp->note().isEmpty()) m_deviceIp->setText(QString());
    return;
  }
  take_address_of_row(rows.front());
}

// The address field follows the highlighted row the user is on. A row whose IP
// is no address empties the field: it must never keep another device's.
void CMainDlg::take_address_of_row(int row) {
  if (row < 0 || !m_deviceList->selectionModel()->rowIntersectsSelection(row, QModelIndex())) return;
  if (const DeviceRow* listed = table_->at(row)) m_deviceIp->setText(QString::fromUtf8(listed->ip.c_str()));
}

void CMainDlg::detach_services() {
  if (detached_) return;
  detached_ = true;
  upgrade_.set_dialog(nullptr);
  search_.set_sink(nullptr);
  if (!job_) return;  // never initialised
  // Closing the window ends the upgrade with one device: a connect or a send
  // is called off, and a device still burning is left to itself.
  image_->stop();
  job_->end_for_close();  // cuts what still runs and joins
  history_->finish_reading();
  site_->finish();
}
