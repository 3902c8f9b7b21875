// The dialog upgrading several highlighted devices at once: which devices it
// takes and what it asks first, each row's Status, the summary and the rows
// left highlighted, Stop, closing during a run, a Search during a run, the
// list's menu, and the history of every upgrade. Simulated devices on
// loopback addresses of the tests' own, port 9800; the rows' words as a table.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QGuiApplication>
#include <QTimer>
#include <QMenu>
#include <QHeaderView>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QElapsedTimer>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/form_question.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/message_box_queue.h"
#include "platform/ui/question_box.h"
#include "tests/support/device_sim_process.h"
#include "tests/support/wait.h"
#include "tests/ui/close_answers.h"
#include "tests/ui/dialog_harness.h"
#include "site/device_store.h"
#include "site/history_journal.h"
#include "site/journal_location.h"
#include "site/store_location.h"
#include "tests/ui/site_harness.h"
#include "tests/ui/ui_test_support.h"
#include "ui/details_pane.h"
#include "ui/device_table.h"
#include "ui/run_report.h"
#include "ui/device_status_text.h"
#include "ui/status_look.h"
#include "ui/fleet_feed.h"
#include "ui/rollout_choice.h"
#include "ui/upgrade_choice.h"
#include "cli/text/upgrade_summary.h"
#include "fleet/loopback_device.h"
#include <QContextMenuEvent>

using platform::ui::ListCtrl;
using ui_test::Harness;
using ui_test::SimDevice;

static const ui_test::PrivateUserFolders user_folders;

namespace {

// Device k's address, the same throughout the run.
QString device_ip(int k) {
  static ui_test::AddressBook addresses;
  return ui_test::qstr(addresses["device " + std::to_string(k)]);
}

using ui_test::Answers;
using ui_test::Boxes;

// Highlights the rows of these devices, and only those.
void select_devices(Harness& h, const QList<int>& devices) {
  ListCtrl* list = h.list();
  list->clearSelection();
  QItemSelection selection;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    for (const int k : devices) {
      if (list->GetItemText(row, 1) != device_ip(k)) continue;
      const QModelIndex index = list->model()->index(row, 0);
      selection.select(index, index);
    }
  }
  list->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QString status_of(Harness& h, int k) {
  for (int row = 0; row < h.list()->GetItemCount(); ++row) {
    if (h.list()->GetItemText(row, 1) == device_ip(k)) return h.list()->GetItemText(row, CMainDlg::COLUMN_STATUS);
  }
  return QStringLiteral("(no row)");
}

// Opens the list's menu with the keys and triggers the item of that name.
void choose_in_list_menu(Harness& h, const char* name) {
  h.dlg.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&h.dlg));  // shortcuts are the active window's
  h.list()->setFocus();
  QTimer::singleShot(0, &h.dlg, [name] {
    QTRY_VERIFY(QApplication::activePopupWidget());
    for (QAction* action : QApplication::activePopupWidget()->actions()) {
      if (action->objectName() == QLatin1String(name)) {
        QApplication::activePopupWidget()->close();
        action->trigger();
        return;
      }
    }
    QApplication::activePopupWidget()->close();
  });
  QTest::keyClick(h.list(), Qt::Key_F10, Qt::ShiftModifier);
}

QStringList shown_ips(Harness& h) {
  QStringList ips;
  for (int row = 0; row < h.list()->GetItemCount(); ++row) ips << h.list()->GetItemText(row, 1);
  return ips;
}

QList<QString> selected_ips(Harness& h) {
  QList<QString> ips;
  for (const int row : h.list()->GetSelectedRows()) ips << h.list()->GetItemText(row, 1);
  std::sort(ips.begin(), ips.end());
  return ips;
}

int lines_in(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return static_cast<int>(file.readAll().count('\n'));
}

class MultiUpgradeTest : public QObject {
  Q_OBJECT

 private slots:
  void rows_are_chosen_by_the_one_address_rule() {
    const std::vector<ListedRow> rows = {
        {1, "a", "10.0.0.1", "aa"}, {2, "b", "0.0.0.0", "bb"},      {3, "c", "", "cc"},
        {4, "d", "10.0.0.1", "dd"}, {5, "e", "255.255.255.255", ""}, {6, "f", "10.0.0.6", ""},
    };
    std::vector<ListedRow> with_missing = rows;
    with_missing.push_back({7, "g", "10.0.0.7", "gg", true});  // known, but it did not answer
    const UpgradeChoice choice = choose_devices(with_missing);
    QCOMPARE(choice.missing, 1);
    QCOMPARE(choice.devices.size(), std::size_t{2});
    QCOMPARE(choice.devices[0].row, std::uint64_t{1});
    QCOMPARE(choice.devices[0].target.mac, std::optional<std::string>("aa"));
    QCOMPARE(choice.devices[1].target.id, std::optional<std::string>("f"));
    QCOMPARE(choice.devices[1].target.mac, std::optional<std::string>());
    QCOMPARE(choice.no_address, 3);
    QCOMPARE(choice.repeated, 1);
    const QString text = confirm_text(choice, {"fw.img", 1500000, true, true, {}});
    QVERIFY2(text.startsWith("Upgrade 2 devices with fw.img (1.5 MB)?"), qPrintable(text));
    QVERIFY2(text.contains("checked to come back"), qPrintable(text));
    QVERIFY2(text.contains("4 of the selected rows will be skipped and sent nothing: 3 have no address a device "
                           "can have, 1 has an address another one has."),
             qPrintable(text));
    QVERIFY2(text.contains("1 of the selected rows is a missing device (it did not answer the last search): left out."),
             qPrintable(text));
  }

  void rollout_plans_read_as_the_box_says() {
    const struct {
      RolloutChoice choice;
      std::size_t devices;
      const char* text;
    } cases[] = {
        {{}, 200, "in waves of 1, 20, then 179; stop after 11 failures"},
        {{}, 6, "in waves of 1, 1, then 4; stop after the first failure"},
        {{"100%", "100%"}, 3, "all at once; no stop for failures"},
        {{"10", "0"}, 100, "in 10 waves of 10, 10, 10, 10, …, then 10; stop after the first failure"},
        {{"1", "2"}, 5, "in waves of 1, 1, 1, 1, then 1; stop after 3 failures"},
    };
    for (const auto& c : cases) {
      QCOMPARE(rollout_problem(c.choice), QString());
      QCOMPARE(rollout_plan_text(rollout_plan(c.choice, c.devices)), QString::fromUtf8(c.text));
    }
    // The first ten that did not succeed, and how many more.
    QStringList many;
    for (int i = 1; i <= 12; ++i) many << QStringLiteral("d%1: Failed").arg(i);
    const QString named = not_succeeded_text(many);
    QVERIFY2(named.startsWith("\n\nDid not succeed:\nd1: Failed\n") && named.endsWith("d10: Failed\n... and 2 more"),
             qPrintable(named));
    QCOMPARE(not_succeeded_text({}), QString());
    // A halt in the last wave, every device under way by then: nothing was held back.
    fleet::RunCounts all_started;
    all_started.total = all_started.settled = 40;
    all_started.succeeded = 36;
    all_started.failed = 4;
    all_started.halt = fleet::Halt{3, 2};
    QCOMPARE(run_summary_text(all_started),
             QStringLiteral("Halted once 3 devices had not succeeded, more than the 2 allowed, but every device had "
                            "been started by then.\n\n36 upgraded, 4 failed.\n\nThe devices that did not succeed are "
                            "left selected: Upgrade tries them again."));
    QCOMPARE(rollout_problem({"1,0", "5%"}),
             QStringLiteral("Waves: '0' is out of range: a wave is at least 1 device, or a share above 0% and at most "
                            "100%."));
    QCOMPARE(rollout_problem({"1", "some"}),
             QStringLiteral("Failures allowed: 'some' is neither a number of devices nor a share such as 10%."));
  }

  void each_status_has_its_words() {
    using Stage = DeviceStatus::Stage;
    const auto settled = [](fleet::Result result, fleet::Reason reason, fleet::Phase phase = fleet::Phase::sending) {
      DeviceStatus s;
      s.stage = Stage::settled;
      s.outcome = fleet::DeviceOutcome{};
      s.outcome->result = result;
      s.outcome->reason = reason;
      s.outcome->phase = phase;
      s.outcome->attempts = 1;
      return s;
    };
    DeviceStatus sending;
    sending.stage = Stage::sending;
    sending.percent = 140;  // as a device may say it
    DeviceStatus retry;
    retry.stage = Stage::retry_wait;
    retry.next_attempt = 2;
    retry.attempts_allowed = 3;
    retry.last = fleet::AttemptOutcome{};
    retry.last->reason = fleet::Reason::connect_refused;
    DeviceStatus back = settled(fleet::Result::success, fleet::Reason::none);
    back.outcome->reboot_sent = true;
    back.outcome->reboot_checked = true;
    back.outcome->returned = fleet::DeviceOutcome::Return{true, 2.14};
    DeviceStatus gone = back;
    gone.outcome->returned = fleet::DeviceOutcome::Return{false, 0};
    DeviceStatus cut_short = settled(fleet::Result::error, fleet::Reason::lost_while_sending);
    cut_short.outcome->retry_cut_short = true;
    using K = StatusKind;
    const struct {
      DeviceStatus status;
      const char* text;
      StatusKind kind;
    } cases[] = {
        {DeviceStatus{}, "Waiting", K::waiting},
        {sending, "Sending 100 %", K::in_progress},
        {retry, "Waiting to retry (attempt 2 of 3): connect refused", K::retrying},
        {back, "Success, back after 2.1 s", K::success},
        {gone, "Not back: no answer after its reboot", K::not_back},
        {settled(fleet::Result::failure, fleet::Reason::reported_failure), "Failed: the device reported failure",
         K::failed},
        {cut_short, "Stopped: hung up while sending (not tried again)", K::stopped},
        {settled(fleet::Result::unknown, fleet::Reason::lost_after_image, fleet::Phase::burning),
         "Unknown: hung up while burning", K::unknown},
        {settled(fleet::Result::error, fleet::Reason::interrupted_after_image),
         "Stopped: may still be writing; do not power it off", K::stopped},
        {settled(fleet::Result::error, fleet::Reason::not_started), "Not started", K::not_started},
    };
    for (const auto& c : cases) {
      QCOMPARE(device_status_text(c.status), QString::fromUtf8(c.text));
      QVERIFY2(status_kind(c.status) == c.kind, c.text);
    }
    // Each kind has an icon and a name for it of its own: never the colour alone.
    QSet<QString> names;
    for (const auto& c : cases) names.insert(status_icon_name(c.kind));
    QCOMPARE(names.size(), 9);
  }

  // A device in progress whose status stays the same says for how long, from
  // a little after ten seconds; a change starts the count over.
  void a_quiet_device_says_for_how_long() {
    ListCtrl list;
    DeviceTable table(&list);
    const std::uint64_t row = table.add("dev-1", "10.0.0.1", "aa");
    const std::uint64_t done = table.add("dev-2", "10.0.0.2", "bb");
    DeviceStatus sending;
    sending.stage = DeviceStatus::Stage::sending;
    sending.percent = 100;
    table.set_status(row, sending);
    DeviceStatus success;
    success.stage = DeviceStatus::Stage::settled;
    success.outcome = fleet::DeviceOutcome{};
    success.outcome->result = fleet::Result::success;
    success.outcome->reason = fleet::Reason::none;
    table.set_status(done, success);
    const auto start = table.find(row)->changed_at;
    const auto status = [&list](std::uint64_t serial) { return list.GetItemTextOf(serial, DeviceTable::COLUMN_STATUS); };
    table.note_quiet(start + std::chrono::seconds(10));
    QCOMPARE(status(row), QStringLiteral("Sending 100 %"));
    table.note_quiet(start + std::chrono::seconds(34));
    QCOMPARE(status(row), QStringLiteral("Sending 100 %, no news for 34 s"));
    QCOMPARE(status(done), QStringLiteral("Success"));  // only devices in progress
    table.set_status(row, sending);  // the same again: still quiet
    QCOMPARE(status(row), QStringLiteral("Sending 100 %, no news for 34 s"));
    DeviceStatus burning = sending;
    burning.stage = DeviceStatus::Stage::burning;
    burning.percent = 10;
    table.set_status(row, burning);
    QCOMPARE(status(row), QStringLiteral("Burning 10 %"));
    QCOMPARE(list.model()->index(list.FindItemBySerial(row), DeviceTable::COLUMN_STATUS)
                 .data(platform::ui::PROGRESS_ROLE)
                 .toInt(),
             10);
  }

  // The report's cells are quoted as CSV asks, and a cell a spreadsheet
  // would run as a formula is kept as text.
  void the_report_is_csv_a_sheet_takes_as_text() {
    RunReport report;
    report.image = "fw,\"2\".img";
    report.sha256 = "ab";
    ReportRow row;
    row.id = "+SUM(A1)";
    row.ip = "10.0.0.1";
    row.mac = "-";
    row.result = "error";
    row.reason = "connect_refused";
    row.started = site::UtcTime(std::chrono::milliseconds(1766000000000));
    report.rows.push_back(row);
    report.rows.push_back(ReportRow{"@x", "10.0.0.2", "", "", "not_started", std::nullopt, std::nullopt});
    QCOMPARE(QString::fromStdString(run_report_csv(report)),
             QStringLiteral("id,ip,mac,result,reason,started,ended,image,sha256\r\n"
                            "\"'+SUM(A1)\",\"10.0.0.1\",\"'-\",\"error\",\"connect_refused\",\"2025-12-17T19:33:20.000Z\","
                            "\"\",\"fw,\"\"2\"\".img\",\"ab\"\r\n"
                            "\"'@x\",\"10.0.0.2\",\"\",\"\",\"not_started\",\"\",\"\",\"fw,\"\"2\"\".img\",\"ab\"\r\n"));
  }

  // Thousands of changes from several threads reach the window as a few
  // batches holding each device's latest, not as thousands of events.
  void the_feed_hands_over_the_latest_of_each_device_in_few_batches() {
    constexpr std::size_t DEVICES = 1000;
    int batches = 0;
    bool over = false;
    std::vector<DeviceStatus> seen(DEVICES);
    FleetFeed feed(DEVICES, 1, [&](FleetFeed::Changes& changes) {
      ++batches;
      for (auto& [device, status] : changes.devices) seen[device] = status;
      over = over || changes.over;
    });
    QElapsedTimer took;
    took.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&feed, t] {
        for (int percent = 0; percent <= 100; ++percent) {
          for (std::size_t d = static_cast<std::size_t>(t); d < DEVICES; d += 4) {
            feed.progress(d, fleet::Phase::sending, percent);
          }
        }
        for (std::size_t d = static_cast<std::size_t>(t); d < DEVICES; d += 4) {
          fleet::DeviceOutcome outcome;
          outcome.result = fleet::Result::success;
          outcome.attempts = 1;
          feed.settled(d, outcome);
        }
      });
    }
    for (std::thread& t : threads) t.join();
    feed.run_over();
    QTRY_VERIFY(over);
    for (const DeviceStatus& s : seen) QCOMPARE(s.stage, DeviceStatus::Stage::settled);
    // One batch a frame at most, however many changes came.
    QVERIFY2(batches <= took.elapsed() / FleetFeed::FRAME.count() + 2, qPrintable(QString::number(batches)));
  }

  // Three of five highlighted: exactly those get the image, once each; the
  // one that fails says so in its row and stays highlighted.
  void upgrades_exactly_the_highlighted_devices() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 100000));
    std::vector<std::unique_ptr<SimDevice>> sims;
    for (int k = 1; k <= 5; ++k) {
      QStringList options{"--burn-ms", "50"};
      if (k == 3) options << "--fail-burn";
      sims.push_back(std::make_unique<SimDevice>(device_ip(k).toStdString(), options));
      QVERIFY(sims.back()->ready());
    }
    Answers answers(true);
    Boxes boxes;
    Harness h;
    const int journal_before = lines_in(user_folders.journal());
    for (int k = 1; k <= 5; ++k) {
      h.dlg.AddDevice(qPrintable(QStringLiteral("dev-%1").arg(k)), qPrintable(device_ip(k)), "02:00:00:00:00:0k");
    }
    QTRY_COMPARE(h.list()->GetItemCount(), 5);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
    select_devices(h, {2, 3, 4});
    QCOMPARE(h.control<platform::ui::IpAddressCtrl>("IDC_DEVICE_IP")->note(), QStringLiteral("3 devices selected"));

    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    // Asked once the image has been checked.
    QTRY_COMPARE(answers.asked.size(), 1);
    QVERIFY2(answers.asked[0].startsWith("Upgrade 3 devices with fw.img"), qPrintable(answers.asked[0]));
    QTRY_COMPARE(h.control<QPushButton>("IDOK")->text(), QStringLiteral("&Stop"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);

    QVERIFY2(status_of(h, 2).startsWith("Success"), qPrintable(status_of(h, 2)));
    QCOMPARE(status_of(h, 3), QStringLiteral("Failed: the device reported failure"));
    QVERIFY2(status_of(h, 4).startsWith("Success"), qPrintable(status_of(h, 4)));
    QCOMPARE(status_of(h, 1), QString());
    QCOMPARE(status_of(h, 5), QString());
    for (int k = 1; k <= 5; ++k) {
      const int received = static_cast<int>(sims[k - 1]->log().count(QStringLiteral("received trailer")));
      QCOMPARE(received, k >= 2 && k <= 4 ? 1 : 0);
    }
    QCOMPARE(selected_ips(h), QList<QString>{device_ip(3)});
    QTRY_COMPARE(boxes.shown.size(), 1);
    QVERIFY2(boxes.shown[0].startsWith("2 upgraded, 1 failed."), qPrintable(boxes.shown[0]));
    // Details names each device by its id and address.
    QVERIFY(h.dlg.details()->toPlainText().contains("dev-3 (" + device_ip(3) + "): Failed: the device reported failure"));
    // The box names the device that did not succeed.
    QVERIFY2(boxes.shown[0].endsWith("\n\nDid not succeed:\ndev-3 (" + device_ip(3) +
                                     "): Failed: the device reported failure"),
             qPrintable(boxes.shown[0]));
    QCOMPARE(h.control<QProgressBar>("IDC_PROGRESS")->format(), QStringLiteral("2 upgraded, 1 failed"));
    const QString bar_text_before_runs = QProgressBar().format();
    QCOMPARE(h.control<QPushButton>("IDOK")->text(), QStringLiteral("&Upgrade"));
    // Every attempt is in the history, and its row shows it.
    QCOMPARE(lines_in(user_folders.journal()), journal_before + 3);
    for (int row = 0; row < h.list()->GetItemCount(); ++row) {
      const QString ip = h.list()->GetItemText(row, 1);
      const QString last = h.list()->GetItemText(row, CMainDlg::COLUMN_LAST_UPGRADE);
      const bool upgraded = ip == device_ip(2) || ip == device_ip(3) || ip == device_ip(4);
      QCOMPARE(last.startsWith("fw.img, "), upgraded);
    }
    // Upgrade again: just the one left highlighted, from a clean bar and row.
    answers.asked.clear();
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QCOMPARE(answers.asked.size(), 0);  // one row: the single upgrade, no question
    QCOMPARE(h.control<QProgressBar>("IDC_PROGRESS")->format(), bar_text_before_runs);
    QCOMPARE(status_of(h, 3), QString());
    // The one device goes through the same engine: one record more, named as
    // its row names it, and the row's Last upgrade follows.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
    QTRY_COMPARE(h.control<QLabel>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Failure:"));
    QCOMPARE(lines_in(user_folders.journal()), journal_before + 4);
    QFile journal(QString::fromStdString(user_folders.journal()));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    const QByteArray record = journal.readAll().trimmed().split('\n').last();
    for (const char* part : {"\"program\":\"ketra-upgrade-tool\"", "\"id\":\"dev-3\"", "\"result\":\"failure\"",
                             "\"reason\":\"reported_failure\"", "\"mac\":\"02:00:00:00:00:0k\""}) {
      QVERIFY2(record.contains(part), record.constData());
    }
    for (int row = 0; row < h.list()->GetItemCount(); ++row) {
      if (h.list()->GetItemText(row, 1) != device_ip(3)) continue;
      const QString last = h.list()->GetItemText(row, CMainDlg::COLUMN_LAST_UPGRADE);
      QVERIFY2(last.startsWith("fw.img, ") && last.endsWith(", failure"), qPrintable(last));
    }
    QCOMPARE(static_cast<int>(sims[2]->log().count(QStringLiteral("received trailer"))), 2);
    h.dlg.reject();
  }

  // After a run with one failure among three: the summary's box is a warning
  // with Copy and Save report, the report is the run's, the list can show
  // only the device that failed, or only the rows that contain a text, and
  // sorts by address as numbers.
  void the_list_as_a_site_console() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 1000));
    std::vector<std::unique_ptr<SimDevice>> sims;
    for (const int k : {9, 10, 11}) {
      QStringList options{"--burn-ms", "10"};
      if (k == 10) options << "--fail-burn";
      sims.push_back(std::make_unique<SimDevice>(device_ip(k).toStdString(), options));
      QVERIFY(sims.back()->ready());
    }
    Answers answers(true);
    Boxes boxes;
    QList<bool> informations;
    boxes.queue.set_show_look([&](const QString& text, const platform::ui::MessageBoxQueue::Look& look) {
      boxes.shown << text;
      informations << look.information;
      // Save report, the second button beside OK.
      return look.buttons.size() == 2 && look.buttons[1].name == QLatin1String("summary_save_report") ? 1 : -1;
    });
    Harness h;
    const QString report = ui_test::file_in(dir, "report.csv");
    QString proposed;
    h.dlg.set_report_chooser([&](const QString& name) {
      proposed = name;
      return report;
    });
    h.dlg.AddDevice("=HYPERLINK(\"x\")", qPrintable(device_ip(10)), "02:00:00:00:00:10");
    h.dlg.AddDevice("lobby-9", qPrintable(device_ip(9)), "02:00:00:00:00:09");
    h.dlg.AddDevice("hall-11", qPrintable(device_ip(11)), "02:00:00:00:00:11");
    QTRY_COMPARE(h.list()->GetItemCount(), 3);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
    h.list()->selectAll();
    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QTRY_COMPARE(boxes.shown.size(), 1);
    QCOMPARE(informations, QList<bool>{false});
    QVERIFY2(proposed.startsWith("ketra-report-") && proposed.endsWith(".csv"), qPrintable(proposed));
    QFile csv(report);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.value(0), QByteArray("id,ip,mac,result,reason,started,ended,image,sha256\r"));
    QCOMPARE(lines.size(), 5);  // three devices and the end of the last line
    // In the order of the run, the top row first.
    QVERIFY2(lines.value(1).startsWith("\"hall-11\",") && lines.value(2).startsWith("\"lobby-9\","),
             lines.value(1).constData());
    QVERIFY2(lines.value(2).contains(",\"success\",\"\","), lines.value(2).constData());
    // A name that a spreadsheet would run as a formula is kept as text.
    const QByteArray failed = lines.value(3);
    QVERIFY2(failed.startsWith("\"'=HYPERLINK(\"\"x\"\")\",\"" + device_ip(10).toLatin1() + "\""), failed.constData());
    QVERIFY2(failed.contains(",\"failure\",\"reported_failure\",\"20"), failed.constData());
    QVERIFY2(failed.contains("\"fw.img\",\""), failed.constData());
    QVERIFY(h.dlg.details()->toPlainText().contains("Report saved: " + report));

    // A failed row's icon is not a successful one's, nor is its word.
    const auto status_cell = [&h](int k) {
      for (int row = 0; row < h.list()->GetItemCount(); ++row) {
        if (h.list()->GetItemText(row, 1) == device_ip(k)) return h.list()->model()->index(row, CMainDlg::COLUMN_STATUS);
      }
      return QModelIndex();
    };
    QVERIFY(status_cell(10).data(Qt::AccessibleDescriptionRole).toString().startsWith("cross icon. "));
    QVERIFY(status_cell(9).data(Qt::AccessibleDescriptionRole).toString().startsWith("tick icon. "));

    choose_in_list_menu(h, "show_only_failed");
    QTRY_COMPARE(shown_ips(h), QStringList{device_ip(10)});
    QVERIFY(h.control<QWidget>("list_filter")->isVisible());
    QVERIFY2(h.control<QLabel>("list_filter_count")->text().startsWith("1 of 3 shown"),
             qPrintable(h.control<QLabel>("list_filter_count")->text()));
    choose_in_list_menu(h, "show_only_failed");
    QTRY_COMPARE(shown_ips(h).size(), 3);

    h.dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.dlg));
    QTest::keyClick(h.list(), Qt::Key_F, Qt::ControlModifier);
    auto* field = h.control<QLineEdit>("list_filter_text");
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(field, "LOBBY");
    QCOMPARE(shown_ips(h), QStringList{device_ip(9)});
    QTest::keyClicks(field, "x");
    QCOMPARE(shown_ips(h), QStringList());
    QTest::keyClick(field, Qt::Key_Escape);  // all again, and the window stays
    QCOMPARE(shown_ips(h).size(), 3);
    QVERIFY(h.dlg.isVisible());
    QVERIFY(!h.control<QWidget>("list_filter")->isVisible());

    // Addresses sort as numbers: .9 before .10 before .11, then the other way.
    QHeaderView* header = h.list()->horizontalHeader();
    const QPoint ip_heading(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, ip_heading);
    QCOMPARE(shown_ips(h), (QStringList{device_ip(9), device_ip(10), device_ip(11)}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, ip_heading);
    QCOMPARE(shown_ips(h), (QStringList{device_ip(11), device_ip(10), device_ip(9)}));
    h.dlg.reject();
  }

  // A run where every device succeeds ends with an information box.
  void a_summary_without_failures_informs() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 1000));
    SimDevice one(device_ip(12).toStdString(), {"--burn-ms", "10"});
    SimDevice two(device_ip(13).toStdString(), {"--burn-ms", "10"});
    QVERIFY(one.ready() && two.ready());
    Answers answers(true);
    Boxes boxes;
    QList<bool> informations;
    QStringList buttons;
    boxes.queue.set_show_look([&](const QString& text, const platform::ui::MessageBoxQueue::Look& look) {
      boxes.shown << text;
      informations << look.information;
      for (const auto& button : look.buttons) buttons << button.name;
      return 0;  // Copy
    });
    Harness h;
    h.dlg.AddDevice("dev-12", qPrintable(device_ip(12)), "02:00:00:00:00:12");
    h.dlg.AddDevice("dev-13", qPrintable(device_ip(13)), "02:00:00:00:00:13");
    QTRY_COMPARE(h.list()->GetItemCount(), 2);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
    h.list()->selectAll();
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.size(), 1, 60000);
    QCOMPARE(informations, QList<bool>{true});
    QCOMPARE(buttons, (QStringList{"summary_copy", "summary_save_report"}));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), boxes.shown[0]);
    h.dlg.reject();
  }

  // A device that floods its reports, one that hangs up halfway and tries
  // again, and a healthy one: each affects its own row only.
  void a_faulty_device_affects_its_own_row_only() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 100000));
    SimDevice flood(device_ip(31).toStdString(), {"--burn-ms", "10", "--flood-records", "2"});
    SimDevice hangs_up(device_ip(32).toStdString(), {"--close-after", "1000"});
    SimDevice healthy(device_ip(33).toStdString(), {"--burn-ms", "10"});
    QVERIFY(flood.ready() && hangs_up.ready() && healthy.ready());
    Answers answers(true);
    Boxes boxes;
    Harness h;
    for (int k = 31; k <= 33; ++k) h.dlg.AddDevice("d", qPrintable(device_ip(k)), qPrintable(QString::number(k)));
    QTRY_COMPARE(h.list()->GetItemCount(), 3);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
    h.list()->selectAll();
    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QVERIFY2(status_of(h, 31).startsWith("Success"), qPrintable(status_of(h, 31)));
    QCOMPARE(status_of(h, 32), QStringLiteral("Failed: hung up while sending"));
    QVERIFY2(status_of(h, 33).startsWith("Success"), qPrintable(status_of(h, 33)));
    // Tried again while it never had the whole image: once and twice more.
    QCOMPARE(hangs_up.log().count(QStringLiteral("received trailer")), 3);
    h.dlg.reject();
  }

  // The dialog's own plan (a first device alone, then a tenth, then the
  // rest; a halt once more than 5 % failed): a bad first device halts the run
  // and no other device is started; the rows, the bar and the summary say so,
  // and Upgrade goes on with the devices left.
  void a_failing_first_device_halts_the_staged_run() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 20000));
    std::vector<std::unique_ptr<SimDevice>> sims;
    for (int k = 51; k <= 56; ++k) {
      QStringList options{"--burn-ms", "10"};
      if (k == 51) options << "--fail-burn";
      sims.push_back(std::make_unique<SimDevice>(device_ip(k).toStdString(), options));
      QVERIFY(sims.back()->ready());
    }
    const auto received = [&sims](int k) {
      return static_cast<int>(sims[static_cast<std::size_t>(k - 51)]->log().count(QStringLiteral("received trailer")));
    };
    Answers answers(true, std::nullopt);
    Boxes boxes;
    Harness h;
    // The newest row goes on top: the failing device first.
    for (int k = 56; k >= 51; --k) h.dlg.AddDevice("d", qPrintable(device_ip(k)), qPrintable(QString::number(k)));
    QTRY_COMPARE(h.list()->GetItemCount(), 6);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
    h.list()->selectAll();
    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);

    QCOMPARE(answers.offered.value(0), (QStringList{"1,10%,100%", "5%"}));
    QVERIFY2(answers.asked.value(0).contains(") in waves of 1, 1, then 4; stop after the first failure?"),
             qPrintable(answers.asked.value(0)));
    QCOMPARE(status_of(h, 51), QStringLiteral("Failed: the device reported failure"));
    for (int k = 52; k <= 56; ++k) {
      QCOMPARE(status_of(h, k), QStringLiteral("Not started"));
      QCOMPARE(received(k), 0);
    }
    QCOMPARE(h.control<QProgressBar>("IDC_PROGRESS")->format(),
             QStringLiteral("Halted: 1 failed, more than the 0 allowed; 1 of 6 done, 5 not started"));
    QTRY_COMPARE(boxes.shown.size(), 1);
    QVERIFY2(boxes.shown[0].startsWith("Halted: 1 device did not succeed, more than the 0 allowed, so no more were "
                                       "started.\n\n0 upgraded, 1 failed, 5 not started."),
             qPrintable(boxes.shown[0]));
    QCOMPARE(h.list()->GetSelectedRows().size(), std::size_t{6});

    // Upgrade goes on with them, this time all at once.
    answers.rollout(QStringList{"100%", "100%"});
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
    QVERIFY2(answers.asked.value(1).contains(") all at once; no stop for failures?"), qPrintable(answers.asked.value(1)));
    for (int k = 52; k <= 56; ++k) {
      QVERIFY2(status_of(h, k).startsWith("Success"), qPrintable(status_of(h, k)));
      QCOMPARE(received(k), 1);
    }
    QCOMPARE(received(51), 2);
    // The box offers what was chosen last.
    h.list()->selectAll();
    answers.answer(false);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    // Every one of them now runs this image: the box offers to leave them out.
    QTRY_COMPARE(answers.offered.value(2), (QStringList{"100%", "100%", "1"}));
    h.dlg.reject();
  }

  // With Reboot ticked each device is told to restart and checked to answer
  // a search again, through the dialog's own search.
  void rebooted_devices_are_checked_to_come_back() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 1000));
    std::vector<std::unique_ptr<test_support::DeviceSimProcess>> sims;
    for (int k = 41; k <= 42; ++k) {
      sims.push_back(std::make_unique<test_support::DeviceSimProcess>(std::vector<std::string>{
          "--bind", device_ip(k).toStdString(), "--port", "9800", "--discovery-port", "8400", "--burn-ms", "10",
          "--reboot-downtime-ms", "800", "--id", "dev-" + std::to_string(k), "--mac", std::to_string(k)}));
      QVERIFY(sims.back()->ready());
    }
    Answers answers(true);
    Boxes boxes;
    Harness h;
    // As they answer a search, so that their answers to the check are the rows' own.
    for (int k = 41; k <= 42; ++k) {
      h.dlg.AddDevice(qPrintable(QStringLiteral("dev-%1").arg(k)), qPrintable(device_ip(k)), qPrintable(QString::number(k)));
    }
    QTRY_COMPARE(h.list()->GetItemCount(), 2);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
    h.control<QCheckBox>("IDC_REBOOT")->setChecked(true);
    h.list()->selectAll();
    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_VERIFY2(answers.asked.value(0).contains("checked to come back"), qPrintable(answers.asked.value(0)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    for (int k = 41; k <= 42; ++k) {
      QVERIFY2(status_of(h, k).startsWith("Success, back after"), qPrintable(status_of(h, k)));
    }
    QTRY_COMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0], QStringLiteral("2 upgraded, 0 failed."));
    QCOMPARE(h.list()->GetItemCount(), 2);  // their answers to the check were the rows' own
    h.dlg.reject();
  }

  void nothing_goes_out_without_a_yes_or_to_rows_without_an_address() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 1000));
    SimDevice sim(device_ip(7).toStdString(), {"--burn-ms", "10"});
    QVERIFY(sim.ready());
    Answers answers(false);
    Boxes boxes;
    Harness h;
    h.dlg.AddDevice("good", qPrintable(device_ip(7)), "aa");
    h.dlg.AddDevice("this computer", "0.0.0.0", "bb");
    h.dlg.AddDevice("nobody", "255.255.255.255", "cc");
    QTRY_COMPARE(h.list()->GetItemCount(), 3);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
    h.list()->selectAll();
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE(answers.asked.size(), 1);
    QVERIFY2(answers.asked[0].contains("2 of the selected rows will be skipped"), qPrintable(answers.asked[0]));
    QTRY_VERIFY(!h.dlg.upgrade_running());
    // Only rows with no address: said, and nothing asked.
    select_devices(h, {});
    h.list()->selectionModel()->select(h.list()->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    h.list()->selectionModel()->select(h.list()->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE(boxes.shown.size(), 1);
    QVERIFY2(boxes.shown[0].startsWith("None of the selected rows has an address"), qPrintable(boxes.shown[0]));
    QCOMPARE(answers.asked.size(), 1);
    QVERIFY(!sim.log().contains("connection from"));
    h.dlg.reject();
  }

  // Stop starts no new device and lets the one in flight finish; a Search
  // meanwhile keeps the rows of the run.
  void stop_lets_the_device_in_flight_finish_and_search_keeps_the_run() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 1000));
    SimDevice slow(device_ip(11).toStdString(), {"--burn-ms", "6000"});  // past the time Search gives answers
    SimDevice next(device_ip(12).toStdString(), {"--burn-ms", "10"});
    QVERIFY(slow.ready() && next.ready());
    Answers answers(true);
    Boxes boxes;
    Harness h;
    h.dlg.set_devices_at_a_time(1);
    h.dlg.AddDevice("next", qPrintable(device_ip(12)), "bb");
    h.dlg.AddDevice("slow", qPrintable(device_ip(11)), "aa");
    h.dlg.AddDevice("other", "10.0.0.99", "cc");
    QTRY_COMPARE(h.list()->GetItemCount(), 3);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
    select_devices(h, {11, 12});
    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(status_of(h, 11).startsWith("Burning"), 20000);
    QTest::mouseClick(h.control<QPushButton>("IDC_SEARCH"), Qt::LeftButton);
    // Nobody answers here: "other" is missing once the answers had their time, the run's rows stay as they are.
    QTRY_VERIFY_WITH_TIMEOUT(h.list()->GetItemText(0, CMainDlg::COLUMN_STATUS).startsWith("Missing"), 10000);
    QCOMPARE(h.list()->GetItemText(0, 0), QStringLiteral("other"));
    QCOMPARE(h.list()->GetItemCount(), 3);
    QVERIFY(status_of(h, 11).startsWith("Burning"));
    QCOMPARE(status_of(h, 12), QStringLiteral("Waiting"));
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);  // Stop
    QVERIFY(!h.control<QPushButton>("IDOK")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QVERIFY2(status_of(h, 11).startsWith("Success"), qPrintable(status_of(h, 11)));
    QCOMPARE(status_of(h, 12), QStringLiteral("Not started"));
    QVERIFY(!next.log().contains("connection from"));
    QTRY_COMPARE(boxes.shown.size(), 1);
    QVERIFY2(boxes.shown[0].startsWith("1 upgraded, 0 failed, 1 not started."), qPrintable(boxes.shown[0]));
    // The bar says the same: not "2 of 2 done".
    QCOMPARE(h.control<QProgressBar>("IDC_PROGRESS")->format(), QStringLiteral("1 upgraded, 0 failed, 1 not started"));
    QCOMPARE(selected_ips(h), QList<QString>{device_ip(12)});
    h.dlg.reject();
  }

  // Closing during a run asks first; kept, it goes on, insisted, the
  // connections are cut and the window goes at once.
  void closing_during_a_run_asks_first() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 1000));
    SimDevice one(device_ip(21).toStdString(), {"--burn-ms", "600000"});
    SimDevice two(device_ip(22).toStdString(), {"--burn-ms", "600000"});
    QVERIFY(one.ready() && two.ready());
    Answers answers(true);
    Boxes boxes;
    Harness h;
    h.dlg.AddDevice("one", qPrintable(device_ip(21)), "aa");
    h.dlg.AddDevice("two", qPrintable(device_ip(22)), "bb");
    QTRY_COMPARE(h.list()->GetItemCount(), 2);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
    h.list()->selectAll();
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(status_of(h, 21).startsWith("Burning") && status_of(h, 22).startsWith("Burning"),
                             20000);
    ui_test::CloseAnswers closing(CloseAnswer::keep_upgrading);
    h.dlg.reject();
    QCOMPARE(closing.asked.size(), 1);
    QCOMPARE(closing.answers,
             QStringList({"&Keep upgrading", "Close &when these finish", "C&lose and cut"}));
    const QString& asked = closing.asked[0];
    QVERIFY2(asked.startsWith("2 devices are still being upgraded."), qPrintable(asked));
    QVERIFY2(asked.contains("Already have the whole image and may be writing it: "), qPrintable(asked));
    QVERIFY2(asked.contains("one (" + device_ip(21) + ")") && asked.contains("two (" + device_ip(22) + ")"),
             qPrintable(asked));
    QVERIFY2(asked.contains("may be left without firmware"), qPrintable(asked));
    QVERIFY(h.dlg.isVisible());
    QVERIFY(h.dlg.upgrade_running());
    closing.answer(CloseAnswer::close_and_cut);
    QElapsedTimer took;
    took.start();
    h.dlg.reject();
    QVERIFY(!h.dlg.isVisible());
    QVERIFY(!h.dlg.upgrade_running());
    QVERIFY2(took.elapsed() < 10000, "closing waited for the devices");
  }

  // Told to close once the devices in progress finish: none is started
  // after that, those in progress are never cut, and the window goes by
  // itself once they are over, with every attempt in the history.
  void closing_when_the_devices_in_progress_finish() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 1000));
    SimDevice one(device_ip(23).toStdString(), {"--burn-ms", "1500"});
    SimDevice two(device_ip(24).toStdString(), {"--burn-ms", "1500"});
    SimDevice three(device_ip(25).toStdString(), {"--burn-ms", "10"});
    QVERIFY(one.ready() && two.ready() && three.ready());
    Answers answers(true);
    Boxes boxes;
    const int journal_before = lines_in(user_folders.journal());
    Harness h;
    h.dlg.set_devices_at_a_time(2);
    // Each new row goes on top: 25 is last in the list, and in line.
    for (int k = 25; k >= 23; --k) h.dlg.AddDevice("d", qPrintable(device_ip(k)), qPrintable(QString::number(k)));
    QTRY_COMPARE(h.list()->GetItemCount(), 3);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
    h.list()->selectAll();
    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(status_of(h, 23).startsWith("Burning") && status_of(h, 24).startsWith("Burning"),
                             20000);
    ui_test::CloseAnswers closing(CloseAnswer::close_when_these_finish);
    h.dlg.reject();
    QCOMPARE(closing.asked.size(), 1);
    QVERIFY2(closing.asked[0].contains("1 more has not started yet; closing leaves it out."),
             qPrintable(closing.asked[0]));
    QVERIFY(h.dlg.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!h.dlg.isVisible(), 30000);
    QCOMPARE(finished.count(), 1);
    QVERIFY(one.log().contains("sent STATUS_RESULT 1"));
    QVERIFY(two.log().contains("sent STATUS_RESULT 1"));
    QVERIFY2(!three.log().contains("connection from"), qPrintable(three.log()));
    QCOMPARE(lines_in(user_folders.journal()), journal_before + 2);
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.shown.join("|")));  // no summary box left to answer
  }

  void ctrl_c_copies_a_header_and_the_highlighted_rows_whole() {
    Harness h;
    h.dlg.AddDevice("a", "10.0.0.1", "aa");
    h.dlg.AddDevice("b", "10.0.0.2", "bb");
    QTRY_COMPARE(h.list()->GetItemCount(), 2);
    h.list()->selectAll();
    QTest::keyClick(h.list(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("ID\tIP\tMAC\tStatus\tLast upgrade\nb\t10.0.0.2\tbb\t\t\na\t10.0.0.1\taa\t\t\n"));
  }

  // The same run, whichever face tells it: the bar, the summary box, the
  // report and ketra's count line print the run's one set of counts.
  void every_face_prints_the_same_counts() {
    using fleet::LoopbackScript;
    using Ending = LoopbackScript::Ending;
    const LoopbackScript ok{};
    const LoopbackScript slow{Ending::success, std::chrono::milliseconds(3000)};
    const struct {
      const char* name;
      std::vector<LoopbackScript> devices;
      QStringList rollout;
      bool reboot, stop;
      std::size_t succeeded, failed, unknown, not_back, not_started;
      const char* bar;
      const char* count_line;
    } cases[] = {
        {"every device succeeds", {ok, ok, ok}, {"100%", "100%"}, false, false, 3, 0, 0, 0, 0,
         "3 upgraded, 0 failed", "3 succeeded, 0 failed"},
        {"a halt", {{Ending::failure}, ok, ok}, {"1,100%", "0"}, false, false, 0, 1, 0, 0, 2,
         "Halted: 1 failed, more than the 0 allowed; 1 of 3 done, 2 not started", "0 succeeded, 1 failed, 2 not started"},
        {"Stop", {slow, ok, ok}, {"1,100%", "100%"}, false, true, 1, 0, 0, 0, 2,
         "1 upgraded, 0 failed, 2 not started", "1 succeeded, 0 failed, 2 not started"},
        {"a hang-up after the whole image", {{Ending::hang_up_after_image}, ok}, {"100%", "100%"}, false, false, 1, 0, 1,
         0, 0, "1 upgraded, 0 failed, 1 unknown", "1 succeeded, 0 failed, 1 unknown"},
        {"devices not back after their reboot", {ok, ok}, {"100%", "100%"}, true, false, 0, 0, 0, 2, 0,
         "0 upgraded, 0 failed, 2 not back after the reboot", "0 succeeded, 0 failed, 2 did not come back"},
    };
    for (const auto& c : cases) {
      ui_test::SiteHarness site(c.devices);
      site.answers.rollout(c.rollout);
      site.h.dlg.set_devices_at_a_time(1);
      site.h.control<QCheckBox>("IDC_REBOOT")->setChecked(c.reboot);
      site.h.list()->selectAll();
      QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
      if (c.stop) {
        QTRY_VERIFY2_WITH_TIMEOUT(site.status(0).startsWith("Burning"), c.name, 10000);
        QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
      }
      QTRY_COMPARE_WITH_TIMEOUT(site.finished.count(), 1, 30000);
      const fleet::RunCounts counts = site.h.dlg.upgrade_job().counts();
      QCOMPARE(counts.succeeded, c.succeeded);
      QCOMPARE(counts.failed, c.failed);
      QCOMPARE(counts.unknown, c.unknown);
      QCOMPARE(counts.not_back, c.not_back);
      QCOMPARE(counts.not_started, c.not_started);
      QCOMPARE(site.h.control<QProgressBar>("IDC_PROGRESS")->format(), QString::fromUtf8(c.bar));
      QTRY_COMPARE(site.boxes.shown.size(), 1);
      QVERIFY2(site.boxes.shown[0].startsWith(run_summary_text(counts)), qPrintable(site.boxes.shown[0]));
      QCOMPARE(QString::fromStdString(cli::count_line(counts)), QString::fromUtf8(c.count_line));
      // The report: a line per device, each saying how it came out.
      std::size_t succeeded = 0, not_back = 0, not_started = 0;
      for (const ReportRow& row : site.h.dlg.upgrade_job().report().rows) {
        succeeded += row.result == "success" && row.reason.empty();
        not_back += row.reason == "not_back";
        not_started += row.reason == "not_started";
      }
      QCOMPARE(succeeded, c.succeeded);
      QCOMPARE(not_back, c.not_back);
      QCOMPARE(not_started, c.not_started);
      site.h.dlg.reject();
    }
  }

  // Enter never stops a run: while Upgrade is Stop it is not the default
  // button, and a screen reader hears "Stop".
  void enter_never_stops_a_run() {
    const fleet::LoopbackScript slow{fleet::LoopbackScript::Ending::success, std::chrono::milliseconds(1500)};
    ui_test::SiteHarness site({slow, slow, slow});
    site.h.dlg.set_devices_at_a_time(1);
    site.select({0, 1, 2});
    QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
    QTRY_VERIFY(site.status(0).startsWith("Burning"));
    QPushButton* button = site.upgrade_button();
    QCOMPARE(button->text(), QStringLiteral("&Stop"));
    QVERIFY(!button->isDefault());
    QCOMPARE(button->accessibleName(), QStringLiteral("Stop"));
    site.h.dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&site.h.dlg));
    QTest::keyClick(site.h.list(), Qt::Key_F, Qt::ControlModifier);
    auto* field = site.h.control<QLineEdit>("list_filter_text");
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(site.h.list(), Qt::Key_Return);
    QVERIFY(!site.h.dlg.details()->toPlainText().contains("Stop:"));
    QTRY_COMPARE_WITH_TIMEOUT(site.finished.count(), 1, 30000);
    for (std::size_t k = 0; k < 3; ++k) QVERIFY2(site.status(k).startsWith("Success"), qPrintable(site.status(k)));
    QVERIFY(button->isDefault());
    QCOMPARE(button->accessibleName(), QStringLiteral("Upgrade"));
    site.h.dlg.reject();
  }

  // The question before closing names every device that has the whole
  // image, also one that said nothing since it got it.
  void the_close_question_names_every_device_with_the_whole_image() {
    using Ending = fleet::LoopbackScript::Ending;
    ui_test::SiteHarness site({{Ending::silent_after_image}, {Ending::success, std::chrono::milliseconds(60000)}, {}});
    site.h.dlg.set_devices_at_a_time(2);
    site.select({0, 1, 2});
    QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
    QTRY_VERIFY(site.status(1).startsWith("Burning"));
    QTRY_VERIFY(site.h.dlg.upgrade_job().in_flight().have_image.size() == 2);
    ui_test::CloseAnswers closing(CloseAnswer::keep_upgrading);
    site.h.dlg.reject();
    QCOMPARE(closing.asked.size(), 1);
    for (const std::size_t k : {0, 1}) {
      QVERIFY2(closing.asked[0].contains(QString::fromStdString(site.ip(k))), qPrintable(closing.asked[0]));
    }
    QVERIFY2(!closing.asked[0].contains(QString::fromStdString(site.ip(2))), qPrintable(closing.asked[0]));
    closing.answer(CloseAnswer::close_and_cut);
    site.h.dlg.reject();
    QVERIFY(!site.h.dlg.isVisible());
  }

  // The rows that did not succeed are left highlighted, also when a filter
  // typed during the run hid them; the address field says what the run took
  // meanwhile; a right click on a highlighted row keeps the highlight.
  void the_rows_that_did_not_succeed_stay_highlighted() {
    using Ending = fleet::LoopbackScript::Ending;
    const std::chrono::milliseconds burn(800);
    ui_test::SiteHarness site({{Ending::failure, burn}, {Ending::success, burn}, {Ending::failure, burn}});
    site.select({0, 1, 2});
    auto* ip = site.h.control<platform::ui::IpAddressCtrl>("IDC_DEVICE_IP");
    QCOMPARE(ip->note(), QStringLiteral("3 devices selected"));
    QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
    QTRY_VERIFY(site.status(0).startsWith("Burning"));
    site.h.dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&site.h.dlg));
    QTest::keyClick(site.h.list(), Qt::Key_F, Qt::ControlModifier);
    auto* field = site.h.control<QLineEdit>("list_filter_text");
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(field, "dev-1");  // the failing rows out of sight
    QCOMPARE(site.h.list()->GetItemCount(), 1);
    QCOMPARE(ip->note(), QStringLiteral("3 devices selected"));
    QTRY_COMPARE_WITH_TIMEOUT(site.finished.count(), 1, 30000);
    QCOMPARE(site.selected(), (std::vector<std::size_t>{0, 2}));
    QCOMPARE(site.h.list()->GetItemCount(), 3);
    QVERIFY2(site.boxes.shown.value(0).contains("are left selected"), qPrintable(site.boxes.shown.value(0)));
    QCOMPARE(ip->note(), QStringLiteral("2 devices selected"));

    // A right click on one of them opens the menu for them, and keeps them.
    QTimer::singleShot(0, &site.h.dlg, [] {
      QTRY_VERIFY(QApplication::activePopupWidget());
      QApplication::activePopupWidget()->close();
    });
    const QRect cell = site.h.list()->visualRect(site.h.list()->model()->index(site.row_of(2), 0));
    QTest::mousePress(site.h.list()->viewport(), Qt::RightButton, {}, cell.center());
    QTest::mouseRelease(site.h.list()->viewport(), Qt::RightButton, {}, cell.center());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, cell.center(), site.h.list()->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(site.h.list()->viewport(), &menu);
    QCOMPARE(site.selected(), (std::vector<std::size_t>{0, 2}));

    // A click on a row with Ctrl adds it: the field says how many, never one
    // device's address while two are highlighted.
    site.select({1});
    QCOMPARE(ip->text(), QString::fromStdString(site.ip(1)));
    const QRect other = site.h.list()->visualRect(site.h.list()->model()->index(site.row_of(0), 0));
    QTest::mouseClick(site.h.list()->viewport(), Qt::LeftButton, Qt::ControlModifier, other.center());
    QCOMPARE(site.selected(), (std::vector<std::size_t>{0, 1}));
    QCOMPARE(ip->note(), QStringLiteral("2 devices selected"));
    site.h.dlg.reject();
  }

  // The question offers to leave out the devices the history says already
  // run this image, as ketra's --skip-done does; left out, they are sent nothing.
  void the_question_leaves_out_devices_that_run_this_image() {
    ui_test::SiteHarness site({{}, {}, {}});
    site.select({0, 1});
    QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(site.finished.count(), 1, 30000);
    site.select({0, 1, 2});
    QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(site.finished.count(), 2, 30000);
    QCOMPARE(site.answers.offered.value(1), (QStringList{"100%", "100%", "1"}));
    QVERIFY2(site.answers.asked.value(1).startsWith("Upgrade 1 device with fw.img"), qPrintable(site.answers.asked.value(1)));
    QVERIFY2(site.answers.asked.value(1).contains("2 of them already run this image (the history says so): left out."),
             qPrintable(site.answers.asked.value(1)));
    QCOMPARE(site.site.log(0).images_taken, 1);
    QCOMPARE(site.site.log(1).images_taken, 1);
    QCOMPARE(site.site.log(2).images_taken, 1);
    site.h.dlg.reject();
  }

  // The site's known devices: those a search before heard and this one does
  // not are rows of their own, greyed, Missing with when each was last seen
  // and their last upgrade; on screen, how many were found and how many are
  // missing; one that answers again, even from a new address, comes alive
  // in its row; the menu shows only them, or forgets them.
  void known_devices_that_do_not_answer_are_listed_as_missing() {
    ui_test::forget_known_devices();
    const site::Millis three_days_ago = site::now_millis() - 3LL * 24 * 3600 * 1000;
    {
      auto store = site::DeviceStore::open(site::device_store_path(site::default_journal_path()),
                                           site::DeviceStore::Open::create)
                       .store;
      QVERIFY(store);
      QVERIFY(store->record_search({{"here", "10.7.0.1", "02:07:00:00:00:01"},
                                    {"off", "10.7.0.2", "02:07:00:00:00:02"},
                                    {"moved", "10.7.0.3", "02:07:00:00:00:03"}},
                                   three_days_ago)
                  .ok());
    }
    site::HistoryJournal journal(site::default_journal_path());
    site::HistoryEntry last;
    last.program = "ketra";
    last.start = last.end = site::UtcTime(std::chrono::milliseconds(three_days_ago));
    last.ip = "10.7.0.2";
    last.id = "off";
    last.mac = "02:07:00:00:00:02";
    last.image = {"old.img", 1000, 1, std::string(64, 'c'), std::nullopt};
    last.result = site::HistoryResult::success;
    QVERIFY(journal.append(last).result.ok());

    Harness h(std::string("127.0.0.1"), 0, Harness::Settings::kept);
    h.dlg.AddDevice("here", "10.7.0.1", "02:07:00:00:00:01");
    QTRY_COMPARE_WITH_TIMEOUT(h.list()->GetItemCount(), 3, 10000);
    QTRY_COMPARE(h.dlg.list_counts()->text(), QStringLiteral("1 found, 2 missing"));
    QVERIFY(h.dlg.list_counts()->isVisible());
    const auto row_of = [&h](const char* id) {
      for (int row = 0; row < h.list()->GetItemCount(); ++row) {
        if (h.list()->GetItemText(row, 0) == QLatin1String(id)) return row;
      }
      return -1;
    };
    const int off = row_of("off");
    QVERIFY(off >= 0);
    QCOMPARE(h.list()->GetItemText(off, CMainDlg::COLUMN_STATUS), QStringLiteral("Missing, last seen 3 days ago"));
    QVERIFY(h.list()->GetItemGreyed(off));
    QTRY_VERIFY(h.list()->GetItemText(off, CMainDlg::COLUMN_LAST_UPGRADE).startsWith("old.img, "));
    QVERIFY(!h.list()->GetItemGreyed(row_of("here")));

    // "moved" answers from a new address: its row, alive, where it was.
    const std::uint64_t moved = h.list()->GetItemSerial(row_of("moved"));
    h.dlg.AddDevice("moved", "10.7.0.33", "02:07:00:00:00:03");
    QTRY_COMPARE(h.list()->GetItemTextOf(moved, 1), QStringLiteral("10.7.0.33"));
    QCOMPARE(h.list()->GetItemCount(), 3);
    QVERIFY(!h.list()->GetItemGreyed(h.list()->FindItemBySerial(moved)));
    QCOMPARE(h.list()->GetItemTextOf(moved, CMainDlg::COLUMN_STATUS), QString());
    QTRY_COMPARE(h.dlg.list_counts()->text(), QStringLiteral("2 found, 1 missing"));

    // Only the missing one in sight; then forgotten, from the list and the site.
    choose_in_list_menu(h, "show_only_missing");
    QTRY_COMPARE(shown_ips(h), QStringList{"10.7.0.2"});
    QCOMPARE(h.control<QLabel>("list_filter_count")->text(), QStringLiteral("1 of 3 shown, only the missing devices"));
    // Highlighted as by a click (the keys of the menu may still count as held).
    h.list()->selectionModel()->select(h.list()->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(h.list()->GetSelectedRows(), std::vector<int>{0});
    choose_in_list_menu(h, "forget_rows");
    QTRY_COMPARE(h.list()->GetAllItemCount(), 2);
    QTRY_COMPARE(h.dlg.list_counts()->text(), QStringLiteral("2 found"));
    QCOMPARE(h.control<QLabel>("list_filter_count")->text(), QStringLiteral("0 of 2 shown, only the missing devices"));
    h.dlg.reject();
    auto store = site::DeviceStore::open(site::device_store_path(site::default_journal_path()),
                                         site::DeviceStore::Open::existing)
                     .store;
    QVERIFY(store);
    QStringList known;
    for (const site::KnownDevice& d : store->devices().devices) known << QString::fromStdString(d.id);
    known.sort();
    QCOMPARE(known, (QStringList{"here", "moved"}));
  }

  // A missing row among the highlighted ones is left out of an upgrade, and
  // the question says so; one alone is not upgraded, and a box says why.
  void a_missing_device_is_left_out_and_the_question_says_so() {
    ui_test::SiteHarness site({{}, {}, {}});
    // A search device 2 does not answer: once the answers had their time it is missing.
    QTest::mouseClick(site.h.control<QPushButton>("IDC_SEARCH"), Qt::LeftButton);
    for (std::size_t k = 0; k < 2; ++k) {
      site.h.dlg.AddDevice(site.name(k).c_str(), site.ip(k).c_str(), ("02:00:00:00:01:" + std::to_string(10 + k)).c_str());
    }
    QTRY_VERIFY_WITH_TIMEOUT(site.status(2).startsWith("Missing"), 10000);
    site.select({2});
    QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
    QTRY_COMPARE(site.boxes.shown.size(), 1);
    QVERIFY2(site.boxes.shown[0].startsWith("dev-2 (" + QString::fromStdString(site.ip(2)) +
                                           ") did not answer the last search, so it is not upgraded."),
             qPrintable(site.boxes.shown[0]));
    site.select({0, 1, 2});
    QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(site.finished.count(), 1, 30000);
    QVERIFY2(site.answers.asked.value(0).startsWith("Upgrade 2 devices with fw.img"), qPrintable(site.answers.asked.value(0)));
    QVERIFY2(site.answers.asked.value(0).contains("1 of the selected rows is a missing device (it did not answer the "
                                                  "last search): left out."),
             qPrintable(site.answers.asked.value(0)));
    QCOMPARE(site.site.log(0).images_taken, 1);
    QCOMPARE(site.site.log(1).images_taken, 1);
    QCOMPARE(site.site.log(2).images_taken, 0);
    QVERIFY(site.status(2).startsWith("Missing"));
    // The site remembers what each received.
    QTRY_VERIFY([&] {
      auto store = site::DeviceStore::open(site::device_store_path(site::default_journal_path()),
                                           site::DeviceStore::Open::existing)
                       .store;
      if (!store) return false;
      int received = 0;
      for (const site::KnownDevice& d : store->devices().devices) received += d.last_image && d.last_image->name == "fw.img";
      return received == 2;
    }());
    site.h.dlg.reject();
  }

  // The image sent is the one in the field when Upgrade was pressed: Select
  // and drops are off until the upgrade is over, and what is recorded names it.
  void the_image_taken_at_upgrade_is_the_one_sent_and_recorded() {
    ui_test::SiteHarness site({{fleet::LoopbackScript::Ending::success, std::chrono::milliseconds(1000)}});
    const QString other = ui_test::file_in(site.dir, "other.img");
    QVERIFY(ui_test::write_image(other, 4000));
    auto* path = site.h.control<QLineEdit>("IDC_IMAGE_PATH");
    site.select({0});
    QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
    auto* select = site.h.control<QPushButton>("IDC_SELECT");
    QVERIFY(!select->isEnabled());
    bool chooser_opened = false;
    site.h.dlg.set_file_chooser([&] {
      chooser_opened = true;
      return std::optional<QString>(other);
    });
    QTest::mouseClick(select, Qt::LeftButton);
    QVERIFY(!chooser_opened);
    // Whatever the field says meanwhile, the image taken goes out.
    path->setText(other);
    QTRY_COMPARE_WITH_TIMEOUT(site.finished.count(), 1, 30000);
    QVERIFY(select->isEnabled());
    QFile journal(QString::fromStdString(user_folders.journal()));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    const QByteArray record = journal.readAll().trimmed().split('\n').last();
    QVERIFY2(record.contains("\"name\":\"fw.img\"") && record.contains("\"verdict\":\"succeeded\""), record.constData());
    const int row = site.row_of(0);
    QVERIFY2(site.h.list()->GetItemText(row, CMainDlg::COLUMN_LAST_UPGRADE).startsWith("fw.img, "),
             qPrintable(site.h.list()->GetItemText(row, CMainDlg::COLUMN_LAST_UPGRADE)));
    // Its row followed the device.
    QVERIFY2(site.status(0).startsWith("Success"), qPrintable(site.status(0)));
    site.h.dlg.reject();
  }
};

}  // namespace

QTEST_MAIN(MultiUpgradeTest)
#include "multi_upgrade_test.moc"
