// The dialog under load: a device flooding status records, answers by the
// hundred thousand, a full list, a window made larger. What is bounded is shown
// by structure (one status slot, a bounded hand-over, a list limit); closing
// under a flood must take effect without waiting for any backlog.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/message_box_queue.h"
#include "tests/support/device_sim_process.h"
#include "tests/support/sanitizers.h"
#include "tests/ui/dialog_harness.h"
#include "upgrade/image_trailer.h"

using platform::ui::ListCtrl;
using ui_test::Harness;
using ui_test::SimDevice;

// The dialog's settings go to a folder of this run's own.
static const ui_test::PrivateUserFolders user_folders;

namespace {

// Shadow memory and quarantine make RSS meaningless.
constexpr bool sanitized = test_support::ADDRESS_SANITIZER || test_support::THREAD_SANITIZER;

// The number after key in one of the system's /proc files; -1 when absent.
long long proc_number(const char* file, const char* key) {
  std::ifstream in(file);
  std::string word;
  long long value = 0;
  while (in >> word) {
    if (word == key) {
      in >> value;
      return value;
    }
    in.ignore(1 << 12, '\n');
  }
  return -1;
}

long rss_kib() { return static_cast<long>(proc_number("/proc/self/status", "VmRSS:")); }

// Bytes the process has read through read() and its kin, on every thread:
// -1 when the system keeps no count.
long long bytes_read() { return proc_number("/proc/self/io", "rchar:"); }

std::string device_id(std::size_t i) { return "dev-" + std::to_string(i); }

// The i-th device's answer, from a worker thread as the discovery service does.
void answer_from_worker(CMainDlg& dlg, std::size_t from, std::size_t to) {
  std::thread worker([&] {
    for (std::size_t i = from; i < to; ++i) {
      const std::string id = device_id(i);
      const std::string ip = "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) +
                             "." + std::to_string(i & 255);
      dlg.AddDevice(id.c_str(), ip.c_str(), "02:00:00:00:00:01");
    }
  });
  worker.join();
}

void post_escape(QWidget* to) {
  QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

UpgradeStatus sending(int position) { return {UpgradePhase::sending, position}; }
UpgradeStatus burning(int position) { return {UpgradePhase::burning, position}; }
constexpr UpgradeStatus success{UpgradePhase::success, 0};
constexpr UpgradeStatus failure{UpgradePhase::failure, 0};

void save_screenshot(QWidget& window, const char* name) {
  // To look at the window: KETRA_SCREENSHOT_DIR=<folder> with a real display.
  const QString shots = qEnvironmentVariable("KETRA_SCREENSHOT_DIR");
  if (!shots.isEmpty()) window.grab().save(shots + QLatin1Char('/') + QLatin1String(name));
}

}  // namespace

class DialogLoadTest : public QObject {
  Q_OBJECT

 private slots:
  // Records that come faster than the dialog's thread takes them leave one
  // change behind: the latest stage, with the latest position any of them gave.
  void status_burst_leaves_the_latest() {
    struct Case {
      const char* name;
      std::vector<UpgradeStatus> tail;  // after 50,000 sending records
      const char* label;
      int position;
    };
    const Case cases[] = {
        {"a result keeps the last position", {burning(0), burning(37), success}, "Success:", 37},
        {"a failure right after sending", {sending(63), failure}, "Failure:", 63},
        {"still sending", {sending(88)}, "Sending:", 88},
        {"a new upgrade after a result", {success, sending(5)}, "Sending:", 5},
    };
    for (const Case& c : cases) {
      Harness h;
      QSignalSpy shown(&h.dlg, &CMainDlg::status_shown);
      std::thread receive_thread([&] {
        for (int i = 0; i < 50000; ++i) h.dlg.show_status(sending(i % 101));
        for (const UpgradeStatus& s : c.tail) h.dlg.show_status(s);
      });
      receive_thread.join();
      QVERIFY2(h.dlg.status_waiting(), c.name);
      QCoreApplication::processEvents();
      QVERIFY2(!h.dlg.status_waiting(), c.name);
      QCOMPARE(shown.count(), 1);
      QCOMPARE(shown[0][0].toString(), QString::fromLatin1(c.label));
      QCOMPARE(shown[0][1].toInt(), c.position);
      QCOMPARE(h.control<QLabel>("IDC_PROGRESS_LABEL")->text(), QString::fromLatin1(c.label));
    }
  }

  // A box a worker asks for after changing the status finds the label and the
  // bar changed, also while the dialog's thread takes changes as they come.
  void box_shows_after_the_status_before_it() {
    Harness h;
    auto* label = h.control<QLabel>("IDC_PROGRESS_LABEL");
    auto* bar = h.control<QProgressBar>("IDC_PROGRESS");
    struct AtBox {
      QString text, label;
      int position;
    };
    std::vector<AtBox> at_box;
    std::atomic<int> boxes_shown{0};
    platform::ui::MessageBoxQueue boxes([&](const QString& text) {
      at_box.push_back({text, label->text(), bar->value()});
      boxes_shown.fetch_add(1);
    });
    boxes.bind_platform_message_box();
    constexpr int rounds = 20;
    std::thread worker([&] {
      for (int k = 1; k <= rounds; ++k) {
        for (int j = 0; j < 2000; ++j) h.dlg.show_status(sending(j % 101));
        h.dlg.show_status(burning(k));
        if (k % 2 == 0) h.dlg.show_status(failure);
        platform::message_box(std::to_string(k).c_str());
        for (int wait = 0; boxes_shown.load() < k && wait < 10000; ++wait) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
    QTRY_COMPARE_WITH_TIMEOUT(boxes_shown.load(), rounds, 30000);
    worker.join();
    for (int k = 1; k <= rounds; ++k) {
      const AtBox& seen = at_box[static_cast<std::size_t>(k - 1)];
      QCOMPARE(seen.text, QString::number(k));
      QCOMPARE(seen.label, k % 2 == 0 ? QStringLiteral("Failure:") : QStringLiteral("Burning:"));
      QCOMPARE(seen.position, k);
    }
  }

  // While the dialog's thread is busy, one device answering a hundred thousand
  // times takes one place in the hand-over; distinct answers beyond its bound
  // are dropped, counted and reported under the list.
  void answers_beyond_the_bound_are_counted() {
    Harness h;
    const DeviceListFeed& feed = h.dlg.device_feed();
    const std::size_t bound = feed.waiting_limit();
    std::thread worker([&] {
      for (int i = 0; i < 100000; ++i) h.dlg.AddDevice("same", "10.0.0.1", "aa");
    });
    worker.join();
    QCOMPARE(feed.waiting(), std::size_t{1});
    answer_from_worker(h.dlg, 0, bound + 500);
    QCOMPARE(feed.waiting(), bound);

    QTRY_COMPARE(feed.waiting(), std::size_t{0});
    QCOMPARE(std::size_t(h.list()->GetItemCount()), bound);
    QCOMPARE(h.row(0)[0], QString::fromStdString(device_id(bound - 2)));
    QCOMPARE(h.row(int(bound) - 1)[0], QStringLiteral("same"));
    auto* notice = h.control<QLabel>("list_notice");
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(),
             QStringLiteral("501 answers came too fast and were left out; Search lists them again."));
  }

  // The list stops at its limit and says so under the list, without taking the
  // status label's place; a repeat of a listed answer is no answer left out.
  // Search starts over: rows that do not answer again go, and the notice with them.
  void list_stops_at_its_limit_and_search_starts_over() {
    Harness h;
    const DeviceListFeed& feed = h.dlg.device_feed();
    const std::size_t limit = feed.list_limit();
    ListCtrl* list = h.list();
    auto* notice = h.control<QLabel>("list_notice");
    // Under the list once the first search had its time: how many were found.
    QTRY_VERIFY_WITH_TIMEOUT(h.dlg.list_counts()->isVisible(), 10000);
    const QRect list_place = list->geometry();
    QVERIFY(!notice->isVisible());

    // In pieces the hand-over holds, each listed before the next comes.
    for (std::size_t from = 0; from < limit; from += feed.waiting_limit()) {
      const std::size_t to = std::min(from + feed.waiting_limit(), limit);
      answer_from_worker(h.dlg, from, to);
      QTRY_COMPARE(std::size_t(list->GetItemCount()), to);
    }
    QCOMPARE(notice->text(), QStringLiteral("The list is full at 65,536 devices: 0 more answers left out."));
    answer_from_worker(h.dlg, limit, limit + 10);
    answer_from_worker(h.dlg, 0, 5);
    QTRY_COMPARE(feed.left_out(), std::size_t{10});
    QCOMPARE(std::size_t(list->GetItemCount()), limit);
    QCOMPARE(h.row(0)[0], QString::fromStdString(device_id(limit - 1)));
    QCOMPARE(h.row(int(limit) - 1)[0], QString::fromStdString(device_id(0)));
    QCOMPARE(notice->text(), QStringLiteral("The list is full at 65,536 devices: 10 more answers left out."));

    // The notice takes the list's last line: nothing covers a row.
    QVERIFY(notice->isVisible());
    QCOMPARE(list->geometry().top(), list_place.top());
    QCOMPARE(notice->geometry().bottom(), list_place.bottom());
    QCOMPARE(notice->geometry().left(), list_place.left());
    QCOMPARE(notice->geometry().width(), list_place.width());
    QVERIFY(list->geometry().bottom() < notice->geometry().top());
    QCOMPARE(h.control<QLabel>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Progress:"));
    save_screenshot(h.dlg, "list_full.png");

    // Search: what was left out is forgotten at once; the rows whose devices
    // do not answer again go once the answers have had their time.
    QTest::mouseClick(h.control<QPushButton>("IDC_SEARCH"), Qt::LeftButton);
    QTRY_VERIFY(!notice->isVisible());
    QCOMPARE(list->geometry(), list_place);
    answer_from_worker(h.dlg, 0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(h.rows(), QStringList{"dev-0|10.0.0.0|02:00:00:00:00:01"}, 10000);
    QCOMPARE(feed.left_out(), std::size_t{0});
  }

  // Through the real receive path: answers that differ only in bytes that are
  // not valid UTF-8 (or in how a character is written) are different rows, shown
  // alike; an exact repeat adds nothing.
  void rows_are_told_apart_by_their_bytes() {
    const ui_test::TestAddress device_ip;
    ui_test::UdpPeer device(device_ip.c_str());
    Harness h(device_ip, device.port());
    const std::optional<test_support::Datagram> request = device.receive(5000);
    QVERIFY(request && request->text.find("<type>req</type>") != std::string::npos);
    for (const char* id : {"dev\xff", "dev\xfe", "dev\xff", "dev\xef\xbf\xbd", "last"}) {
      device.send_to(request->from, std::string("<event><active>search</active><type>ack</type><id>") + id +
                               "</id><ip>127.0.2.9</ip><mac>aa</mac></event>");
    }
    const QString shown_alike = QString::fromUtf8("dev\xef\xbf\xbd|127.0.2.9|aa");
    QTRY_COMPARE(h.rows(), (QStringList{"last|127.0.2.9|aa", shown_alike, shown_alike, shown_alike}));
  }

  // A device that will not stop reporting: the dialog keeps up, its memory does
  // not grow with the records, and the result shows when the flood ends.
  void status_flood_ends_in_the_result() {
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 64 * 1024, true));
    const ui_test::TestAddress device;
    SimDevice sim(device, {"--flood-records", "3", "--burn-ms", "200"});
    QVERIFY(sim.ready());
    Harness h;
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
    h.control<platform::ui::IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(device));
    const long rss_before = rss_kib();
    long rss_peak = rss_before;
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    auto flood_over = [&] {
      rss_peak = std::max(rss_peak, rss_kib());
      return sim.log().contains("flooded");
    };
    QTRY_VERIFY_WITH_TIMEOUT(flood_over(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(h.control<QLabel>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Success:"),
                              30000);
    QCOMPARE(h.control<QProgressBar>("IDC_PROGRESS")->value(), 100);
    const QString flooded = sim.log().section(QStringLiteral("upgrade: flooded "), 1).section('\n', 0, 0);
    qInfo("%s flooded; dialog RSS %ld KiB before, %ld KiB at most", qPrintable(flooded), rss_before,
          rss_peak);
    // Generous: records queued one by one grew the dialog by tens of MiB here.
    if (!sanitized) QVERIFY2(rss_peak - rss_before < 16 * 1024, "the dialog grew with the flood");
  }

  // Escape, queued behind whatever a flood has left for the dialog's thread,
  // closes it promptly, and the upgrade ends with it.
  void closing_during_a_status_flood_is_prompt() {
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 64 * 1024, true));
    const ui_test::TestAddress device;
    SimDevice sim(device, {"--flood-records", "120"});
    QVERIFY(sim.ready());
    Harness h;
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
    h.control<platform::ui::IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(device));
    QSignalSpy shown(&h.dlg, &CMainDlg::status_shown);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains("flooding"), 30000);
    // The flood is reaching the window: whatever it leaves waits behind the close.
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 20, 30000);
    QElapsedTimer took;
    took.start();
    post_escape(&h.dlg);
    QTRY_VERIFY_WITH_TIMEOUT(!h.dlg.isVisible(), 5000);
    // Generous: one event loop pass may run long, so the wait alone would not tell.
    QVERIFY2(took.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(took.elapsed())));
    QVERIFY(!h.dlg.upgrade_running());
    // The device hears of it too, at once, rather than waiting on a full
    // connection that nobody reads (the connection itself outlives the dialog).
    QVERIFY2(sim.wait_for_log("closed", 5000), qPrintable(sim.log()));
  }

  // The same under a burst of answers, a hundred thousand devices ten times
  // over, through the real receive path; meanwhile the hand-over and the list
  // stay within their bounds.
  void closing_during_an_answer_burst_is_prompt() {
    const ui_test::TestAddress device;
    test_support::DeviceSimProcess sim({"--bind", device, "--discovery-port", "0", "--no-upgrade", "--burst",
                                        "100000", "--answer-times", "10"});
    QVERIFY(sim.ready());
    Harness h(device, sim.discovery_port());
    const DeviceListFeed& feed = h.dlg.device_feed();
    std::size_t most_waiting = 0;
    auto under_way = [&] {
      most_waiting = std::max(most_waiting, feed.waiting());
      return h.list()->GetItemCount() > 2000;
    };
    QTRY_VERIFY_WITH_TIMEOUT(under_way(), 30000);
    QElapsedTimer took;
    took.start();
    post_escape(&h.dlg);
    QTRY_VERIFY_WITH_TIMEOUT(!h.dlg.isVisible(), 5000);
    QVERIFY2(took.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(took.elapsed())));
    QVERIFY(most_waiting <= feed.waiting_limit());
    QVERIFY(std::size_t(h.list()->GetItemCount()) <= feed.list_limit());
  }

  // Checking a large image takes the window's thread no time: it goes on
  // (timers fire, Upgrade stays off) until the check is done, and closing it
  // meanwhile abandons the check instead of waiting for it.
  void image_check_runs_off_the_window_thread() {
    ui_test::TempDir dir;
    const ui_test::TestAddress nobody;
    // Sparse, half a GiB of zeros: the CRC-32 of zeros from 0 is 0, as is image_len.
    const QString file = ui_test::file_in(dir, "large.img");
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QVERIFY(f.resize((qint64(512) << 20) + IMAGE_TRAILER_SIZE));
    }
    for (const bool close_midway : {false, true}) {
      Harness h;
      ui_test::MessageBoxCapture captured;
      h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
      h.control<platform::ui::IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(nobody));
      auto* upgrade = h.control<QPushButton>("IDOK");
      int ticks = 0;
      bool upgrade_was_on = false;
      bool taken = false;
      connect(&h.dlg, &CMainDlg::image_accepted, &h.dlg, [&] { taken = true; });
      QTimer tick;
      tick.setInterval(5);
      // Counted until the dialog has taken the checked image.
      connect(&tick, &QTimer::timeout, &h.dlg, [&] {
        if (taken) return;
        ++ticks;
        upgrade_was_on = upgrade_was_on || upgrade->isEnabled();
      });
      tick.start();
      const long long read_before = bytes_read();
      QTest::mouseClick(upgrade, Qt::LeftButton);
      QVERIFY(h.dlg.upgrade_running());
      if (close_midway) {
        h.dlg.reject();
        QVERIFY(!h.dlg.upgrade_running());
        // The checking thread has ended by now. Had the close waited for the
        // check, the whole file would have been read; not a clock, which a
        // busy machine stretches.
        if (read_before < 0) QSKIP("this system does not count the bytes a process reads");
        const long long read = bytes_read() - read_before;
        QVERIFY2(read < QFileInfo(file).size(), qPrintable(QStringLiteral("%1 bytes read").arg(read)));
        continue;
      }
      // Nobody listens there: the check passes, the connect fails.
      QTRY_VERIFY_WITH_TIMEOUT(!captured.texts().empty(), 60000);
      tick.stop();
      QCOMPARE(captured.texts()[0], std::string("AppUpgrade::connect error!\n"));
      QVERIFY2(ticks >= 3, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
      QVERIFY(!upgrade_was_on);
    }
  }

  // Answers the kernel dropped before the search could read them count with
  // those the list had no room for, also when they were the last of a burst;
  // Search starts the count over.
  void answers_lost_on_the_way_are_counted() {
    Harness h;
    std::atomic<std::uint64_t> lost{7};  // before this list
    auto* notice = h.control<QLabel>("list_notice");
    DeviceListFeed feed(&h.dlg.device_table(), [notice](const QString& text) { notice->setText(text); },
                        DeviceListFeed::LIST_LIMIT, [&lost] { return lost.load(); });
    lost = 10;
    std::thread([&] { feed.add("A", "10.0.0.1", "aa"); }).join();
    QTRY_COMPARE(notice->text(),
                 QStringLiteral("3 answers came too fast and were left out; Search lists them again."));
    lost = 12;  // the burst's last, after the last batch
    QTRY_COMPARE(notice->text(),
                 QStringLiteral("5 answers came too fast and were left out; Search lists them again."));
    feed.clear();
    QCOMPARE(notice->text(), QString());
    QCOMPARE(feed.left_out(), std::size_t{0});
  }

  // The template's size is the smallest; the list takes what is gained, the
  // buttons keep to the bottom, the fields along the top grow in width.
  void window_grows_and_the_list_takes_the_room() {
    Harness h;
    const QSize smallest = h.dlg.minimumSize();
    h.dlg.resize(QSize(100, 100));
    QTRY_COMPARE(h.dlg.size(), smallest);
    struct Follows {
      const char* name;
      int dx, dy, dw, dh;  // for a window 200 wider and 150 higher
    };
    const Follows controls[] = {
        {"IDC_DEVICE_LIST", 0, 0, 200, 150}, {"IDOK", 0, 150, 0, 0},
        {"IDC_SEARCH", 100, 150, 0, 0},      {"IDCANCEL", 200, 150, 0, 0},
        {"IDC_IMAGE_PATH", 0, 0, 200, 0},    {"IDC_SELECT", 200, 0, 0, 0},
        {"IDC_PROGRESS", 0, 0, 200, 0},      {"IDC_PROGRESS_LABEL", 0, 0, 0, 0},
        {"IDC_DEVICE_IP", 0, 0, 0, 0},       {"IDC_REBOOT", 0, 0, 0, 0},
    };
    std::vector<QRect> before;
    for (const Follows& c : controls) before.push_back(h.control<QWidget>(c.name)->geometry());

    h.dlg.resize(smallest + QSize(200, 150));
    QTRY_COMPARE(h.dlg.size(), smallest + QSize(200, 150));
    for (std::size_t i = 0; i < std::size(controls); ++i) {
      const Follows& c = controls[i];
      const QRect expected = before[i].translated(c.dx, c.dy).adjusted(0, 0, c.dw, c.dh);
      QVERIFY2(h.control<QWidget>(c.name)->geometry() == expected, c.name);
    }
    h.dlg.AddDevice("ketra-sim-5", "127.0.2.5", "02:6b:74:00:00:05");
    save_screenshot(h.dlg, "enlarged.png");

    h.dlg.resize(QSize(100, 100));
    QTRY_COMPARE(h.dlg.size(), smallest);
    for (std::size_t i = 0; i < std::size(controls); ++i) {
      QVERIFY2(h.control<QWidget>(controls[i].name)->geometry() == before[i], controls[i].name);
    }
  }
};

QTEST_MAIN(DialogLoadTest)
#include "dialog_load_test.moc"
