/*
 * Drives an upgrade of several highlighted rows from the question to the summary. start() asks,
 * then checks the image on checker_; the result is posted to image_checked(), which builds the
 * plan and starts a MultiUpgrade. That engine reports back through show_changes() and, when it is
 * over, end(), which highlights the rows to retry and emits ended. checking_ covers the first
 * stage and multi_ the second, and busy() is true in either. multi_ outlives its run because the
 * report is made from its devices, until the next run or closing resets it.
 */
#include "ui/run_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <algorithm>

#include "fleet/history_entries.h"
#include "platform/message_box.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/message_box_queue.h"
#include "ui/details_pane.h"
#include "ui/device_status_text.h"
#include "ui/device_table.h"
#include "ui/history_column.h"
#include "ui/image_check_text.h"
#include "ui/run_bar.h"
#include "ui/upgrade_confirm.h"

namespace {

// "dev-3 (10.0.0.3)", or the address alone for a device without an id.
QString device_name(const DeviceRow& row) {
  const QString ip = QString::fromStdString(row.ip);
  // Both parts go into one arg call, so an id that contains %2 is shown as it is.
  return row.id.empty() ? ip : QStringLiteral("%1 (%2)").arg(QString::fromStdString(row.id), ip);
}

}  // namespace

RunController::RunController(DeviceSearch& search, DialogParts parts, HistoryColumn& history,
                             std::function<bool()> can_confirm, QObject* parent)
    : QObject(parent),
      search_(search),
      parts_(std::move(parts)),
      history_(history),
      can_confirm_(std::move(can_confirm)),
      quiet_(new QTimer(this)) {
  quiet_->setInterval(std::chrono::seconds(1));
  connect(quiet_, &QTimer::timeout, this, [this] { parts_.table->note_quiet(std::chrono::steady_clock::now()); });
}

// The checker and the engine's callbacks use this object, so both are ended before its members go.
RunController::~RunController() { end_for_close(); }

void RunController::set_devices_at_a_time(int count) {
  devices_at_a_time_ = std::clamp(count, 1, MAX_DEVICES_AT_A_TIME);
}

void RunController::start() {
  std::vector<ListedRow> listed;
  for (const DeviceRow* row : parts_.table->selected()) listed.push_back({row->serial, row->id, row->ip, row->mac});
  const UpgradeChoice choice = choose_devices(listed);
  if (choice.devices.empty()) {
    platform::message_box("None of the selected rows has an address a device can have; nothing was sent.");
    return;
  }
  const QString path_text = parts_.image_path->text();
  const QFileInfo image(path_text);
  // isFile also turns away a folder, which would exist but cannot be an image.
  if (path_text.isEmpty() || !image.isFile()) {
    platform::message_box("Image file check error!");
    return;
  }
  const bool reboot = parts_.reboot->isChecked();
  // Rebooted devices are checked through the search's own port.
  const bool confirm = reboot && can_confirm_();
  const std::optional<RolloutChoice> rollout =
      confirm_upgrade(parts_.window, choice, {image.fileName(), image.size(), reboot, confirm, {}}, rollout_);
  // No value means the question was not confirmed: nothing has changed yet, and rollout_ keeps the
  // earlier choice.
  if (!rollout) return;
  // Kept for two uses: image_checked makes the plan from it, and the next question is given it.
  rollout_ = *rollout;

  parts_.details->add(
      QStringLiteral("Upgrade of %1 devices started: image %2.").arg(choice.devices.size()).arg(path_text));
  // Set before the thread starts, so busy() holds from here on. stopped_ is cleared because a Stop
  // during the last run leaves it true.
  checking_ = true;
  stopped_ = false;
  parts_.upgrade_button->button()->setText(QStringLiteral("&Stop"));
  parts_.progress_label->setText(QStringLiteral("Checking:"));
  parts_.progress->setValue(0);
  const std::string path = QFile::encodeName(path_text).toStdString();
  // The thread gets its own copies of the path and the devices, as start() returns while the check
  // is still going on. mutable lets the device list be moved onward.
  checker_ = std::jthread([this, path, devices = choice.devices, reboot, confirm](std::stop_token stop) mutable {
    // Its SHA-256, from the same pass, is how the history knows it.
    ImageCheckResult checked = check_image(path, KeepImage::yes, load_trusted_keys(), {.sha256 = true}, stop);
    if (stop.stop_requested()) checked.read = ImageProblem{};  // called off: nothing goes out
    // Posted, not called directly: image_checked joins checker_, and a thread cannot join itself.
    // It also touches widgets, which Qt allows only on the window's thread.
    parts_.post([this, checked = std::move(checked), devices = std::move(devices), reboot, confirm]() mutable {
      image_checked(std::move(checked), std::move(devices), reboot, confirm);
    });
  });
}

// Serves both stages. During the check, stopped_ makes image_checked give up before any engine is
// made; during the run the check thread is already joined, so its stop request does nothing and
// stop_starting does the work.
void RunController::stop() {
  parts_.details->add(QStringLiteral("Stop: no further device is started; those in progress finish."));
  stopped_ = true;
  checker_.request_stop();
  if (multi_) multi_->stop_starting();
  // Off until button_is_upgrade turns it on again, from image_checked when nothing was started or
  // from end() when the run is over.
  parts_.upgrade_button->button()->setEnabled(false);
  parts_.upgrade_button->button()->setText(QStringLiteral("Stopping"));
}

void RunController::stop_starting() {
  if (running()) multi_->stop_starting();
}

void RunController::cut() {
  if (running()) multi_->cut();
}

InFlight RunController::in_flight() const { return running() ? multi_->in_flight() : InFlight{}; }

std::unordered_set<std::uint64_t> RunController::rows() const {
  std::unordered_set<std::uint64_t> kept;
  // A finished run keeps no rows, though multi_ still exists for its report.
  if (running()) {
    for (const ChosenDevice& d : multi_->devices()) kept.insert(d.row);
  }
  return kept;
}

void RunController::button_is_upgrade() {
  parts_.upgrade_button->button()->setText(QStringLiteral("&Upgrade"));
  parts_.upgrade_button->button()->setEnabled(true);
}

void RunController::image_checked(ImageCheckResult checked, std::vector<ChosenDevice> devices, bool reboot,
                                  bool confirm) {
  // Posting this call was the thread's last step, so the join is short. It leaves checker_ free
  // for the next start.
  if (checker_.joinable()) checker_.join();
  checking_ = false;
  parts_.show_image_check(image_check_line(checked));
  // stopped_ is tested first, so tell_image_refused is not called for a check the user called off.
  // It also covers a Stop that came too late for the checker to notice.
  if (stopped_ || tell_image_refused(checked)) {
    button_is_upgrade();
    parts_.progress_label->setText(QStringLiteral("Progress:"));
    parts_.details->add(stopped_ ? QStringLiteral("Upgrade stopped before any device was started.")
                                 : QStringLiteral("Upgrade refused: ") + image_check_line(checked));
    return;
  }
  MultiUpgrade::Plan plan;
  // std::get throws if read holds a problem instead of an Image, so tell_image_refused has to
  // return true for every such result.
  Image image = std::move(std::get<Image>(checked.read));
  const QString path = parts_.image_path->text();
  image_name_ = QFileInfo(path).fileName();
  times_.clear();
  plan.recorded.program = "ketra-upgrade-tool";
  // Must come before the image is moved into the plan, since the history entry is made from it.
  plan.recorded.image = fleet::history_image_of(QFile::encodeName(path).toStdString(), image, checked.signer());
  image_sha256_ = plan.recorded.image.sha256;
  plan.image = std::move(image);
  plan.devices = std::move(devices);
  plan.reboot = reboot;
  plan.confirm = confirm;
  plan.jobs = static_cast<std::size_t>(devices_at_a_time_);
  // Counts plan.devices, so the devices have to be in the plan by now; the local vector was
  // emptied by the move.
  const RolloutPlan rollout = rollout_plan(rollout_, plan.devices.size());
  plan.wave_ends = rollout.wave_ends;
  plan.max_failures = rollout.max_failures;

  MultiUpgrade::Callbacks callbacks;
  callbacks.changed = [this](const std::vector<MultiUpgrade::RowChange>& rows, const RunCounts& counts) {
    show_changes(rows, counts);
  };
  callbacks.history_not_kept = [this](const fleet::AppendResult& why) { history_.not_kept(why); };
  callbacks.over = [this](const RunCounts& counts) { end(counts); };
  // Reset first, because assigning alone would destroy the old engine only after the new one had
  // been built.
  multi_.reset();  // the last run's
  failed_rows_.clear();
  multi_ = std::make_unique<MultiUpgrade>(search_, history_.journal_path(), std::move(callbacks));
  const bool checked_back = reboot && confirm;
  // Clears what an earlier run left in these rows, before the engine can report anything new.
  // plan.devices is still readable here; the move into start() comes last.
  for (const ChosenDevice& d : plan.devices) parts_.table->set_status(d.row, DeviceStatus{}, checked_back);
  RunCounts counts;
  counts.total = static_cast<int>(plan.devices.size());
  parts_.bar->show(counts);
  // The Status cells are what the run is about: in sight, if the list scrolls.
  platform::ui::ListCtrl* list = parts_.table->list();
  // front() needs at least one device, which start() made sure of. A negative row means the device
  // is no longer in the list.
  if (const int row = list->FindItemBySerial(plan.devices.front().row); row >= 0) {
    list->scrollTo(list->model()->index(row, DeviceTable::COLUMN_STATUS), QAbstractItemView::EnsureVisible);
  }
  multi_->start(std::move(plan));
  quiet_->start();
}

void RunController::show_changes(const std::vector<MultiUpgrade::RowChange>& rows, const RunCounts& counts) {
  platform::ui::ListCtrl* list = parts_.table->list();
  const bool checked_back = multi_->reboot_checked();
  // Redrawing is held back for the whole batch. The loop leaves early only by continue, so it is
  // always turned on again below.
  list->SetRedraw(false);
  const fleet::UtcTime now = fleet::utc_now();
  for (const MultiUpgrade::RowChange& change : rows) {
    parts_.table->set_status(change.row, change.status, checked_back);
    Times& times = times_[change.row];
    // Only the first stage past waiting sets the start. A device that goes straight from waiting
    // to settled gets the same start and end, as now is taken once per batch.
    if (change.status.stage != DeviceStatus::Stage::waiting && !times.started) times.started = now;
    if (change.status.stage == DeviceStatus::Stage::settled) times.ended = now;
    if (change.status.stage != DeviceStatus::Stage::settled || !change.status.outcome) continue;
    const DeviceRow* row = parts_.table->find(change.row);
    // The row may have left the list; its times are already kept for the report.
    if (!row) continue;
    const fleet::DeviceOutcome& outcome = *change.status.outcome;
    parts_.details->add(device_name(*row) + QStringLiteral(": ") + device_status_text(change.status));
    // The engine has recorded it; the column learns of it here.
    if (outcome.attempts > 0) history_.note(row->target(), image_name_, fleet::history_result(outcome.result));
  }
  list->SetRedraw(true);
  parts_.bar->show(counts);
}

void RunController::end(const RunCounts& counts) {
  quiet_->stop();
  button_is_upgrade();
  parts_.bar->show_end(counts);
  // The rows that did not succeed are left highlighted: Upgrade again retries just them.
  failed_rows_.clear();
  QStringList not_succeeded;  // in the order of the run, as the summary names them
  for (const ChosenDevice& d : multi_->devices()) {
    const DeviceRow* row = parts_.table->find(d.row);
    // A row no longer in the list can be neither highlighted nor retried, so it is left out of the
    // summary's names too.
    if (!row || row->succeeded()) continue;
    failed_rows_.insert(d.row);
    not_succeeded << device_name(*row) + QStringLiteral(": ") +
                         (row->status ? device_status_text(*row->status) : QString());
  }
  select_failed();
  const QString summary = run_summary_text(counts) + not_succeeded_text(not_succeeded);
  parts_.details->add(QStringLiteral("Upgrade over: ") + summary);
  // A halt counts against success even if no failed row is left in the list.
  emit ended(summary, failed_rows_.empty() && !counts.halt);
}

RunReport RunController::report() const {
  RunReport report;
  report.image = image_name_.toStdString();
  report.sha256 = image_sha256_;
  // Before any run there are no devices to go through, so the report has no rows.
  if (!multi_) return report;
  for (const ChosenDevice& d : multi_->devices()) {
    ReportRow line;
    // The listed row is preferred; for one that has gone, the target chosen at the start stands
    // in, with absent id or mac left empty.
    if (const DeviceRow* row = parts_.table->find(d.row)) {
      line.id = row->id, line.ip = row->ip, line.mac = row->mac;
    } else {
      line.id = d.target.id.value_or(""), line.ip = d.target.ip, line.mac = d.target.mac.value_or("");
    }
    const DeviceRow* row = parts_.table->find(d.row);
    // Without an outcome, result and reason stay empty in the report.
    if (row && row->status && row->status->outcome) {
      const fleet::DeviceOutcome& o = *row->status->outcome;
      line.result = fleet::result_name(o.result);
      if (o.reason != fleet::Reason::none) line.reason = fleet::reason_name(o.reason);
      // A success that was checked to come back and did not is not one.
      if (o.result == fleet::Result::success && !device_succeeded(o, row->reboot_checked)) line.reason = "not_back";
    }
    // A device that only ever waited has no start, and so gets neither time.
    if (const auto times = times_.find(d.row); times != times_.end()) {
      line.started = times->second.started;
      if (line.started) line.ended = times->second.ended;
    }
    report.rows.push_back(std::move(line));
  }
  return report;
}

void RunController::save_report(const ReportChooser& chooser) {
  if (!has_report()) return;
  const QString name = QStringLiteral("ketra-report-%1.csv")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
  const QString folder = QFileInfo(parts_.image_path->text()).absolutePath();
  const QString path = chooser ? chooser(name)
                               : QFileDialog::getSaveFileName(parts_.window, QStringLiteral("Save report"),
                                                              QDir(folder).filePath(name), QStringLiteral("CSV (*.csv)"));
  // Empty means the user chose no file, so nothing is written or logged.
  if (path.isEmpty()) return;
  const QString why = save_run_report(path, report());
  if (why.isEmpty()) {
    parts_.details->add(QStringLiteral("Report saved: ") + path);
    return;
  }
  parts_.details->add(QStringLiteral("Report not saved: ") + why);
  platform::message_box(QStringLiteral("The report could not be saved to %1: %2.").arg(path, why).toUtf8().constData());
}

void RunController::show_summary(const QString& summary, bool all_succeeded, const ReportChooser& chooser) {
  platform::ui::MessageBoxQueue* boxes = platform::ui::MessageBoxQueue::bound();
  // With no queue bound, a plain box shows the text without Copy and Save report.
  if (!boxes) {
    platform::message_box(summary.toUtf8().constData());
    return;
  }
  platform::ui::MessageBoxQueue::Look look;
  look.information = all_succeeded;
  look.buttons.push_back({QStringLiteral("&Copy"), QStringLiteral("summary_copy"),
                          [summary] { QGuiApplication::clipboard()->setText(summary); }});
  // Runs when the button is pressed, after this function has returned: the chooser is copied in,
  // and the controller must still exist by then.
  look.buttons.push_back({QStringLiteral("Save &report..."), QStringLiteral("summary_save_report"),
                          [this, chooser] { save_report(chooser); }});
  boxes->post(summary, std::move(look));
}

void RunController::select_failed() {
  platform::ui::ListCtrl* list = parts_.table->list();
  QItemSelection selection;
  int top = -1;
  for (const std::uint64_t serial : failed_rows_) {
    const int row = list->FindItemBySerial(serial);
    if (row < 0) continue;
    const QModelIndex index = list->model()->index(row, 0);
    selection.select(index, index);
    // failed_rows_ has no order, so the smallest row number is sought: rows 7, 3, 9 give 3.
    top = top < 0 ? row : std::min(top, row);
  }
  // Applied in one go, replacing the old selection; with no failed rows it just clears it. Rows
  // widens each first-column index to its whole row.
  list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // In sight: they are what the user looks at next.
  if (top >= 0) list->scrollTo(list->model()->index(top, DeviceTable::COLUMN_STATUS), QAbstractItemView::EnsureVisible);
}

// May be called more than once, as the destructor does after a close: by then there is nothing
// left to join or reset.
void RunController::end_for_close() {
  checker_.request_stop();
  if (checker_.joinable()) checker_.join();
  checking_ = false;
  multi_.reset();  // cuts what still runs and joins
}
