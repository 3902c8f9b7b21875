#include "ui/single_upgrade.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "fleet/history/history_journal.h"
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
      status_([this](const Shown& status) { show_here(status); }) {
  // The receive thread reads the box when a success arrives; it must not touch the widget.
  connect(parts_.reboot, &QCheckBox::toggled, this, [this](bool checked) { reboot_mirror_.store(checked); });
  reboot_mirror_.store(parts_.reboot->isChecked());
}

SingleUpgrade::~SingleUpgrade() { end_for_close(); }

void SingleUpgrade::start() {
  if (running_ || closing_) return;  // one upgrade at a time
  running_ = true;
  my_connection_ = 0;
  parts_.upgrade_button->set_busy(true);
  // Each upgrade starts from nothing: a failure before the device says a word
  // must not leave the last upgrade's "Success:" standing, nor a many-device
  // run's count on the bar or its outcome in the device's row.
  parts_.progress_label->setText(QStringLiteral("Progress:"));
  parts_.bar->restore();
  parts_.progress->setValue(0);
  shown_phase_.reset();
  record_.reset();
  for (const DeviceRow* row : parts_.table->with_ip(parts_.device_ip->text().toStdString())) {
    parts_.table->clear_status(row->serial);
  }

  // The whole path, in the bytes the file system knows it by.
  const std::string path = QFile::encodeName(parts_.image_path->text()).toStdString();
  worker_ = std::jthread([this, path](std::stop_token stop) {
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
  if (worker_.joinable()) worker_.join();
  for (const KeyFileProblem& problem : checked.key_problems) parts_.details->add(key_problem_text(problem));
  parts_.show_image_check(image_check_line(checked));
  if (checked.refused()) {
    end();
    tell_image_refused(checked);
    return;
  }
  Image image = std::move(std::get<Image>(checked.read));
  emit image_accepted();
  // Read only now that the image is good, as the user may have changed it meanwhile.
  const QByteArray ip = parts_.device_ip->text().toLatin1();
  Record record;
  record.target.ip = ip.toStdString();
  // The highlighted row of that address names the device.
  for (const DeviceRow* row : parts_.table->selected()) {
    if (row->ip != record.target.ip) continue;
    const fleet::Target named = row->target();
    if (named.id) record.target.id = named.id;
    if (named.mac) record.target.mac = named.mac;
  }
  record.recorded.program = "ketra-upgrade-tool";
  record.recorded.image = fleet::history_image_of(QFile::encodeName(parts_.image_path->text()).toStdString(), image,
                                                  checked.signer());
  record.recorded.reboot_asked = parts_.reboot->isChecked();
  record.facts.image_bytes = IMAGE_TRAILER_SIZE + std::uint64_t{image.trailer().image_len()};
  record.start = fleet::utc_now();
  record.started = std::chrono::steady_clock::now();
  record_ = std::move(record);
  reboot_sent_.store(false);
  ended_how_.store(-1);
  // The image goes with the worker, which alone sends it, and is freed there
  // once it is out: an image may be gigabytes.
  worker_ = std::jthread([this, ip, image = std::move(image)](std::stop_token stop) {
    Outcome outcome = Outcome::sent;
    std::uint64_t connection = 0;
    if (upgrade_.connect(ip.constData(), UPGRADE_PORT, stop) != 0) {
      outcome = Outcome::connect_failed;
    } else {
      connection = connections_opened_.fetch_add(1) + 1;
      if (upgrade_.send_image(image, stop) != 0) outcome = Outcome::send_failed;
    }
    parts_.post([this, outcome, connection] { finish(outcome, connection); });
  });
}

void SingleUpgrade::finish(Outcome outcome, std::uint64_t connection) {
  if (worker_.joinable()) worker_.join();  // it has handed over its last change
  if (record_) {
    if (outcome == Outcome::connect_failed) {
      record_->facts.connect = upgrade_.last_connect_result();
      if (record_->facts.connect == platform::ConnectResult::ok) record_->facts.connect = platform::ConnectResult::failed;
      record_->facts.connect_errno = upgrade_.last_connect_errno();
    } else {
      record_->facts.phase = fleet::Phase::sending;
      record_->facts.sent_all = outcome == Outcome::sent;
    }
  }
  if (outcome == Outcome::sent) {
    // The device's part follows: the upgrade is over with its result.
    my_connection_ = connection;
    check_over();
    return;
  }
  end();
  if (outcome == Outcome::connect_failed) platform::message_box("Connect failure!");
  // A device dropped for silence fails the send; its own box has said why.
  if (outcome == Outcome::send_failed && connection != stalled_connection_) platform::message_box("Send failure!");
}

// A burst of records leaves one value behind: the stage the device reported
// last, and the last position it gave.
void SingleUpgrade::show_status(const UpgradeStatus& status) {
  status_.change([&status](Shown& shown) {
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

bool SingleUpgrade::reboot_ticked() {
  const bool ticked = reboot_mirror_.load();
  if (ticked) reboot_sent_.store(true);
  return ticked;
}

// Once per connection. Only a device that went silent has anything to show:
// a plain end follows the result the label shows already.
void SingleUpgrade::connection_ended(ConnectionEnd how) {
  unacknowledged_at_end_.store(upgrade_.unacknowledged_at_end());
  acknowledged_at_end_.store(upgrade_.acknowledged_at_end());
  ended_how_.store(static_cast<int>(how));
  // As with a result: what the label is to show waits first.
  if (how == ConnectionEnd::stalled) status_.change([](Shown& shown) { shown.phase = UpgradePhase::failure; });
  const std::uint64_t ended = connections_ended_.fetch_add(1) + 1;
  note_device_done(ended);
  if (how != ConnectionEnd::stalled) {
    parts_.post([this] { check_over(); });
    return;
  }
  const std::int64_t bound_ms = upgrade_.stall_timeout();
  parts_.post([this, bound_ms, ended] { device_stalled(bound_ms, ended); });
}

void SingleUpgrade::note_device_done(std::uint64_t connection) {
  std::uint64_t known = device_done_.load();
  while (connection > known && !device_done_.compare_exchange_weak(known, connection)) {
  }
}

void SingleUpgrade::device_stalled(std::int64_t bound_ms, std::uint64_t connection) {
  stalled_connection_ = connection;
  check_over();
  platform::message_box(stall_box_text(bound_ms).toUtf8().constData());
}

void SingleUpgrade::show_here(const Shown& status) {
  if (record_) {
    fleet::AttemptFacts& facts = record_->facts;
    switch (status.phase) {
      case UpgradePhase::sending:
        facts.phase = fleet::Phase::sending;
        if (status.position && *status.position >= 100) facts.reported_all_sent = true;
        break;
      case UpgradePhase::burning: facts.phase = fleet::Phase::burning; break;
      case UpgradePhase::success: facts.result = true; break;
      case UpgradePhase::failure:
        // A device dropped for silence shows "Failure:" without saying so itself.
        if (ended_how_.load() != static_cast<int>(ConnectionEnd::stalled)) facts.result = false;
        break;
    }
  }
  const QString label = QString::fromLatin1(status_label_text(status.phase));
  QProgressBar* bar = parts_.progress;
  if (status.position) bar->setValue(qBound(bar->minimum(), int(*status.position), bar->maximum()));
  shown_phase_ = status.phase;
  if (parts_.progress_label->text() != label) {
    parts_.progress_label->setText(label);
    parts_.details->add(QStringLiteral("Device: %1 %2%").arg(label).arg(bar->value()));
  }
  emit status_shown(parts_.progress_label->text(), bar->value());
  check_over();
}

// Sent, and the device has given its result or its connection has ended.
// A result still waiting to be shown ends the upgrade when it is shown, so
// the label, Details and the history all have it.
void SingleUpgrade::check_over() {
  if (running_ && my_connection_ != 0 && device_done_.load() >= my_connection_ && !status_.pending()) end();
}

void SingleUpgrade::end() {
  running_ = false;
  parts_.upgrade_button->set_busy(false);
  record();
  const bool answered = shown_phase_ == UpgradePhase::success || shown_phase_ == UpgradePhase::failure;
  parts_.details->add(answered ? QStringLiteral("Upgrade over: ") + parts_.progress_label->text()
                               : QStringLiteral("Upgrade over before the device answered."));
  emit finished();
}

InFlight SingleUpgrade::in_flight() const {
  InFlight f;
  f.in_progress = 1;
  // Sent whole, or the device said it has it all: it may be writing it.
  if (record_ && (record_->facts.sent_all || record_->facts.reported_all_sent ||
                  record_->facts.phase == fleet::Phase::burning)) {
    f.have_image.push_back(record_->target);
  }
  return f;
}

void SingleUpgrade::end_for_close() {
  if (closing_) return;
  closing_ = true;
  // The stop calls off a connect, even one not yet begun, and dropping the
  // connection makes a pending send fail.
  worker_.request_stop();
  upgrade_.disconnect();
  if (worker_.joinable()) worker_.join();
  // A device cut off by the close is recorded as such.
  if (record_ && running_) record_->facts.interrupted = true;
  record();
  if (running_) parts_.upgrade_button->set_busy(false);
  running_ = false;
}

void SingleUpgrade::record() {
  if (!record_ || record_->recorded_already) return;
  Record& single = *record_;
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
  fleet::HistoryJournal journal(history_.journal_path());
  const fleet::HistoryEntry entry = fleet::history_entry_of(single.recorded, single.target, outcome, single.start, took);
  const fleet::JournalAppend appended = journal.append(entry);
  if (closing_) return;  // the rows go with the window
  if (appended.first_failure) history_.not_kept(appended.result);
  history_.note(entry);
}
