/*
 * Carries an upgrade of one device or of many from the button to the final message. start has a
 * worker thread check the image; the result is posted to image_checked, which asks the question
 * for many and calls run. run builds the engine's plan, and the engine's changes come back in
 * batches through feed_ to take, which updates the rows and at the end calls over. stage_ goes
 * from idle to checking to running and back, and many_ picks between the two kinds of job.
 * end_for_close has to end the threads before the members they use are gone.
 */
#include "ui/upgrade_job.h"

#include <QCoreApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "fleet/history_entries.h"
#include "fleet/verdict.h"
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
#include "ui/upgrade_texts.h"

namespace {
// The words of this part, for its translators.
struct UpgradeJobTr {
  Q_DECLARE_TR_FUNCTIONS(UpgradeJob)
};
}  // namespace


namespace {

// "dev-3 (10.0.0.3)", or the address alone for a device without an id.
QString device_name(const fleet::Target& t) {
  const QString ip = QString::fromStdString(t.ip);
  return t.id && !t.id->empty() ? QStringLiteral("%1 (%2)").arg(QString::fromStdString(*t.id), ip) : ip;
}

}  // namespace

// The reboot check asks each device through the dialog's own search, which
// holds the devices' port.
class UpgradeJob::SearchPort final : public fleet::SharedSearchPort {
 public:
  explicit SearchPort(DeviceSearch& search) : search_(search) {}
  void send_probe(const sockaddr_in& to) override { search_.send_search_to(to); }

 private:
  // Borrowed: the search has to outlive this port and a run that probes through it.
  DeviceSearch& search_;
};

UpgradeJob::UpgradeJob(AppUpgrade& upgrade, DeviceSearch& search, DialogParts parts, HistoryColumn& history,
                       std::function<bool()> can_confirm, QObject* parent)
    : QObject(parent),
      upgrade_(upgrade),
      search_(search),
      parts_(std::move(parts)),
      history_(history),
      can_confirm_(std::move(can_confirm)),
      status_([this](const Shown& shown) { show_here(shown); }),
      journal_(history.journal_path()),
      port_(std::make_unique<SearchPort>(search)),
      quiet_(new QTimer(this)) {
  // The engine asks for the box as a success arrives; it must not touch the widget.
  connect(parts_.reboot, &QCheckBox::toggled, this, [this](bool checked) { reboot_mirror_.store(checked); });
  // toggled reports changes alone, so the state the box already has is copied once here. Without
  // it, a box ticked beforehand would be missed until it is touched again.
  reboot_mirror_.store(parts_.reboot->isChecked());
  quiet_->setInterval(std::chrono::seconds(1));
  connect(quiet_, &QTimer::timeout, this, [this] { parts_.table->note_quiet(std::chrono::steady_clock::now()); });
}

// The worker and the engine call back into this object, so both are ended before its members go.
// end_for_close does its work once, so an earlier call does no harm.
UpgradeJob::~UpgradeJob() { end_for_close(); }

void UpgradeJob::set_devices_at_a_time(int count) {
  // 0 or less becomes 1. run copies the value into its plan, so a change counts from the next run.
  devices_at_a_time_ = std::clamp(count, 1, MAX_DEVICES_AT_A_TIME);
}

// Rows in the request make it a run of many; without them request.device is the one device. The
// early returns for many leave stage_ as it is and emit no finished, since nothing has begun.
void UpgradeJob::start(Request request) {
  if (busy() || closing_) return;  // one job at a time
  many_ = !request.rows.empty();
  stopped_ = false;
  request_ = std::move(request);
  // The image as it stands now: its path is read here, once.
  const QString path_text = request_.image_path;
  image_name_ = QFileInfo(path_text).fileName();
  UpgradeChoice choice;
  if (many_) {
    // Chosen without the history, just to see whether there is anything to do and to word the log
    // line. The choice that counts is made again on the worker, with the history asked.
    choice = choose_devices(request_.rows);
    if (choice.devices.empty()) {
      platform::message_box("None of the selected rows has an address a device can have; nothing was sent.");
      return;
    }
    if (path_text.isEmpty() || !QFileInfo(path_text).isFile()) {
      platform::message_box("Image file check error!");
      return;
    }
    parts_.details->add(
        UpgradeJobTr::tr("Upgrade of %n devices started: image %1.", nullptr, static_cast<int>(choice.devices.size())).arg(path_text));
    button_is_stop();
    parts_.progress_label->setText(UpgradeJobTr::tr("Checking:"));
    parts_.progress->setValue(0);
  } else {
    parts_.upgrade_button->set_busy(true);
    // Each upgrade starts from nothing: a failure before the device says a
    // word must not leave the last upgrade's "Success:" standing, nor a run's
    // count on the bar.
    parts_.progress_label->setText(UpgradeJobTr::tr("Progress:"));
    // one_over reads this to tell whether the device answered, so the last upgrade's result must
    // not remain in it.
    shown_phase_.reset();
    parts_.bar->restore();
    parts_.progress->setValue(0);
    for (const DeviceRow* row : parts_.table->with_ip(request_.device.ip)) parts_.table->clear_status(row->serial);
    const QString ip = QString::fromStdString(request_.device.ip);
    parts_.details->add(UpgradeJobTr::tr("Upgrade started: image %1, device %2.")
                            .arg(path_text.isEmpty() ? UpgradeJobTr::tr("(none)") : path_text,
                                 ip.isEmpty() ? UpgradeJobTr::tr("(no address)") : ip));
  }
  stage_ = Stage::checking;
  parts_.allow_image_choice(false);

  // The whole path, in the bytes the file system knows it by.
  const std::string path = QFile::encodeName(path_text).toStdString();
  // The worker gets copies of the path, the rows and the journal's path, and uses this object just
  // to post its result, so request_ and the widgets stay with the window's thread.
  std::optional<std::vector<ListedRow>> rows;
  if (many_) rows = request_.rows;
  const std::string journal = history_.journal_path();
  checker_ = std::jthread([this, path, rows = std::move(rows), journal](std::stop_token stop) mutable {
    Checked checked;
    // Its SHA-256, from the same pass, is how the history knows it.
    checked.image = check_image(path, KeepImage::yes, load_trusted_keys(), {.sha256 = true}, stop);
    // check_image may have finished before it saw the stop. A problem in place of its image has
    // the image refused later, and skips the history below.
    if (stop.stop_requested()) checked.image.read = ImageProblem{};  // called off: nothing goes out
    // Which of them already run this image, as the history says: asked of the
    // user with the rest.
    if (rows && std::holds_alternative<Image>(checked.image.read)) {
      checked.choice = choose_devices(
          *rows, fleet::ChoiceRequest::SkipDone{journal, fleet::sha256_hex(std::get<Image>(checked.image.read))});
    }
    // image_checked touches widgets and members, so it is posted and not called from the worker.
    // The result is moved, as it holds the whole image.
    parts_.post([this, checked = std::move(checked)]() mutable { image_checked(std::move(checked)); });
  });
}

void UpgradeJob::image_checked(Checked checked) {
  // Posting is the worker's last step, so this wait is short; it leaves checker_ free for the next
  // start.
  if (checker_.joinable()) checker_.join();
  ImageCheckResult& image = checked.image;
  for (const KeyFileProblem& problem : image.key_problems) parts_.details->add(key_problem_text(problem));
  parts_.show_image_check(image_check_line(image));
  // stopped_ is tested as well as the image: a stop can come after the check ended well but before
  // this call, and then a good image must not go out.
  if (stopped_ || image.refused()) {
    const bool many = many_;
    if (many) {
      parts_.progress_label->setText(UpgradeJobTr::tr("Progress:"));
      parts_.details->add(stopped_ ? UpgradeJobTr::tr("Upgrade stopped before any device was started.")
                                   : UpgradeJobTr::tr("Upgrade refused: %1").arg(image_check_line(image)));
    } else {
      parts_.details->add(UpgradeJobTr::tr("Upgrade over before the device answered."));
    }
    back_to_idle();
    emit finished(many, QString(), false);
    if (!stopped_) tell_image_refused(image);
    return;
  }
  emit image_accepted();
  Image sent = std::move(std::get<Image>(image.read));
  // Recorded while sent still holds the image; run moves it into the plan.
  const site::HistoryImage recorded =
      fleet::history_image_of(QFile::encodeName(request_.image_path).toStdString(), sent, image.signer());
  image_sha256_ = recorded.sha256;
  std::vector<ChosenDevice> devices;
  if (many_) {
    if (checked.choice.history_error != 0) {
      parts_.details->add(UpgradeJobTr::tr("The history could not be read (%1): devices already upgraded with this "
                                         "image cannot be told apart.")
                              .arg(journal_error_text(checked.choice.history_error)));
    }
    if (!ask_many(checked.choice, static_cast<qint64>(recorded.size))) {
      parts_.progress_label->setText(UpgradeJobTr::tr("Progress:"));
      parts_.details->add(UpgradeJobTr::tr("Upgrade not started."));
      back_to_idle();
      emit finished(true, QString(), false);
      return;
    }
    devices = devices_to_upgrade(checked.choice);
    // Reached when all were done before and are to be left out: 3 chosen less 3 done leaves 0. run
    // needs at least one device, as it reads devices_.front().
    if (devices.empty()) {
      parts_.progress_label->setText(UpgradeJobTr::tr("Progress:"));
      parts_.details->add(UpgradeJobTr::tr("Every device already runs this image: nothing was sent."));
      back_to_idle();
      emit finished(true, QString(), false);
      platform::message_box("Every selected device already runs this image (the history says so); nothing was sent.");
      return;
    }
  } else {
    devices.push_back({request_.device, request_.device_row});
  }
  run(std::move(sent), recorded, std::move(devices));
}

bool UpgradeJob::ask_many(UpgradeChoice& choice, qint64 image_size) {
  const bool confirm = request_.reboot && can_confirm_();
  ConfirmFacts facts{image_name_, image_size, request_.reboot, confirm, {}};
  const std::optional<RolloutChoice> rollout = confirm_upgrade(parts_.window, choice, facts, rollout_);
  if (!rollout) return false;
  // Kept for run, which plans from it, and as the values the next question opens with.
  rollout_ = *rollout;
  // A stop or a close may have come while the question was open, and then even a yes starts
  // nothing.
  return !stopped_ && !closing_;
}

void UpgradeJob::run(Image image, const site::HistoryImage& recorded, std::vector<ChosenDevice> devices) {
  devices_ = std::move(devices);
  // devices_, statuses_ and times_ run in step, in the order of plan.targets: the engine's number
  // for a device is its index in each of them.
  statuses_.assign(devices_.size(), DeviceStatus{});
  times_.assign(devices_.size(), Times{});
  confirm_ = many_ && request_.reboot && can_confirm_();
  // The first attempt plus the retries: with RETRIES at 2 a device would get 3. A device upgraded
  // alone gets 1.
  const int attempts_allowed = many_ ? RETRIES + 1 : 1;
  for (DeviceStatus& s : statuses_) s.attempts_allowed = attempts_allowed;

  fleet::RunPlan plan;
  for (const ChosenDevice& d : devices_) plan.targets.push_back(d.target);
  plan.image = std::move(image);
  plan.recorded.program = "ketra-upgrade-tool";
  plan.recorded.image = recorded;
  plan.attempt.reboot = request_.reboot;
  // journal_ is lent by address, like port_ and upgrade_ below, so they must stay until run_ is
  // gone.
  plan.journal = &journal_;
  plan.devices = site_memory_;
  if (many_) {
    plan.jobs = static_cast<std::size_t>(devices_at_a_time_);
    plan.retries = RETRIES;
    if (confirm_) {
      plan.confirm_within = confirm_within_;
      plan.shared_port = port_.get();
    }
    // Planned from the count of devices left after the question, the one its text was made with,
    // so the waves are those the user agreed to.
    const RolloutPlan rollout = rollout_plan(rollout_, devices_.size());
    plan.wave_ends = rollout.wave_ends;
    plan.max_failures = rollout.max_failures;
  } else {
    // The window's own connection: its boxes ("AppUpgrade::connect error!")
    // and its timeouts. Its device is not waited for after a reboot.
    plan.jobs = 1;
    plan.attempt.stall_timeout = std::chrono::milliseconds(upgrade_.stall_timeout());
    plan.attempt.connection = &upgrade_;
  }

  if (links_) {
    plan.attempt.links = links_;
    plan.attempt.connection = nullptr;
  }
  // The run goes before its feed: it holds a reference to *feed_, which the next statement
  // replaces.
  run_.reset();  // the last one's, over
  feed_ = std::make_unique<FleetFeed>(devices_.size(), attempts_allowed,
                                      [this](FleetFeed::Changes& changes) { take(changes); });
  // One device: Reboot is read as its success arrives.
  if (!many_) feed_->decide_reboot([this] { return reboot_mirror_.load(); });
  run_ = std::make_unique<fleet::FleetRun>(std::move(plan), *feed_);
  if (confirm_) {
    // The listener keeps a bare pointer to the run, so over and end_for_close take it away before
    // run_ is reset. It is in place before the run starts, so that no early answer is lost.
    fleet::FleetRun* run = run_.get();
    search_.set_answer_listener([run](const sockaddr_in& from) { run->heard_from(from.sin_addr.s_addr); });
    run_->prepare();  // shared: it cannot fail for want of a port
  }
  for (const ChosenDevice& d : devices_) {
    if (d.row != 0) parts_.table->set_status(d.row, DeviceStatus{});
  }
  counts_ = run_->counts();
  if (many_) {
    failed_rows_.clear();
    parts_.bar->show(counts_);
    // The Status cells are what the run is about: in sight, if the list scrolls.
    platform::ui::ListCtrl* list = parts_.table->list();
    if (const int row = list->FindItemBySerial(devices_.front().row); row >= 0) {
      list->scrollTo(list->model()->index(row, DeviceTable::COLUMN_STATUS), QAbstractItemView::EnsureVisible);
    }
    quiet_->start();
  }
  // Set before the engine starts, since in_flight, stop and cut go by the stage from the first
  // device on.
  stage_ = Stage::running;
  run_->start();
}

// Takes in a batch of changes: first the status of each device in it, then the history's error,
// the counts and the end of the run. A batch that arrives once closing has begun is dropped.
void UpgradeJob::take(FleetFeed::Changes& changes) {
  if (closing_ || !run_) return;
  platform::ui::ListCtrl* list = parts_.table->list();
  // The list is repainted once for the batch, not for each cell, so nothing between here and
  // SetRedraw(true) may return early.
  list->SetRedraw(false);
  const site::UtcTime now = site::utc_now();
  for (auto& [device, status] : changes.devices) {
    if (device >= devices_.size()) continue;
    statuses_[device] = status;
    const ChosenDevice& chosen = devices_[device];
    if (chosen.row != 0) parts_.table->set_status(chosen.row, status);
    Times& times = times_[device];
    // started is set once and keeps its value through retries. A device first seen as settled gets
    // the same time for started and ended.
    if (status.stage != DeviceStatus::Stage::waiting && !times.started) times.started = now;
    if (status.stage == DeviceStatus::Stage::settled) times.ended = now;
    if (!many_) show_device(status);
    if (status.stage != DeviceStatus::Stage::settled || !status.outcome) continue;
    const fleet::DeviceOutcome& outcome = *status.outcome;
    if (many_) parts_.details->add(device_name(chosen.target) + QStringLiteral(": ") + device_status_text(status));
    // The engine has recorded it; the column learns of it here.
    if (outcome.attempts > 0) {
      // With 0 attempts the device was not tried, so the history column has nothing to learn.
      history_.note(chosen.target, image_name_, fleet::history_result(outcome.result));
    }
  }
  list->SetRedraw(true);
  if (changes.history_not_kept) history_.not_kept(*changes.history_not_kept);
  if (run_) counts_ = run_->counts();
  if (many_) parts_.bar->show(counts_);
  // Comes last, as many_over reads the statuses this batch has just stored.
  if (changes.over) over();
}

// Turns a status of the one device into a label and a position. A device that says it is sending
// at 40 shows the sending phase and 40; a failure reported next shows the failure phase with the
// bar still at 40.
void UpgradeJob::show_device(const DeviceStatus& status) {
  Shown shown;
  // The bar: the device's last position, which a result leaves as it is.
  const bool said = status.said != DeviceStatus::Stage::waiting;
  if (said) shown.position = status.percent;
  if (status.reported) {
    shown.phase = *status.reported ? UpgradePhase::success : UpgradePhase::failure;
  } else if (said) {
    shown.phase = status.said == DeviceStatus::Stage::burning ? UpgradePhase::burning : UpgradePhase::sending;
  } else {
    return;  // nothing the device said yet
  }
  if (shown_phase_ == shown.phase && !shown.position) return;
  show_here(shown);
}

void UpgradeJob::show_status(const UpgradeStatus& status) {
  status_.change([&status](Shown& shown) {
    shown.phase = status.phase;
    // A result's own position is not taken over, so the bar stays where sending or burning left
    // it.
    if (status.phase == UpgradePhase::sending || status.phase == UpgradePhase::burning) {
      shown.position = status.position;
    }
  });
}

void UpgradeJob::show_here(const Shown& status) {
  const QString label = QString::fromLatin1(status_label_text(status.phase));
  QProgressBar* bar = parts_.progress;
  // Held to the bar's own range: on a bar from 0 to 100, a position of 130 shows 100.
  if (status.position) bar->setValue(qBound(bar->minimum(), int(*status.position), bar->maximum()));
  shown_phase_ = status.phase;
  if (parts_.progress_label->text() != label) {
    parts_.progress_label->setText(label);
    parts_.details->add(UpgradeJobTr::tr("Device: %1 %2%").arg(label).arg(bar->value()));
  }
  emit status_shown(parts_.progress_label->text(), bar->value());
}

void UpgradeJob::over() {
  // The listener goes first, as it points at the run. Outcomes are read after join, when the
  // engine has ended. run_ itself stays until the next run or the close.
  if (confirm_) search_.set_answer_listener({});
  run_->join();
  const std::vector<fleet::DeviceOutcome> outcomes = run_->outcomes();
  counts_ = run_->counts();
  if (many_) {
    many_over(counts_);
  } else {
    one_over(outcomes.front());
  }
}

void UpgradeJob::one_over(const fleet::DeviceOutcome& outcome) {
  using fleet::Reason;
  const bool silent = outcome.reason == Reason::silent_while_sending || outcome.reason == Reason::silent_after_image;
  // A device dropped for silence shows "Failure:" without having said so itself.
  if (silent) show_here({UpgradePhase::failure, std::nullopt});
  // A silent device has just been given the failure phase above, so it counts as answered here and
  // the log line ends in its label.
  const bool answered = shown_phase_ == UpgradePhase::success || shown_phase_ == UpgradePhase::failure;
  parts_.details->add(answered ? UpgradeJobTr::tr("Upgrade over: %1").arg(parts_.progress_label->text())
                               : UpgradeJobTr::tr("Upgrade over before the device answered."));
  back_to_idle();
  emit finished(false, QString(), false);
  // A box is shown for a connection that failed or broke and for silence; other endings, such as a
  // result the device gave itself, get none.
  switch (outcome.reason) {
    case Reason::connect_refused:
    case Reason::connect_timed_out:
    case Reason::connect_failed:
    case Reason::no_socket: platform::message_box("Connect failure!"); break;
    case Reason::lost_while_sending: platform::message_box("Send failure!"); break;
    case Reason::silent_while_sending:
    case Reason::silent_after_image:
      platform::message_box(stall_box_text(upgrade_.stall_timeout()).toUtf8().constData());
      break;
    default: break;
  }
}

void UpgradeJob::many_over(const fleet::RunCounts& counts) {
  quiet_->stop();
  parts_.bar->show_end(counts);
  // The rows that did not succeed are left highlighted: Upgrade again retries just them.
  failed_rows_.clear();
  QStringList not_succeeded;  // in the order of the run, as the summary names them
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const DeviceStatus& status = statuses_[i];
    // Goes by the verdict and not by the result: a device that took the image but did not come
    // back after its reboot stays highlighted. So does one without an outcome.
    if (status.outcome && fleet::verdict_of(*status.outcome) == fleet::Verdict::succeeded) continue;
    if (devices_[i].row != 0) failed_rows_.insert(devices_[i].row);
    not_succeeded << device_name(devices_[i].target) + QStringLiteral(": ") + device_status_text(status);
  }
  report_devices_ = devices_;
  back_to_idle();
  const QString summary = run_summary_text(counts) + not_succeeded_text(not_succeeded);
  parts_.details->add(UpgradeJobTr::tr("Upgrade over: %1").arg(summary));
  emit finished(true, summary, counts.all_succeeded() && !counts.halt);
}

void UpgradeJob::back_to_idle() {
  const bool many = many_;
  stage_ = Stage::idle;
  parts_.allow_image_choice(true);
  if (many) {
    button_is_upgrade();
  } else {
    parts_.upgrade_button->set_busy(false);
  }
}

void UpgradeJob::button_is_stop() {
  QPushButton* button = parts_.upgrade_button->button();
  button->setText(UpgradeJobTr::tr("&Stop"));
  // Enter never stops a run, not even with Stop focused: it is pressed on
  // purpose (a click, Space, Alt+S), or not at all.
  button->setDefault(false);
  button->setAutoDefault(false);
  button->setAccessibleName(UpgradeJobTr::tr("Stop"));
  button->setAccessibleDescription(
      UpgradeJobTr::tr("Starts no further device; those in progress finish"));
}

void UpgradeJob::button_is_upgrade() {
  QPushButton* button = parts_.upgrade_button->button();
  button->setText(UpgradeJobTr::tr("&Upgrade"));
  button->setEnabled(true);
  button->setAutoDefault(true);
  button->setDefault(true);
  button->setAccessibleName(UpgradeJobTr::tr("Upgrade"));
  button->setAccessibleDescription(
      UpgradeJobTr::tr("Checks the image file and sends it to the device at the address, or to every highlighted "
                     "device"));
}

// Acts on a job of many alone. During the check it calls the check off; during a run it lets the
// devices in progress finish. The button is disabled until the job is over, so one press is
// enough.
void UpgradeJob::stop() {
  if (!many()) return;
  parts_.details->add(UpgradeJobTr::tr("Stop: no further device is started; those in progress finish."));
  stopped_ = true;
  checker_.request_stop();
  if (run_ && stage_ == Stage::running) run_->stop_starting();
  QPushButton* button = parts_.upgrade_button->button();
  button->setEnabled(false);
  button->setText(UpgradeJobTr::tr("Stopping"));
  button->setAccessibleName(UpgradeJobTr::tr("Stopping"));
}

// Does what stop does without touching the button or the details, and for one device too. stopped_
// is set just for the check, as a run reports its own endings.
void UpgradeJob::stop_starting() {
  if (stage_ == Stage::checking) {
    stopped_ = true;
    checker_.request_stop();
  }
  if (run_ && stage_ == Stage::running) run_->stop_starting();
}

void UpgradeJob::cut() {
  checker_.request_stop();
  stopped_ = stopped_ || stage_ == Stage::checking;
  if (run_ && stage_ == Stage::running) run_->cut();
}

InFlight UpgradeJob::in_flight() const {
  InFlight f;
  if (stage_ == Stage::checking) {
    if (many_) {
      // All requested rows count while the check goes on, as the final choice is not made yet: 12
      // highlighted rows give 12 not started.
      f.not_started = static_cast<int>(request_.rows.size());
    } else {
      f.in_progress = 1;
    }
    return f;
  }
  if (stage_ != Stage::running) return f;
  // In a run of many, one device waiting, one holding the whole image with no result yet and one
  // settled give not_started 1, in_progress 1 and one entry in have_image. A rebooting device is
  // in progress but stays out of have_image.
  for (std::size_t i = 0; i < statuses_.size(); ++i) {
    const DeviceStatus& s = statuses_[i];
    // One device starts at once: in line only on its way to its first event.
    if (s.stage == DeviceStatus::Stage::waiting && many_) {
      ++f.not_started;
    } else if (s.stage != DeviceStatus::Stage::settled) {
      ++f.in_progress;
      // It has the whole image and has not said how it ended: it may be writing it.
      if (s.has_image && !s.reported && s.stage != DeviceStatus::Stage::rebooting) {
        f.have_image.push_back(devices_[i].target);
      }
    }
  }
  return f;
}

std::unordered_set<std::uint64_t> UpgradeJob::rows() const {
  std::unordered_set<std::uint64_t> kept;
  // Empty during the check too: the rows are not settled until run has set devices_.
  if (stage_ != Stage::running) return kept;
  for (const ChosenDevice& d : devices_) {
    if (d.row != 0) kept.insert(d.row);
  }
  return kept;
}

RunReport UpgradeJob::report() const {
  RunReport report;
  report.image = image_name_.toStdString();
  report.sha256 = image_sha256_;
  for (std::size_t i = 0; i < report_devices_.size() && i < statuses_.size(); ++i) {
    const fleet::Target& t = report_devices_[i].target;
    ReportRow line;
    line.id = t.id.value_or(""), line.ip = t.ip, line.mac = t.mac.value_or("");
    if (const std::optional<fleet::DeviceOutcome>& o = statuses_[i].outcome) {
      line.result = fleet::result_name(o->result);
      if (o->reason != fleet::Reason::none) line.reason = fleet::reason_name(o->reason);
      // A success that did not do all that was asked says why not.
      const fleet::Verdict verdict = fleet::verdict_of(*o);
      if (o->result == fleet::Result::success && verdict != fleet::Verdict::succeeded) {
        // So a success whose device did not come back carries the verdict's name as its reason, in
        // place of one set above.
        line.reason = fleet::verdict_name(verdict);
      }
    }
    line.started = times_[i].started;
    if (line.started) line.ended = times_[i].ended;
    report.rows.push_back(std::move(line));
  }
  return report;
}

void UpgradeJob::save_report(const ReportChooser& chooser) {
  if (!has_report()) return;
  const QString name = QStringLiteral("ketra-report-%1.csv")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
  const QString folder = QFileInfo(request_.image_path).absolutePath();
  const QString path = chooser ? chooser(name)
                               : QFileDialog::getSaveFileName(parts_.window, UpgradeJobTr::tr("Save report"),
                                                              QDir(folder).filePath(name), UpgradeJobTr::tr("CSV (*.csv)"));
  if (path.isEmpty()) return;
  const QString why = save_run_report(path, report());
  if (why.isEmpty()) {
    parts_.details->add(UpgradeJobTr::tr("Report saved: %1").arg(path));
    return;
  }
  parts_.details->add(UpgradeJobTr::tr("Report not saved: %1").arg(why));
  platform::message_box(UpgradeJobTr::tr("The report could not be saved to %1: %2.").arg(path, why).toUtf8().constData());
}

void UpgradeJob::show_summary(const QString& summary, bool all_succeeded, const ReportChooser& chooser) {
  // Without a bound queue the summary goes out as a plain box, without the two buttons.
  platform::ui::MessageBoxQueue* boxes = platform::ui::MessageBoxQueue::bound();
  if (!boxes) {
    platform::message_box(summary.toUtf8().constData());
    return;
  }
  platform::ui::MessageBoxQueue::Look look;
  look.information = all_succeeded;
  // Copy leaves the box open: the summary is still being read.
  look.buttons.push_back({UpgradeJobTr::tr("&Copy"), QStringLiteral("summary_copy"),
                          [summary] { QGuiApplication::clipboard()->setText(summary); }, true});
  look.buttons.push_back({UpgradeJobTr::tr("Save &report..."), QStringLiteral("summary_save_report"),
                          [this, chooser] { save_report(chooser); }});
  boxes->post(summary, std::move(look));
}

void UpgradeJob::select_failed() {
  platform::ui::ListCtrl* list = parts_.table->list();
  list->SelectItems(failed_rows_);
  // In sight: they are what the user looks at next.
  int top = -1;
  // failed_rows_ has no order and may name rows no longer in the list, which give a negative
  // index, so the topmost is searched for: indexes 7, -1 and 3 leave top at 7, 7, then 3.
  for (const std::uint64_t serial : failed_rows_) {
    const int row = list->FindItemBySerial(serial);
    if (row >= 0) top = top < 0 ? row : std::min(top, row);
  }
  if (top >= 0) list->scrollTo(list->model()->index(top, DeviceTable::COLUMN_STATUS), QAbstractItemView::EnsureVisible);
}

void UpgradeJob::end_for_close() {
  if (closing_) return;
  // Set before anything is waited for: take then drops what arrives, and start and ask_many turn
  // new work away.
  closing_ = true;
  checker_.request_stop();
  if (checker_.joinable()) checker_.join();
  // Has to come before run_ is reset: the search would otherwise call into a run that no longer
  // exists.
  if (confirm_) search_.set_answer_listener({});
  // A connect is called off, even one not yet begun, and the dropped
  // connection makes a send fail; the engine records what was cut short.
  run_.reset();  // cuts what still runs and joins
  feed_.reset();  // nothing it still holds is shown now
  if (stage_ != Stage::idle && !many_) parts_.upgrade_button->set_busy(false);
  stage_ = Stage::idle;
}
