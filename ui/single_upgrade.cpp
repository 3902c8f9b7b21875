#include "ui/single_upgrade.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "fleet/history_entries.h"
#include "fleet/outcome.h"
#include "platform/message_box.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/ip_address_ctrl.h"
#include "ui/details_pane.h"
#include "ui/device_table.h"
#include "ui/history_column.h"
#include "ui/image_check_text.h"
#include "ui/run_bar.h"
#include "ui/upgrade_texts.h"

SingleUpgrade::SingleUpgrade(AppUpgrade& upgrade, DialogParts parts, HistoryColumn& history, QObject* parent)
    : QObject(parent),
      upgrade_(upgrade),
      parts_(std::move(parts)),
      history_(history),
      status_([this](const Shown& status) { show_here(status); }),
      journal_(history.journal_path()) {
  // The engine asks for the box as a success arrives; it must not touch the widget.
  connect(parts_.reboot, &QCheckBox::toggled, this, [this](bool checked) { reboot_mirror_.store(checked); });
  reboot_mirror_.store(parts_.reboot->isChecked());
}

SingleUpgrade::~SingleUpgrade() { end_for_close(); }

void SingleUpgrade::start() {
  if (running_ || closing_) return;  // one upgrade at a time
  running_ = true;
  parts_.upgrade_button->set_busy(true);
  // Each upgrade starts from nothing: a failure before the device says a word
  // must not leave the last upgrade's "Success:" standing, nor a many-device
  // run's count on the bar or its outcome in the device's row.
  parts_.progress_label->setText(QStringLiteral("Progress:"));
  shown_phase_.reset();
  has_image_.store(false);
  parts_.bar->restore();
  parts_.progress->setValue(0);
  for (const DeviceRow* row : parts_.table->with_ip(parts_.device_ip->text().toStdString())) {
    parts_.table->clear_status(row->serial);
  }

  // The whole path, in the bytes the file system knows it by.
  const std::string path = QFile::encodeName(parts_.image_path->text()).toStdString();
  checker_ = std::jthread([this, path](std::stop_token stop) {
    // Its SHA-256, from the same pass, is how the history knows it.
    ImageCheckResult checked = check_image(path, KeepImage::yes, load_trusted_keys(), {.sha256 = true}, stop);
    if (stop.stop_requested()) return;  // the window closes: nobody waits for the answer
    parts_.post([this, checked = std::move(checked)]() mutable { image_checked(std::move(checked)); });
  });
  parts_.details->add(QStringLiteral("Upgrade started: image %1, device %2.")
                          .arg(parts_.image_path->text().isEmpty() ? QStringLiteral("(none)")
                                                                   : parts_.image_path->text(),
                               parts_.device_ip->text().isEmpty() ? QStringLiteral("(no address)")
                                                                  : parts_.device_ip->text()));
}

void SingleUpgrade::image_checked(ImageCheckResult checked) {
  if (checker_.joinable()) checker_.join();
  for (const KeyFileProblem& problem : checked.key_problems) parts_.details->add(key_problem_text(problem));
  parts_.show_image_check(image_check_line(checked));
  if (checked.refused()) {
    end();
    tell_image_refused(checked);
    return;
  }
  emit image_accepted();
  // Read only now that the image is good, as the user may have changed it meanwhile.
  fleet::Target target;
  target.ip = parts_.device_ip->text().toLatin1().toStdString();
  // The highlighted row of that address names the device.
  for (const DeviceRow* row : parts_.table->selected()) {
    if (row->ip != target.ip) continue;
    const fleet::Target named = row->target();
    if (named.id) target.id = named.id;
    if (named.mac) target.mac = named.mac;
  }
  target_ = target;
  const QString path = parts_.image_path->text();
  image_name_ = QFileInfo(path).fileName();

  fleet::RunPlan plan;
  plan.targets = {std::move(target)};
  plan.image = std::move(std::get<Image>(checked.read));
  plan.recorded.program = "ketra-upgrade-tool";
  plan.recorded.image = fleet::history_image_of(QFile::encodeName(path).toStdString(), plan.image, checked.signer());
  plan.attempt.reboot = parts_.reboot->isChecked();
  plan.attempt.stall_timeout = std::chrono::milliseconds(upgrade_.stall_timeout());
  // The window's own connection: its boxes ("AppUpgrade::connect error!") and its timeouts.
  plan.attempt.connection = &upgrade_;
  plan.jobs = 1;
  plan.journal = &journal_;
  run_.reset();  // the last one's, over
  run_ = std::make_unique<fleet::FleetRun>(std::move(plan), static_cast<fleet::FleetObserver&>(*this));
  run_->start();
}

void SingleUpgrade::progress(std::size_t, fleet::Phase phase, int percent) {
  if (phase == fleet::Phase::burning || percent >= 100) has_image_.store(true);
  status_.change([phase, percent](Shown& shown) {
    shown.phase = phase == fleet::Phase::burning ? UpgradePhase::burning : UpgradePhase::sending;
    shown.position = percent;
  });
}

// A result leaves the bar where the device's last position put it.
void SingleUpgrade::reported(std::size_t, bool success) {
  status_.change([success](Shown& shown) { shown.phase = success ? UpgradePhase::success : UpgradePhase::failure; });
}

bool SingleUpgrade::reboot_now(std::size_t, bool) { return reboot_mirror_.load(); }

void SingleUpgrade::history_not_kept(const fleet::AppendResult& why) {
  parts_.post([this, why] { history_.not_kept(why); });
}

// Posted behind every status change of the run, so the label shows the last
// by the time this runs.
void SingleUpgrade::run_over() {
  parts_.post([this] { over(); });
}

void SingleUpgrade::show_status(const UpgradeStatus& status) {
  status_.change([&status](Shown& shown) {
    shown.phase = status.phase;
    if (status.phase == UpgradePhase::sending || status.phase == UpgradePhase::burning) {
      shown.position = status.position;
    }
  });
}

bool SingleUpgrade::reboot_ticked() { return reboot_mirror_.load(); }

void SingleUpgrade::show_here(const Shown& status) {
  const QString label = QString::fromLatin1(status_label_text(status.phase));
  QProgressBar* bar = parts_.progress;
  if (status.position) bar->setValue(qBound(bar->minimum(), int(*status.position), bar->maximum()));
  shown_phase_ = status.phase;
  if (parts_.progress_label->text() != label) {
    parts_.progress_label->setText(label);
    parts_.details->add(QStringLiteral("Device: %1 %2%").arg(label).arg(bar->value()));
  }
  emit status_shown(parts_.progress_label->text(), bar->value());
}

void SingleUpgrade::over() {
  run_->join();
  const fleet::DeviceOutcome outcome = run_->outcomes().front();
  using fleet::Reason;
  const bool silent = outcome.reason == Reason::silent_while_sending || outcome.reason == Reason::silent_after_image;
  // A device dropped for silence shows "Failure:" without having said so itself.
  if (silent) show_here({UpgradePhase::failure, std::nullopt});
  if (outcome.attempts > 0) history_.note(target_, image_name_, fleet::history_result(outcome.result));
  end();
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

void SingleUpgrade::end() {
  running_ = false;
  parts_.upgrade_button->set_busy(false);
  const bool answered = shown_phase_ == UpgradePhase::success || shown_phase_ == UpgradePhase::failure;
  parts_.details->add(answered ? QStringLiteral("Upgrade over: ") + parts_.progress_label->text()
                               : QStringLiteral("Upgrade over before the device answered."));
  emit finished();
}

InFlight SingleUpgrade::in_flight() const {
  InFlight f;
  f.in_progress = 1;
  // The device said it has it all: it may be writing it.
  if (has_image_.load()) f.have_image.push_back(target_);
  return f;
}

void SingleUpgrade::end_for_close() {
  if (closing_) return;
  closing_ = true;
  checker_.request_stop();
  if (checker_.joinable()) checker_.join();
  // A connect is called off, even one not yet begun, and the dropped
  // connection makes a send fail; the engine records what was cut short.
  if (run_) run_->cut();
  run_.reset();
  if (running_) parts_.upgrade_button->set_busy(false);
  running_ = false;
}
