// The main dialog with real widgets, its own loopback discovery service and
// simulated devices on loopback addresses of the tests' own, port 9800 (and one
// on 127.0.0.1:9800, where an address that names no device would lead).

#include <sys/resource.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/message_box_queue.h"
#include "tests/support/fake_device.h"
#include "tests/support/silent_address.h"
#include "tests/support/wait.h"
#include "tests/ui/close_answers.h"
#include "tests/ui/dialog_harness.h"
#include "tests/ui/ui_test_support.h"
#include "ui/about_dlg.h"
#include "ui/details_pane.h"
#include "ui/dialog_settings.h"
#include "ui/main_dlg.h"
#include "ui/resource.h"
#include "ui/search_texts.h"
#include "ui/upgrade_texts.h"

using platform::ui::IpAddressCtrl;
using platform::ui::ListCtrl;
using ui_test::Harness;
using ui_test::MessageBoxCapture;
using ui_test::SimDevice;

// The dialog's settings go to a folder of this run's own.
static const ui_test::PrivateUserFolders user_folders;

namespace {

// One visible state of the label and the bar.
struct Shown {
  QString label;
  int position;
};

std::vector<std::string> strings(std::initializer_list<const char*> texts) {
  return std::vector<std::string>(texts.begin(), texts.end());
}

// As a drag ends over the window: it enters, and is dropped. Whether the
// window took it in (it takes in anything, to answer why it refuses it) and
// whether it took the drop.
struct DropTaken {
  bool entered;
  bool dropped;
};

DropTaken drop_on(QWidget* window, const QMimeData& data) {
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  return {enter.isAccepted(), drop.isAccepted()};
}

// A control's text as the user reads it: the '&' before the access key is not shown.
QString shown(QString text) {
  text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return text;
}

// The window's size when no settings file is found.
QSize window_of_a_first_start() {
  Harness h;  // with no settings file
  return h.dlg.size();
}

}  // namespace

class MainDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initial_state() {
    Harness h;
    QCOMPARE(h.dlg.windowTitle(), QStringLiteral("Varrow Ketra Upgrade Tool"));
    ListCtrl* list = h.list();
    QCOMPARE(list->GetColumnCount(), 5);
    const QStringList headings{"ID", "IP", "MAC", "Status", "Last upgrade"};
    for (int c = 0; c < 5; ++c) QCOMPARE(list->GetColumnHeading(c), headings[c]);
    // Status takes the width the others leave, so no empty strip stays at
    // the right, also when the window grows (narrower, the list scrolls
    // sideways).
    QVERIFY(list->horizontalHeader()->length() >= list->viewport()->width());
    QCOMPARE(list->GetItemCount(), 0);
    QVERIFY(list->showGrid());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(h.control<IpAddressCtrl>("IDC_DEVICE_IP")->text(), QString::fromLatin1(DEFAULT_DEVICE_IP));
    QVERIFY(h.control<QLineEdit>("IDC_IMAGE_PATH")->text().isEmpty());
    QVERIFY(h.control<QLineEdit>("IDC_IMAGE_PATH")->isReadOnly());
    QCOMPARE(h.control<QLabel>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Progress:"));
    auto* bar = h.control<QProgressBar>("IDC_PROGRESS");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!h.control<QCheckBox>("IDC_REBOOT")->isChecked());
    auto* upgrade = h.control<QPushButton>("IDOK");
    QCOMPARE(shown(upgrade->text()), QStringLiteral("Upgrade"));
    QVERIFY(upgrade->isDefault());
    QVERIFY(!h.control<QPushButton>("IDCANCEL")->isDefault());
    QCOMPARE(shown(h.control<QPushButton>("IDCANCEL")->text()), QStringLiteral("Cancel"));
    QCOMPARE(shown(h.control<QPushButton>("IDC_SELECT")->text()), QStringLiteral("Select"));
    QCOMPARE(shown(h.control<QPushButton>("IDC_SEARCH")->text()), QStringLiteral("Search"));
    QCOMPARE(shown(h.control<QCheckBox>("IDC_REBOOT")->text()), QStringLiteral("Reboot"));
    QVERIFY(h.dlg.details()->isHidden());  // the Details pane starts closed
    QCOMPARE(h.dlg.devices_at_a_time(), 32);
    QVERIFY(!h.dlg.windowIcon().isNull());

    // To look at the window: KETRA_SCREENSHOT_DIR=<folder>, with QT_SCALE_FACTOR=2
    // for the picture in packaging/screenshots/ (nothing is sent to these addresses).
    const QString shots = qEnvironmentVariable("KETRA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
      h.dlg.AddDevice("ketra-sim-4", "10.213.171.4", "02:6b:74:ab:00:04");
      h.dlg.AddDevice("ketra-sim-2", "10.213.171.2", "02:6b:74:ab:00:02");
      h.dlg.AddDevice("ketra-sim-3", "10.213.171.3", "02:6b:74:ab:00:03");
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
      h.control<QCheckBox>("IDC_REBOOT")->setChecked(true);
      h.control<QWidget>("IDOK")->setFocus();
      h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(QStringLiteral("/home/user/firmware/ketra-n3.img"));
      h.control<QLabel>("IDC_PROGRESS_LABEL")->setText(QStringLiteral("Burning:"));
      h.control<QProgressBar>("IDC_PROGRESS")->setValue(42);
      QVERIFY(h.dlg.grab().save(shots + QStringLiteral("/main_dialog.png")));
      CAboutDlg about(&h.dlg);
      about.Create();
      about.show();
      QVERIFY(QTest::qWaitForWindowExposed(&about));
      QVERIFY(about.grab().save(shots + QStringLiteral("/about_box.png")));
    }
    const int id_width = list->columnWidth(0);
    h.dlg.resize(h.dlg.size() + QSize(300, 0));
    QTRY_COMPARE(list->horizontalHeader()->length(), list->viewport()->width());
    QCOMPARE(list->columnWidth(0), id_width);
  }

  // The focus starts on Upgrade; Tab goes along the buttons at the bottom,
  // then through the window from the top down, the open Details pane after
  // the buttons it opens under; Shift+Tab goes back the same way.
  void tab_order_follows_the_layout() {
    Harness h;
    QTRY_COMPARE(QApplication::focusWidget(), h.control<QWidget>("IDOK"));
    const auto focused_name = [] {
      QWidget* focused = QApplication::focusWidget();
      while (focused && focused->objectName().isEmpty()) focused = focused->parentWidget();
      return focused ? focused->objectName() : QString();
    };
    const QStringList closed{"IDC_SEARCH", "IDC_DETAILS", "IDCANCEL", "IDC_IMAGE_PATH", "IDC_SELECT",
                             "IDC_DEVICE_IP", "IDC_REBOOT", "IDC_DEVICE_LIST", "IDOK"};
    QStringList open = closed;
    open.insert(open.indexOf("IDCANCEL") + 1, QStringLiteral("details"));
    for (const bool details_open : {false, true}) {
      const QStringList& order = details_open ? open : closed;
      if (details_open) QTest::mouseClick(h.control<QPushButton>("IDC_DETAILS"), Qt::LeftButton);
      h.control<QWidget>("IDOK")->setFocus();
      for (const QString& name : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused_name(), name);
      }
      for (qsizetype i = order.size() - 2; i >= -1; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(focused_name(), i >= 0 ? order[i] : order.last());
      }
    }
  }

  void add_device_data() {
    QTest::addColumn<QList<QStringList>>("answers");  // "<null>" stands for a null text
    QTest::addColumn<QStringList>("rows");            // top row first
    QTest::newRow("newest on top") << QList<QStringList>{{"A", "10.0.0.1", "aa"}, {"B", "10.0.0.2", "bb"}}
                                   << QStringList{"B|10.0.0.2|bb", "A|10.0.0.1|aa"};
    QTest::newRow("repeat of a lower row adds nothing")
        << QList<QStringList>{{"A", "10.0.0.1", "aa"}, {"B", "10.0.0.2", "bb"}, {"A", "10.0.0.1", "aa"}}
        << QStringList{"B|10.0.0.2|bb", "A|10.0.0.1|aa"};
    QTest::newRow("MAC differs in case only")
        << QList<QStringList>{{"A", "10.0.0.1", "aa:bb"}, {"A", "10.0.0.1", "AA:BB"}}
        << QStringList{"A|10.0.0.1|AA:BB", "A|10.0.0.1|aa:bb"};
    QTest::newRow("same id and MAC, new IP")
        << QList<QStringList>{{"A", "10.0.0.1", "aa"}, {"A", "10.0.0.9", "aa"}}
        << QStringList{"A|10.0.0.9|aa", "A|10.0.0.1|aa"};
    QTest::newRow("id differs only")
        << QList<QStringList>{{"A", "10.0.0.1", "aa"}, {"A2", "10.0.0.1", "aa"}}
        << QStringList{"A2|10.0.0.1|aa", "A|10.0.0.1|aa"};
    QTest::newRow("null MAC twice")
        << QList<QStringList>{{"A", "10.0.0.1", "<null>"}, {"A", "10.0.0.1", "<null>"}}
        << QStringList{"A|10.0.0.1|"};
    QTest::newRow("null equals empty")
        << QList<QStringList>{{"<null>", "<null>", "<null>"}, {"", "", ""}} << QStringList{"||"};
  }

  // Straight from the dialog's thread, then the same answers from a worker thread.
  void add_device() {
    QFETCH(QList<QStringList>, answers);
    QFETCH(QStringList, rows);
    auto feed = [&answers](CMainDlg& dlg) {
      for (const QStringList& a : answers) {
        QByteArray t[3];
        const char* p[3];
        for (int i = 0; i < 3; ++i) {
          t[i] = a[i].toUtf8();
          p[i] = a[i] == QLatin1String("<null>") ? nullptr : t[i].constData();
        }
        dlg.AddDevice(p[0], p[1], p[2]);
      }
    };
    {
      Harness h;
      feed(h.dlg);
      QCOMPARE(h.rows(), rows);
    }
    {
      Harness h;
      std::thread worker([&] { feed(h.dlg); });
      worker.join();
      QTRY_COMPARE(h.rows(), rows);
    }
  }

  // The dialog's service sends its request to a peer that answers like a device.
  // Search asks again and keeps the list as it is: a device that answers
  // again keeps its row, its place and its highlight; a known device (its MAC)
  // that does not is listed as missing in its row once the answers have had
  // their time, and a row that names no device by its MAC goes.
  void search_asks_again_and_keeps_the_rows_that_answer() {
    const ui_test::TestAddress device_ip;
    ui_test::UdpPeer device(device_ip.c_str());
    // The service listens on a port of its own: the device holds its one, and a
    // service that cannot take its port sends nothing.
    Harness h(device_ip, device.port());

    const std::optional<test_support::Datagram> first = device.receive(5000);
    QVERIFY(first);
    QVERIFY2(first->text.find("<active>search</active>") != std::string::npos, first->text.c_str());
    QVERIFY(first->text.find("<type>req</type>") != std::string::npos);
    device.send_to(first->from, "<event><active>search</active><type>ack</type><id>dev-1</id>"
                         "<ip>127.0.2.251</ip><mac>02:00:00:00:00:01</mac></event>");
    QTRY_COMPARE(h.rows(), QStringList{"dev-1|127.0.2.251|02:00:00:00:00:01"});

    h.dlg.AddDevice("nameless", "10.9.9.8", "");  // answers no more, and names no device
    h.dlg.AddDevice("gone", "10.9.9.9", "02:00:00:00:00:99");  // answers no more
    QTRY_COMPARE(h.list()->GetItemCount(), 3);
    const std::uint64_t answering = h.list()->GetItemSerial(2);
    const std::uint64_t gone = h.list()->GetItemSerial(0);
    h.list()->selectRow(2);

    QSignalSpy removed(h.list()->model(), &QAbstractItemModel::rowsRemoved);
    QElapsedTimer clicked;
    clicked.start();
    QTest::mouseClick(h.control<QPushButton>("IDC_SEARCH"), Qt::LeftButton);
    QCOMPARE(h.list()->GetItemCount(), 3);  // nothing changes before the devices had time to answer
    const std::optional<test_support::Datagram> second = device.receive(5000);
    QVERIFY(second);
    QCOMPARE(second->text, first->text);
    device.send_to(second->from, "<event><active>search</active><type>ack</type><id>dev-1</id>"
                          "<ip>127.0.2.251</ip><mac>02:00:00:00:00:01</mac></event>");
    QTRY_COMPARE_WITH_TIMEOUT(h.rows(), (QStringList{"gone|10.9.9.9|02:00:00:00:00:99", "dev-1|127.0.2.251|02:00:00:00:00:01"}),
                              10000);
    QVERIFY2(clicked.elapsed() >= 2500, qPrintable(QString::number(clicked.elapsed())));  // a coarse timer, 5 % early at most
    QCOMPARE(removed.count(), 1);  // the nameless row alone, not the whole list
    QCOMPARE(h.list()->GetItemSerial(1), answering);
    QCOMPARE(h.list()->GetItemSerial(0), gone);
    QCOMPARE(h.list()->GetSelectedRows(), std::vector<int>{1});
    QVERIFY(h.list()->GetItemText(0, CMainDlg::COLUMN_STATUS).startsWith("Missing, last seen "));
    QVERIFY(h.list()->GetItemGreyed(0));
    QVERIFY(!h.list()->GetItemGreyed(1));
    QVERIFY(h.dlg.details()->toPlainText().contains("1 device did not answer again: it is listed as missing."));
    QVERIFY(h.dlg.details()->toPlainText().contains("1 device did not answer again and was taken off the list."));
    QTRY_COMPARE(h.dlg.list_counts()->text(), QStringLiteral("1 found, 1 missing"));
  }

  // The highlighted row is the one upgraded: the address follows the current
  // row whether a click or the arrow keys put it there. Focus alone, a move
  // that selects nothing, or a click below the rows leave the field alone; a
  // typed address takes the highlight away.
  void address_follows_the_highlighted_row() {
    Harness h;
    h.dlg.AddDevice("A", "10.1.1.1", "aa");
    h.dlg.AddDevice("B", "10.2.2.2", "bb");
    h.dlg.AddDevice("C", "10.3.3.3", "cc");  // on top
    ListCtrl* list = h.list();
    auto* ip = h.control<IpAddressCtrl>("IDC_DEVICE_IP");
    const auto selected_rows = [list] {
      QList<int> rows;
      for (const QModelIndex& index : list->selectionModel()->selectedRows()) rows << index.row();
      return rows;
    };

    ip->setText(QStringLiteral("1.2.3.4"));
    list->setFocus(Qt::TabFocusReason);  // the first row becomes current, but nothing is highlighted
    QCOMPARE(ip->text(), QStringLiteral("1.2.3.4"));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 1)).center());
    QCOMPARE(ip->text(), QStringLiteral("10.1.1.1"));
    // With several rows highlighted no one address stands for them: the
    // field says how many there are, and Upgrade goes to them all.
    const struct {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      const char* address;
      const char* note;
      QList<int> highlighted;
    } steps[] = {
        {Qt::Key_Up, Qt::NoModifier, "10.2.2.2", "", {1}},
        {Qt::Key_Up, Qt::NoModifier, "10.3.3.3", "", {0}},
        {Qt::Key_Down, Qt::NoModifier, "10.2.2.2", "", {1}},
        {Qt::Key_Down, Qt::ControlModifier, "10.2.2.2", "", {1}},                   // moves the cursor only
        {Qt::Key_Space, Qt::ControlModifier, "", "2 devices selected", {1, 2}},    // highlights the row under it
        {Qt::Key_Up, Qt::ShiftModifier, "", "2 devices selected", {1, 2}},
        {Qt::Key_Up, Qt::ShiftModifier, "", "3 devices selected", {0, 1, 2}},
        {Qt::Key_PageDown, Qt::NoModifier, "10.1.1.1", "", {2}},
    };
    for (const auto& step : steps) {
      QTest::keyClick(list, step.key, step.modifiers);
      QList<int> highlighted = selected_rows();
      std::sort(highlighted.begin(), highlighted.end());
      QCOMPARE(ip->text(), QString::fromLatin1(step.address));
      QCOMPARE(ip->note(), QString::fromLatin1(step.note));
      QCOMPARE(highlighted, step.highlighted);
    }

    // Below the last row there is no row to take.
    const QPoint below(10, list->visualRect(list->model()->index(2, 0)).bottom() + 20);
    QVERIFY(below.y() < list->viewport()->height());
    ip->setText(QStringLiteral("1.2.3.4"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(ip->text(), QStringLiteral("1.2.3.4"));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(ip->text(), QStringLiteral("10.3.3.3"));
    ip->field(3)->setFocus();
    QTest::keyClick(ip->field(3), Qt::Key_Backspace);
    QVERIFY(selected_rows().isEmpty());
    QCOMPARE(ip->text(), QStringLiteral("10.3.3.0"));
  }

  // Answers that arrive while a row is highlighted go in above it: the
  // highlight stays on the device the user chose, and so does the address.
  void new_answers_leave_the_chosen_device_alone() {
    Harness h;
    h.dlg.AddDevice("A", "10.1.1.1", "aa");
    h.dlg.AddDevice("B", "10.2.2.2", "bb");
    h.dlg.AddDevice("C", "10.3.3.3", "cc");  // on top
    ListCtrl* list = h.list();
    auto* ip = h.control<IpAddressCtrl>("IDC_DEVICE_IP");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 1)).center());
    QCOMPARE(ip->text(), QStringLiteral("10.2.2.2"));
    h.control<QPushButton>("IDOK")->setFocus();  // away from the list, as before an Upgrade

    h.dlg.AddDevice("D", "10.4.4.4", "dd");
    h.dlg.AddDevice("E", "10.5.5.5", "ee");
    QCOMPARE(h.rows().size(), 5);
    QCOMPARE(ip->text(), QStringLiteral("10.2.2.2"));
    const QModelIndexList chosen = list->selectionModel()->selectedRows();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(list->GetItemText(chosen.first().row(), 0), QStringLiteral("B"));
    QCOMPARE(list->GetItemText(list->currentIndex().row(), 0), QStringLiteral("B"));
  }

  // A row whose ip text names no device empties the field (it must not keep
  // the device clicked before), and Upgrade then sends nothing anywhere: not to
  // that device, and not to whatever listens on this machine's port 9800, where
  // 0.0.0.0 or an empty address would lead.
  void rows_without_a_device_address_send_nothing_data() {
    QTest::addColumn<QString>("ip_text");
    QTest::addColumn<QString>("field");
    QTest::newRow("0.0.0.0") << "0.0.0.0" << "0.0.0.0";
    QTest::newRow("a name") << "ketra-7.local" << "";
    QTest::newRow("no ip") << "" << "";
    QTest::newRow("leading zeros") << "127.000.002.026" << "";
    QTest::newRow("part of an address") << "127.0.2" << "";
  }

  void rows_without_a_device_address_send_nothing() {
    QFETCH(QString, ip_text);
    QFETCH(QString, field);
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 4096, true));
    // This machine's own address: the same test of a build running beside
    // this one waits its turn.
    const ui_test::TestAddress this_machine = ui_test::TestAddress::claim("127.0.0.1", std::chrono::minutes(2));
    const ui_test::TestAddress before_ip;
    SimDevice here(this_machine, {"--burn-ms", "10"});
    SimDevice before(before_ip, {"--burn-ms", "10"});
    QVERIFY(here.ready());
    QVERIFY(before.ready());
    Harness h;
    MessageBoxCapture captured;
    h.dlg.AddDevice("before", before_ip.c_str(), "aa");
    h.dlg.AddDevice("odd", ip_text.toUtf8().constData(), "bb");  // on top
    ListCtrl* list = h.list();
    auto* ip = h.control<IpAddressCtrl>("IDC_DEVICE_IP");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    QCOMPARE(ip->text(), ui_test::qstr(before_ip));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(ip->text(), field);

    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!h.dlg.upgrade_running(), 20000);
    QCOMPARE(captured.texts(), strings({"AppUpgrade::connect error!\n", "Connect failure!"}));
    QVERIFY2(!here.log().contains("connection from"), qPrintable(here.log()));
    QVERIFY2(!before.log().contains("connection from"), qPrintable(before.log()));
  }

  // Select and a file dropped on the window take the same path: the same
  // check, the same refusals. A refusal says why in a box and in Details, and
  // the field keeps what it had; so does a cancelled file dialog.
  void choosing_an_image_data() {
    QTest::addColumn<QString>("name");     // in a folder of the test's own; "" for the folder itself
    QTest::addColumn<QString>("refusal");  // how the box begins, after the path; empty: taken
    QTest::newRow("an image") << "firmware.img" << "";
    QTest::newRow("upper-case name") << "FIRMWARE.IMG" << "";
    QTest::newRow("another kind of file") << "notes.txt" << "notes.txt is not an image file (*.img).";
    QTest::newRow("no such file") << "gone.img" << "does not exist.";
    QTest::newRow("a folder") << "" << "is a folder, not an image file (*.img).";
    QTest::newRow("a folder named like an image") << "folder.img/" << "is a folder, not an image file (*.img).";
  }

  void choosing_an_image() {
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    ui_test::TempDir dir;
    const QString folder = ui_test::qstr(dir.path());
    QVERIFY(ui_test::write_image(ui_test::file_in(dir, "firmware.img"), 64));
    QVERIFY(ui_test::write_image(ui_test::file_in(dir, "FIRMWARE.IMG"), 64));
    QVERIFY(ui_test::write_image(ui_test::file_in(dir, "notes.txt"), 64));
    QVERIFY(QDir(folder).mkdir(QStringLiteral("folder.img")));
    const QString file = name.isEmpty() ? folder : folder + QLatin1Char('/') + name.chopped(name.endsWith('/') ? 1 : 0);
    const QString before = QStringLiteral("/earlier/choice.img");

    for (const bool dropped : {false, true}) {
      Harness h;
      MessageBoxCapture captured;
      auto* path = h.control<QLineEdit>("IDC_IMAGE_PATH");
      path->setText(before);
      if (dropped) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const DropTaken taken = drop_on(&h.dlg, data);
        QVERIFY(taken.entered);
        QCOMPARE(taken.dropped, refusal.isEmpty());
      } else {
        h.dlg.set_file_chooser([&file] { return std::optional<QString>(file); });
        QTest::mouseClick(h.control<QPushButton>("IDC_SELECT"), Qt::LeftButton);
      }
      const QString lines = h.dlg.details()->toPlainText();
      if (refusal.isEmpty()) {
        QCOMPARE(path->text(), file);
        QCOMPARE(h.dlg.image_folder(), folder);
        QVERIFY2(lines.contains(QStringLiteral("Image chosen: ") + file), qPrintable(lines));
      } else {
        QCOMPARE(path->text(), before);
        QTRY_COMPARE(captured.texts().size(), std::size_t{1});
        QVERIFY2(QString::fromStdString(captured.texts()[0]).endsWith(refusal), captured.texts()[0].c_str());
        QVERIFY2(lines.contains(QStringLiteral("Image refused: ") + QString::fromStdString(captured.texts()[0])),
                 qPrintable(lines));
      }
      QCoreApplication::processEvents();
      QCOMPARE(captured.texts().size(), refusal.isEmpty() ? std::size_t{0} : std::size_t{1});
    }
  }

  // Only one file on this computer can be an image: anything else dropped is
  // refused with its reason, and the field keeps its path.
  void drops_that_are_no_image_file_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");  // dropped as plain text when there are no urls
    QTest::addColumn<QString>("refusal");
    const QUrl image = QUrl::fromLocalFile(QStringLiteral("/tmp/a.img"));
    QTest::newRow("two files") << QList<QUrl>{image, QUrl::fromLocalFile(QStringLiteral("/tmp/b.img"))} << ""
                               << "2 files were dropped; drop one image file (*.img).";
    QTest::newRow("a web address") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/fw.img"))} << ""
                                   << "https://example.com/fw.img is not a file on this computer.";
    QTest::newRow("text") << QList<QUrl>{} << "/tmp/a.img" << "Only an image file (*.img) can be dropped here.";
  }

  void drops_that_are_no_image_file() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    Harness h;
    MessageBoxCapture captured;
    QMimeData data;
    if (!urls.isEmpty()) data.setUrls(urls);
    if (!text.isEmpty()) data.setText(text);
    const DropTaken taken = drop_on(&h.dlg, data);
    QVERIFY(taken.entered);
    QVERIFY(!taken.dropped);
    QTRY_COMPARE(captured.texts(), std::vector<std::string>{refusal.toStdString()});
    QVERIFY(h.control<QLineEdit>("IDC_IMAGE_PATH")->text().isEmpty());
  }

  void a_cancelled_file_dialog_changes_nothing() {
    Harness h;
    MessageBoxCapture captured;
    h.dlg.set_file_chooser([] { return std::optional<QString>(); });
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(QStringLiteral("/earlier/choice.img"));
    QTest::mouseClick(h.control<QPushButton>("IDC_SELECT"), Qt::LeftButton);
    QCOMPARE(h.control<QLineEdit>("IDC_IMAGE_PATH")->text(), QStringLiteral("/earlier/choice.img"));
    QCoreApplication::processEvents();
    QVERIFY(captured.texts().empty());
  }

  // Each as the user sees it: the boxes in order, and the label and the bar
  // cleared by the click, so a failure never shows the last upgrade's result.
  void upgrade_failures_data() {
    QTest::addColumn<QString>("image");  // "good", "big", "bad crc", "none"
    QTest::addColumn<QStringList>("sim_options");  // empty: no device listens
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("device_said_nothing");  // label and bar as the click left them
    QTest::newRow("no file chosen") << "none" << QStringList{"--burn-ms", "10"}
                                    << QStringList{"Image file check error!"} << true;
    QTest::newRow("checksum mismatch")
        << "bad crc" << QStringList{"--burn-ms", "10"} << QStringList{"crc32 error!", "Image file check error!"}
        << true;
    QTest::newRow("nobody listens") << "good" << QStringList{}
                                    << QStringList{"AppUpgrade::connect error!\n", "Connect failure!"} << true;
    QTest::newRow("device hangs up while the body goes out")
        << "big" << QStringList{"--close-after", "1000"} << QStringList{"Send failure!"} << false;
  }

  void upgrade_failures() {
    QFETCH(QString, image);
    QFETCH(QStringList, sim_options);
    QFETCH(QStringList, boxes);
    QFETCH(bool, device_said_nothing);
    ui_test::TempDir dir;
    const ui_test::TestAddress device;
    std::unique_ptr<SimDevice> sim;
    if (!sim_options.isEmpty()) {
      sim = std::make_unique<SimDevice>(device, sim_options);
      QVERIFY(sim->ready());
    }
    Harness h;
    auto* label = h.control<QLabel>("IDC_PROGRESS_LABEL");
    auto* bar = h.control<QProgressBar>("IDC_PROGRESS");
    QStringList shown;
    QStringList status_at_boxes;
    platform::ui::MessageBoxQueue box_queue([&](const QString& text) {
      shown << text;
      status_at_boxes << QStringLiteral("%1 %2").arg(label->text()).arg(bar->value());
    });
    box_queue.bind_platform_message_box();
    const QString file = ui_test::file_in(dir, "image.img");
    if (image != QLatin1String("none")) {
      QVERIFY(ui_test::write_image(file, image == QLatin1String("big") ? 32u << 20 : 4096,
                                   image != QLatin1String("bad crc")));
      h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
    }
    h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(device));
    label->setText(QStringLiteral("Success:"));  // as the last upgrade left them
    bar->setValue(77);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QCOMPARE(label->text(), QStringLiteral("Progress:"));
    QCOMPARE(bar->value(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!h.dlg.upgrade_running(), 30000);

    QTRY_VERIFY(shown.size() >= boxes.size());
    QCOMPARE(shown, boxes);
    if (device_said_nothing) {
      QCOMPARE(status_at_boxes, QStringList(boxes.size(), QStringLiteral("Progress: 0")));
    }
    QVERIFY(h.dlg.isVisible());
    QVERIFY(h.control<QPushButton>("IDOK")->isEnabled());
    if (sim && image != QLatin1String("big")) {
      QVERIFY2(!sim->log().contains("connection from"), qPrintable(sim->log()));
    }
  }

  // As the tool shows them: the connect worker's box and then the dialog's own,
  // one at a time on the dialog's thread, each box running the event loop.
  void failure_boxes_reach_the_dialog_thread_in_order() {
    Harness h;
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 4096, true));
    const ui_test::TestAddress nobody;
    QStringList shown;
    int open_now = 0;
    int most_open = 0;
    bool all_on_gui_thread = true;
    platform::ui::MessageBoxQueue boxes([&](const QString& text) {
      all_on_gui_thread = all_on_gui_thread && QThread::currentThread() == h.dlg.thread();
      shown << text;
      most_open = std::max(most_open, ++open_now);
      for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      }
      --open_now;
    });
    boxes.bind_platform_message_box();
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
    h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(nobody));
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE(shown, (QStringList{"AppUpgrade::connect error!\n", "Connect failure!"}));
    QVERIFY(all_on_gui_thread);
    QCOMPARE(most_open, 1);
  }

  // The whole chosen path reaches the check, however long: cut to its first
  // 127 bytes it would name another image here, which would be sent instead.
  void the_chosen_file_is_sent_whatever_its_length() {
    ui_test::TempDir dir;
    const QString folder = ui_test::file_in(dir, "firmw\xc3\xa4re");  // not ASCII either
    QVERIFY(QDir().mkpath(folder));
    QString shorter = folder + QLatin1Char('/');
    while (QFile::encodeName(shorter).size() < 127 - 4) shorter += QLatin1Char('d');
    shorter += QStringLiteral(".img");
    QCOMPARE(QFile::encodeName(shorter).size(), 127);
    const QString chosen = shorter + QStringLiteral("-newer-build.img");
    QVERIFY(ui_test::write_image(shorter, 4096, true));
    QVERIFY(ui_test::write_image(chosen, 8192, true));
    const ui_test::TestAddress device;
    SimDevice sim(device, {"--burn-ms", "10"});
    QVERIFY(sim.ready());
    Harness h;
    MessageBoxCapture captured;
    h.dlg.set_file_chooser([&chosen] { return std::optional<QString>(chosen); });
    QTest::mouseClick(h.control<QPushButton>("IDC_SELECT"), Qt::LeftButton);
    h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(device));
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(h.control<QLabel>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Success:"), 20000);
    QVERIFY2(sim.log().contains("body received 8192 bytes crc ok"), qPrintable(sim.log()));
    QVERIFY(captured.texts().empty());
  }

  // A device that stops answering mid-upgrade, with the connection still
  // open, is given up after the stall bound (shortened here through the
  // setting ketra uses): the label says "Failure:" and one box says why, also
  // when the image was still going out, whose failed send says nothing more.
  void silent_device_ends_in_failure_and_a_box_data() {
    QTest::addColumn<bool>("reads_the_image");
    QTest::newRow("quiet after taking the image") << true;
    QTest::newRow("stops reading the image") << false;
  }

  void silent_device_ends_in_failure_and_a_box() {
    QFETCH(bool, reads_the_image);
    ui_test::TempDir dir;
    const ui_test::TestAddress device;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, reads_the_image ? 64 * 1024 : 32u << 20, true));
    std::unique_ptr<SimDevice> sim;
    std::unique_ptr<test_support::FakeDevice> fake;
    std::atomic<bool> let_go{false};
    if (reads_the_image) {
      sim = std::make_unique<SimDevice>(device, QStringList{"--stall"});
      QVERIFY(sim->ready());
    } else {
      fake = std::make_unique<test_support::FakeDevice>(device, UPGRADE_PORT);
      QVERIFY(fake->listening());
      fake->serve([&let_go](int) { test_support::wait_until([&let_go] { return let_go.load(); }, std::chrono::seconds(60)); });
    }
    Harness h;
    QCOMPARE(h.upgrade.stall_timeout(), DEFAULT_STALL_TIMEOUT_MS);
    QVERIFY(stall_box_text(DEFAULT_STALL_TIMEOUT_MS).contains(QStringLiteral(" for 120 s;")));
    h.upgrade.set_stall_timeout(400);
    MessageBoxCapture captured;
    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
    h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(device));
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!captured.texts().empty(), 20000);
    QTRY_COMPARE(finished.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(captured.texts(), strings({"The device stopped answering for 0.4 s; the upgrade was stopped. "
                                        "Check the device and try again."}));
    QCOMPARE(h.control<QLabel>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Failure:"));
    QVERIFY(h.control<QPushButton>("IDOK")->isEnabled());
    QVERIFY(!h.upgrade.connected());
    let_go = true;
  }

  // The box is read when the success arrives, not when Upgrade was clicked.
  void upgrade_follows_the_device_data() {
    QTest::addColumn<QStringList>("sim_options");
    QTest::addColumn<bool>("ticked_at_click");
    QTest::addColumn<bool>("ticked_while_burning");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("reboot");
    QTest::newRow("ticked during the burn") << QStringList{"--burn-ms", "1500"} << false << true << "Success:"
                                            << true;
    QTest::newRow("unticked during the burn") << QStringList{"--burn-ms", "1500"} << true << false << "Success:"
                                              << false;
    QTest::newRow("failed burn, ticked") << QStringList{"--burn-ms", "300", "--fail-burn"} << true << true
                                         << "Failure:" << false;
  }

  void upgrade_follows_the_device() {
    QFETCH(QStringList, sim_options);
    QFETCH(bool, ticked_at_click);
    QFETCH(bool, ticked_while_burning);
    QFETCH(QString, result);
    QFETCH(bool, reboot);
    ui_test::TempDir dir;
    const ui_test::TestAddress device;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 2u << 20, true));
    SimDevice sim(device, sim_options);
    QVERIFY(sim.ready());
    Harness h;
    MessageBoxCapture captured;
    std::vector<Shown> shown;
    auto* reboot_box = h.control<QCheckBox>("IDC_REBOOT");
    bool upgrade_on_before_the_result = false;
    connect(&h.dlg, &CMainDlg::status_shown, &h.dlg, [&](const QString& label, int position) {
      shown.push_back({label, position});
      if (label == QLatin1String("Burning:")) {
        reboot_box->setChecked(ticked_while_burning);
        // The image is out, but the upgrade is not over: no second one yet.
        upgrade_on_before_the_result |= h.control<QPushButton>("IDOK")->isEnabled() || !h.dlg.upgrade_running();
      }
    });
    reboot_box->setChecked(ticked_at_click);
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
    h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(device));
    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QVERIFY(!h.control<QPushButton>("IDOK")->isEnabled());  // no second upgrade meanwhile
    QTRY_VERIFY_WITH_TIMEOUT(!shown.empty() && shown.back().label == result, 30000);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(h.control<QPushButton>("IDOK")->isEnabled());
    QVERIFY(!upgrade_on_before_the_result);
    QVERIFY(sim.wait_for_log("closed", 20000));

    // The label shows the latest record, so a quick stage may pass unseen; but
    // it never goes back to an earlier stage, it ends on the result, and within
    // a stage the bar never goes back.
    const QStringList order{"Sending:", "Burning:", result};
    QString trace;
    for (const Shown& s : shown) trace += QStringLiteral("%1%2 ").arg(s.label).arg(s.position);
    qsizetype stage = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const qsizetype now = order.indexOf(shown[i].label);
      QVERIFY2(now >= stage, qPrintable(trace));
      if (i > 0 && now == stage) QVERIFY2(shown[i].position >= shown[i - 1].position, qPrintable(trace));
      stage = now;
    }
    QCOMPARE(shown.back().label, result);
    if (result == QLatin1String("Success:")) QCOMPARE(h.control<QProgressBar>("IDC_PROGRESS")->value(), 100);
    QCOMPARE(sim.log().contains("reboot: command received"), reboot);
    QVERIFY(captured.texts().empty());
    QVERIFY(h.dlg.isVisible());
  }

  // Alt and the underlined letter does what a click on the control would; a
  // label's moves the focus to its field. No two controls share a letter.
  void access_keys() {
    const ui_test::TestAddress device_ip;
    ui_test::UdpPeer device(device_ip.c_str());
    Harness h(device_ip, device.port());
    QVERIFY(device.receive(5000));  // the search at start
    MessageBoxCapture captured;
    int chooser_opened = 0;
    h.dlg.set_file_chooser([&chooser_opened] {
      ++chooser_opened;
      return std::optional<QString>();
    });
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier); };

    QSet<QKeySequence> keys;
    int marked = 0;
    for (QAbstractButton* button : h.dlg.findChildren<QAbstractButton*>()) {
      if (!button->property("control_id").isValid()) continue;  // the list's own corner
      QVERIFY2(!QKeySequence::mnemonic(button->text()).isEmpty(), qPrintable(button->objectName()));
      keys.insert(QKeySequence::mnemonic(button->text()));
      ++marked;
    }
    for (QLabel* label : h.dlg.findChildren<QLabel*>()) {
      if (!label->buddy()) continue;
      keys.insert(QKeySequence::mnemonic(label->text()));
      ++marked;
    }
    QCOMPARE(marked, 8);  // five buttons, Reboot, and the labels of the two fields
    QCOMPARE(keys.size(), marked);

    h.dlg.AddDevice("A", "10.1.1.1", "aa");
    press(Qt::Key_S);
    // Nobody answers it: the device is missing once the answers had their time.
    QTRY_VERIFY_WITH_TIMEOUT(h.list()->GetItemText(0, CMainDlg::COLUMN_STATUS).startsWith("Missing"), 10000);
    QVERIFY2(device.receive(5000), "Alt+S sent no search");

    press(Qt::Key_I);
    QCOMPARE(QApplication::focusWidget(), h.control<QWidget>("IDC_IMAGE_PATH"));
    press(Qt::Key_P);
    QCOMPARE(QApplication::focusWidget(), h.control<IpAddressCtrl>("IDC_DEVICE_IP")->field(0));
    press(Qt::Key_R);
    QTRY_VERIFY(h.control<QCheckBox>("IDC_REBOOT")->isChecked());
    press(Qt::Key_L);
    QTRY_COMPARE(chooser_opened, 1);
    press(Qt::Key_D);
    QTRY_VERIFY(!h.dlg.details()->isHidden());
    press(Qt::Key_D);
    QTRY_VERIFY(h.dlg.details()->isHidden());
    press(Qt::Key_U);
    QTRY_COMPARE(captured.texts(), strings({"Image file check error!"}));
    QTRY_VERIFY(!h.dlg.upgrade_running());
    press(Qt::Key_C);
    QTRY_VERIFY(!h.dlg.isVisible());
    QCOMPARE(h.dlg.result(), int(IDCANCEL));
  }

  // A screen reader can name every control and say what it is for; a field
  // is named by its label; a row is read out whole, whichever cell has the
  // focus; the status label's name is its text, so a change is heard.
  void screen_readers_learn_what_each_control_is() {
    Harness h;
    h.dlg.AddDevice("A", "10.0.0.1", "aa");
    h.dlg.AddDevice("B", "10.0.0.2", "");
    const auto accessible = [](QObject* object) { return QAccessible::queryAccessibleInterface(object); };
    for (const char* name : {"IDOK", "IDC_SEARCH", "IDC_DETAILS", "IDCANCEL", "IDC_IMAGE_PATH", "IDC_SELECT",
                             "IDC_DEVICE_IP", "IDC_REBOOT", "IDC_PROGRESS_LABEL", "IDC_PROGRESS",
                             "IDC_DEVICE_LIST", "details"}) {
      QAccessibleInterface* control = accessible(h.control<QWidget>(name));
      QVERIFY2(control, name);
      QVERIFY2(!control->text(QAccessible::Name).isEmpty(), name);
      QVERIFY2(!control->text(QAccessible::Description).isEmpty(), name);
      QVERIFY2(!control->text(QAccessible::Name).contains(QLatin1Char('&')), name);
    }
    QCOMPARE(accessible(h.control<QWidget>("IDC_PROGRESS"))->text(QAccessible::Name),
             QStringLiteral("Upgrade progress"));
    QCOMPARE(accessible(h.control<IpAddressCtrl>("IDC_DEVICE_IP")->field(2))->text(QAccessible::Name),
             QStringLiteral("Device address, part 3 of 4"));
    // The fields' labels, through their buddies.
    const auto labelled_by = [&](const char* name) {
      QStringList labels;
      for (const auto& [label, relation] : accessible(h.control<QWidget>(name))->relations(QAccessible::Label)) {
        labels << label->text(QAccessible::Name);
      }
      return labels;
    };
    QCOMPARE(labelled_by("IDC_IMAGE_PATH"), QStringList{"Image:"});
    QCOMPARE(labelled_by("IDC_DEVICE_IP"), QStringList{"IP:"});

    QAccessibleTableInterface* table = accessible(h.list())->tableInterface();
    QVERIFY(table);
    for (int column = 0; column < 3; ++column) {
      QCOMPARE(table->cellAt(0, column)->text(QAccessible::Description), QStringLiteral("ID: B, IP: 10.0.0.2"));
      QCOMPARE(table->cellAt(1, column)->text(QAccessible::Description),
               QStringLiteral("ID: A, IP: 10.0.0.1, MAC: aa"));
    }
    QCOMPARE(table->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("10.0.0.1"));

    QAccessibleInterface* status = accessible(h.control<QLabel>("IDC_PROGRESS_LABEL"));
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Progress:"));
    h.dlg.show_status({UpgradePhase::burning, 42});
    QTRY_COMPARE(status->text(QAccessible::Name), QStringLiteral("Burning:"));
    QCOMPARE(accessible(h.control<QWidget>("IDC_PROGRESS"))->valueInterface()->currentValue().toInt(), 42);
  }

  // After a click on a row and a move of the focus to Select, the row is
  // still seen highlighted: that is the device Upgrade will go to. Ctrl+A in
  // the list highlights every row.
  void the_highlight_stays_when_the_focus_moves_on() {
    Harness h;
    h.dlg.AddDevice("A", "10.1.1.1", "aa");
    h.dlg.AddDevice("B", "10.2.2.2", "bb");
    ListCtrl* list = h.list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    QCOMPARE(h.control<IpAddressCtrl>("IDC_DEVICE_IP")->text(), QStringLiteral("10.1.1.1"));
    h.control<QWidget>("IDC_SELECT")->setFocus(Qt::TabFocusReason);
    QVERIFY(!list->hasFocus());
    // Beside the text, at the right end of the last column.
    const auto colour_of_row = [list](int row) {
      const QRect cell = list->visualRect(list->model()->index(row, 2));
      return list->viewport()->grab().toImage().pixelColor(cell.right() - 4, cell.center().y());
    };
    const QColor highlight = list->palette().color(QPalette::Inactive, QPalette::Highlight);
    QVERIFY(highlight != list->palette().color(QPalette::Inactive, QPalette::Base));
    QCOMPARE(colour_of_row(1), highlight);
    QVERIFY(colour_of_row(0) != highlight);

    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 2);
  }

  // Started for the first time, the window is wide enough to show every
  // column whole, Status and Last upgrade too, and tall enough for twenty
  // rows; ID, IP and MAC are as wide as their texts as devices come in, and
  // Status has the rest, room for a failure's reason.
  void a_first_start_shows_every_column() {
    const QSize first_size = window_of_a_first_start();
    Harness h;
    QCOMPARE(h.dlg.size(), first_size);
    ListCtrl* list = h.list();
    QVERIFY(h.dlg.height() > h.dlg.minimumHeight());
    QVERIFY2(list->viewport()->height() >= 20 * list->verticalHeader()->defaultSectionSize(),
             qPrintable(QString::number(list->viewport()->height())));
    for (int row = 0; row < 40; ++row) {
      const std::string ip = "10.0.0." + std::to_string(row + 1);
      h.dlg.AddDevice(row == 7 ? "a-device-with-a-long-name" : "dev", ip.c_str(), "02:6b:74:1a:00:05");
    }
    QTRY_COMPARE(list->GetItemCount(), 40);
    const QFontMetrics metrics(list->font());
    QTRY_VERIFY(list->columnWidth(0) >= metrics.horizontalAdvance("a-device-with-a-long-name"));
    QVERIFY(list->columnWidth(0) < 2 * metrics.horizontalAdvance("a-device-with-a-long-name"));
    QVERIFY(list->columnWidth(1) >= metrics.horizontalAdvance("10.0.0.40"));
    QVERIFY(list->columnWidth(1) < 2 * metrics.horizontalAdvance("255.255.255.255"));
    QVERIFY(list->columnWidth(2) >= metrics.horizontalAdvance("02:6b:74:1a:00:05"));
    QVERIFY(list->columnWidth(2) < 2 * metrics.horizontalAdvance("02:6b:74:1a:00:05"));
    QVERIFY(list->columnWidth(CMainDlg::COLUMN_STATUS) >=
            metrics.horizontalAdvance("Failed: connection lost while Sending (not tried again)"));
    QTRY_COMPARE(list->horizontalHeader()->length(), list->viewport()->width());
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QVERIFY(list->columnWidth(list->GetColumnCount() - 1) >= 240);  // Last upgrade
    // Once the user sets a width, it stays as set.
    list->setColumnWidth(1, 222);
    h.dlg.AddDevice("dev", "10.0.0.250", "02:6b:74:1a:00:06");
    QTRY_COMPARE(list->GetItemCount(), 41);
    QTest::qWait(400);
    QCOMPARE(list->columnWidth(1), 222);
  }

  // Widths the user never set are not kept: opened again on a site whose
  // names and addresses are longer, ID, IP and MAC fit those, whole.
  void columns_the_user_never_set_fit_the_texts_of_the_next_start() {
    {
      Harness h;
      h.dlg.AddDevice("a", "10.0.0.1", "02:6b:74:1a:00:05");
      QTRY_COMPARE(h.list()->GetItemCount(), 1);
      QTest::qWait(400);  // the columns fit their texts
      h.dlg.reject();
    }
    Harness h("127.0.0.1", 0, Harness::Settings::kept);
    h.dlg.AddDevice("a-device-with-a-long-name", "10.213.200.254", "02:6b:74:c8:00:fe");
    QTRY_COMPARE(h.list()->GetItemCount(), 1);
    const QFontMetrics metrics(h.list()->font());
    QTRY_VERIFY(h.list()->columnWidth(0) >= metrics.horizontalAdvance("a-device-with-a-long-name"));
    QTRY_VERIFY(h.list()->columnWidth(1) >= metrics.horizontalAdvance("10.213.200.254"));
  }

  // Closed and opened again, the window is as it was left: size, place,
  // Reboot, the first columns' widths, where Select opens, and how many
  // devices at a time; in the settings file where the desktop keeps them.
  void settings_survive_a_restart() {
    ui_test::TempDir images;
    const QString image = ui_test::file_in(images, "fw.img");
    QVERIFY(ui_test::write_image(image, 64));
    QSize size;
    {
      Harness h;
      h.dlg.set_file_chooser([&image] { return std::optional<QString>(image); });
      QTest::mouseClick(h.control<QPushButton>("IDC_SELECT"), Qt::LeftButton);
      h.control<QCheckBox>("IDC_REBOOT")->setChecked(true);
      h.list()->setColumnWidth(0, 111);
      h.list()->setColumnWidth(1, 222);
      h.dlg.set_devices_at_a_time(8);
      size = h.dlg.size() + QSize(120, 90);
      h.dlg.resize(size);
      h.dlg.move(30, 40);
      QTest::mouseClick(h.control<QPushButton>("IDC_DETAILS"), Qt::LeftButton);  // not part of the size kept
      QTest::keyClick(&h.dlg, Qt::Key_Escape);
    }
    const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/ketra/ketra-upgrade-tool.conf");
    QCOMPARE(dialog_settings_file(), file);
    QVERIFY(QFileInfo(file).isFile());
    {
      Harness h("127.0.0.1", 0, Harness::Settings::kept);
      QCOMPARE(h.dlg.size(), size);
      QCOMPARE(h.dlg.pos(), QPoint(30, 40));
      QVERIFY(h.control<QCheckBox>("IDC_REBOOT")->isChecked());
      QVERIFY(h.dlg.reboot_ticked());
      QCOMPARE(h.list()->columnWidth(0), 111);
      QCOMPARE(h.list()->columnWidth(1), 222);
      QCOMPARE(h.dlg.image_folder(), ui_test::qstr(images.path()));
      QCOMPARE(h.dlg.devices_at_a_time(), 8);
      QVERIFY(h.dlg.details()->isHidden());
      QVERIFY(h.control<QLineEdit>("IDC_IMAGE_PATH")->text().isEmpty());  // the image itself is chosen anew
    }
  }

  // A settings file that is damaged through and through: the window opens
  // as the first time, with no box, and closing it writes a clean file.
  void a_damaged_settings_file_is_ignored() {
    const QSize expected_size = window_of_a_first_start();
    QFile::remove(dialog_settings_file());
    QVERIFY(QDir().mkpath(QFileInfo(dialog_settings_file()).path()));
    {
      QFile damaged(dialog_settings_file());
      QVERIFY(damaged.open(QIODevice::WriteOnly));
      damaged.write(QByteArray("\x00\xff[window]\nsize=@Size(-5 x)\nposition=@Point(99999 99999)\n"
                               "[upgrade]\nreboot=maybe\ndevices_at_a_time=-3\n[list]\ncolumn_widths=-1, 1e9\n"
                               "\xfe\xfe garbage = = =\n[[[\n",
                               112));
    }
    MessageBoxCapture captured;
    QSize first_size;
    std::vector<int> widths;
    {
      Harness h("127.0.0.1", 0, Harness::Settings::kept);
      first_size = h.dlg.size();
      for (int c = 0; c < h.list()->GetColumnCount(); ++c) widths.push_back(c == 3 ? 0 : h.list()->columnWidth(c));
      QCOMPARE(first_size, expected_size);
      QVERIFY(!h.control<QCheckBox>("IDC_REBOOT")->isChecked());
      QCOMPARE(h.dlg.devices_at_a_time(), DEFAULT_DEVICES_AT_A_TIME);
      // The widths of a first start: as wide as the texts, here the headings'.
      const QFontMetrics metrics(h.list()->font());
      QVERIFY(h.list()->columnWidth(0) < 4 * metrics.horizontalAdvance("ID") + 40);
      QVERIFY(h.list()->columnWidth(1) < 4 * metrics.horizontalAdvance("IP") + 40);
      h.dlg.reject();
    }
    QCoreApplication::processEvents();
    QVERIFY(captured.texts().empty());
    const DialogSettings rewritten = read_dialog_settings(dialog_settings_file());
    QCOMPARE(rewritten.size, std::optional<QSize>(first_size));
    // Status takes what the others leave, and ID, IP and MAC followed their
    // texts: none of those widths is the user's.
    QCOMPARE(rewritten.column_widths, (std::vector<int>{0, 0, 0, 0, widths.back()}));
    QCOMPARE(widths.back(), 240);
    QFile clean(dialog_settings_file());
    QVERIFY(clean.open(QIODevice::ReadOnly));
    QVERIFY2(!clean.readAll().contains("garbage"), "the damaged lines stayed");
  }

  // A FIFO where the settings belong, or a file far larger than settings
  // ever are: the window opens as the first time, at once, and closing it
  // puts clean settings there.
  void a_settings_file_that_is_no_plain_small_file_is_ignored() {
    const QSize expected_size = window_of_a_first_start();
    const QString file = dialog_settings_file();
    const QByteArray name = QFile::encodeName(file);
    for (const bool fifo : {true, false}) {
      QFile::remove(file);
      QVERIFY(QDir().mkpath(QFileInfo(file).path()));
      if (fifo) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
      } else {
        QFile large(file);
        QVERIFY(large.open(QIODevice::WriteOnly));
        large.write("[upgrade]\nreboot=true\n");
        QVERIFY(large.resize(2 * MAX_SETTINGS_BYTES));
      }
      {
        Harness h("127.0.0.1", 0, Harness::Settings::kept);
        QCOMPARE(h.dlg.size(), expected_size);
        QVERIFY(!h.control<QCheckBox>("IDC_REBOOT")->isChecked());
        h.dlg.reject();
      }
      QVERIFY(QFileInfo(file).isFile());
      QVERIFY(QFileInfo(file).size() < MAX_SETTINGS_BYTES);
    }
  }

  // The Details button opens a pane under the buttons: the window grows by
  // it, the controls above keep their places and sizes; closed again, the
  // window is as it was.
  void details_open_below_the_buttons() {
    Harness h;
    auto* button = h.control<QPushButton>("IDC_DETAILS");
    const QSize before = h.dlg.size();
    const QSize smallest = h.dlg.minimumSize();
    const QRect list = h.list()->geometry();
    const QRect cancel = h.control<QWidget>("IDCANCEL")->geometry();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
    DetailsPane* details = h.dlg.details();
    QVERIFY(details->isVisible());
    QCOMPARE(h.dlg.size().width(), before.width());
    QVERIFY(h.dlg.size().height() > before.height() + 50);
    QCOMPARE(h.list()->geometry(), list);
    QCOMPARE(h.control<QWidget>("IDCANCEL")->geometry(), cancel);
    QVERIFY(details->geometry().top() > cancel.bottom());
    QVERIFY(details->geometry().bottom() < h.dlg.height());
    QCOMPARE(h.dlg.minimumSize().height() - smallest.height(), h.dlg.size().height() - before.height());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(details->isHidden());
    QCOMPARE(h.dlg.size(), before);
    QCOMPARE(h.dlg.minimumSize(), smallest);
  }

  // On a tall window near the bottom of the screen, the pane never takes the
  // window past it: the list gives up the height instead; closed again, the
  // window is as it was.
  void details_never_take_the_window_past_the_screen() {
    Harness h;
    const QRect room = h.dlg.screen()->availableGeometry();
    h.dlg.resize(h.dlg.width(), room.height() - 100);
    h.dlg.move(room.left(), room.bottom() - h.dlg.frameGeometry().height() - 9);
    QTRY_VERIFY(h.dlg.frameGeometry().bottom() > room.bottom() - 20);
    const QSize before = h.dlg.size();
    const QPoint at = h.dlg.pos();
    const int list_height = h.list()->height();
    auto* button = h.control<QPushButton>("IDC_DETAILS");
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(h.dlg.details()->isVisible());
    QVERIFY2(h.dlg.frameGeometry().bottom() <= room.bottom(),
             qPrintable(QStringLiteral("%1 > %2").arg(h.dlg.frameGeometry().bottom()).arg(room.bottom())));
    QCOMPARE(h.dlg.pos(), at);
    QVERIFY(h.list()->height() < list_height - 50);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(h.dlg.size(), before);
    QCOMPARE(h.list()->height(), list_height);
  }

  // What a technician looks back at after a run: the search and where it
  // went, the answers counted, the upgrade's steps, the boxes in full.
  void details_hold_the_run() {
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 64 * 1024, true));
    const ui_test::TestAddress device;
    SimDevice sim(device, {"--burn-ms", "50"});
    QVERIFY(sim.ready());
    QStringList boxes;
    platform::ui::MessageBoxQueue queue([&boxes](const QString& text) { boxes << text; });
    queue.bind_platform_message_box();
    Harness h;
    h.dlg.AddDevice("A", "10.0.0.1", "aa");
    h.dlg.AddDevice("B", "10.0.0.2", "bb");
    QTRY_VERIFY(h.dlg.details()->toPlainText().contains(QStringLiteral("2 devices listed.")));
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);  // no image yet
    QTRY_COMPARE(boxes, QStringList{"Image file check error!"});
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
    h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(device));
    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    const QString run = h.dlg.details()->toPlainText();
    const QStringList expected{
        "Search sent to 127.0.0.1, UDP port ",
        "2 devices listed.",
        "Upgrade started: image (none), device 192.168.1.200.",
        "Upgrade over before the device answered.",
        "Box: Image file check error!",
        "Upgrade started: image " + file + ", device " + ui_test::qstr(device) + ".",
        "Device: Success: 100%",
        "Upgrade over: Success:",
    };
    qsizetype at = 0;
    for (const QString& line : expected) {
      const qsizetype found = run.indexOf(line, at);
      QVERIFY2(found >= 0, qPrintable(QStringLiteral("no \"%1\" in order in:\n%2").arg(line, run)));
      at = found;
    }
    // Each line starts with the time it happened.
    for (const QString& line : h.dlg.details()->lines()) {
      QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ")).match(line).hasMatch(),
               qPrintable(line));
    }
  }

  // Bounded: the oldest lines go. And what is there can be selected and
  // copied from the keyboard, to be pasted into a report.
  void details_are_bounded_and_can_be_copied() {
    Harness h;
    DetailsPane* details = h.dlg.details();
    for (int i = 0; i < DetailsPane::LINE_LIMIT + 10; ++i) details->add(QStringLiteral("line %1").arg(i));
    const QStringList lines = details->lines();
    QCOMPARE(lines.size(), DetailsPane::LINE_LIMIT);
    QVERIFY2(lines.first().endsWith(QStringLiteral(" line 10")), qPrintable(lines.first()));
    details->add(QStringLiteral("two\nlines\n"));
    QVERIFY(details->lines().last().startsWith(QStringLiteral("             lines")));
    QVERIFY(details->isReadOnly());

    QTest::mouseClick(h.control<QPushButton>("IDC_DETAILS"), Qt::LeftButton);
    details->setFocus(Qt::TabFocusReason);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(details, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(details, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), details->toPlainText());
  }

  // Without any socket for the search (no descriptor left at start), a box
  // says what failed and what to do; an upgrade by address still works, and
  // Search tries to open the socket again.
  void without_a_search_socket_upgrades_still_work() {
    if (const char* why = test_support::why_descriptors_cannot_run_out(); *why) QSKIP(why);
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 4096, true));
    const ui_test::TestAddress device;
    SimDevice sim(device, {"--burn-ms", "10"});
    QVERIFY(sim.ready());
    QFile::remove(dialog_settings_file());
    MessageBoxCapture captured;
    AppUpgrade upgrade;
    const ui_test::TestPort port;
    DeviceSearch search(port, "127.0.0.1");
    CMainDlg dlg(upgrade, search);
    rlimit usual{};
    ::getrlimit(RLIMIT_NOFILE, &usual);
    rlimit none = usual;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_NOFILE, &none);
    dlg.Create();
    ::setrlimit(RLIMIT_NOFILE, &usual);
    dlg.show();
    QTRY_COMPARE(captured.texts(), std::vector<std::string>{search_socket_failure_text(EMFILE).toStdString()});
    QVERIFY(captured.texts()[0].find("Too many open files") != std::string::npos);
    QVERIFY(dlg.details()->toPlainText().contains(search_socket_failure_text(EMFILE)));

    dlg.findChild<QLineEdit*>("IDC_IMAGE_PATH")->setText(file);
    dlg.findChild<IpAddressCtrl*>("IDC_DEVICE_IP")->setText(ui_test::qstr(device));
    QTest::mouseClick(dlg.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.findChild<QLabel*>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Success:"), 20000);
    // Over once the device has hung up: closing before would ask first.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.upgrade_running(), 20000);

    QTest::mouseClick(dlg.findChild<QPushButton*>("IDC_SEARCH"), Qt::LeftButton);
    QVERIFY(dlg.details()->lines().last().contains(QStringLiteral("Search sent to")));
    QCOMPARE(captured.texts().size(), std::size_t{1});
    dlg.reject();
  }

  // Every text fits its control, with the template's font and with a system
  // font the user has made much larger, which the whole window grows with.
  void nothing_is_cut_off_data() {
    QTest::addColumn<int>("points");  // the system font's size; 0: as the platform has it
    QTest::newRow("the platform's font") << 0;
    QTest::newRow("a large system font") << 18;
  }

  void nothing_is_cut_off() {
    QFETCH(int, points);
    const QFont usual = QApplication::font();
    QFont large = usual;
    if (points > 0) large.setPointSize(points);
    QApplication::setFont(large);
    QSize size;
    {
      Harness h;
      size = h.dlg.size();
      QTest::mouseClick(h.control<QPushButton>("IDC_DETAILS"), Qt::LeftButton);
      h.dlg.show_status({UpgradePhase::burning, 42});  // the longest status text
      QTRY_COMPARE(h.control<QLabel>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Burning:"));
      QStringList cut;
      for (QWidget* control : h.dlg.findChildren<QWidget*>()) {
        if (!control->property("control_id").isValid() || !control->isVisible()) continue;
        const QFontMetrics metrics(control->font());
        int needed = 0;
        if (auto* button = qobject_cast<QPushButton*>(control)) {
          // As the style measures a button: its text, its margin and its frame.
          QStyle* style = button->style();
          needed = metrics.horizontalAdvance(shown(button->text())) + style->pixelMetric(QStyle::PM_ButtonMargin) +
                   2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
        } else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QLabel*>(control)) {
          needed = control->sizeHint().width();
        } else {
          continue;
        }
        if (needed > control->width()) {
          cut << QStringLiteral("%1 needs %2, has %3").arg(control->objectName()).arg(needed).arg(control->width());
        }
        if (control->sizeHint().height() > control->height() + 2) {
          cut << QStringLiteral("%1 height").arg(control->objectName());
        }
      }
      auto* field = h.control<IpAddressCtrl>("IDC_DEVICE_IP")->field(0);
      if (QFontMetrics(field->font()).horizontalAdvance(QStringLiteral("255")) > field->width()) cut << "address field";
      QApplication::setFont(usual);
      QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
    if (points > 0) {
      Harness h;
      QVERIFY(size.width() > h.dlg.size().width());  // the window grew with the font
    }
  }

  void enter_upgrades_and_escape_closes() {
    Harness h;
    MessageBoxCapture captured;
    QTRY_COMPARE(QApplication::focusWidget(), h.control<QWidget>("IDOK"));
    QTest::keyClick(&h.dlg, Qt::Key_Return);
    QTRY_COMPARE(captured.texts(), strings({"Image file check error!"}));
    QVERIFY(h.dlg.isVisible());
    h.control<QWidget>("IDC_REBOOT")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QTRY_COMPARE(captured.texts(), strings({"Image file check error!", "Image file check error!"}));
    QVERIFY(h.dlg.isVisible());
    QTest::keyClick(&h.dlg, Qt::Key_Escape);
    QVERIFY(!h.dlg.isVisible());
    QCOMPARE(h.dlg.result(), int(IDCANCEL));
  }

  // Enter must never end the tool mid-upgrade: the focus and the default
  // button stay where they were, and Enter does nothing while it runs,
  // wherever the focus is then. Once it is over the focus is back on Upgrade.
  void enter_does_nothing_while_an_upgrade_runs() {
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 1000, true));
    const ui_test::TestAddress silent_ip, nobody;
    test_support::SilentAddress silent(silent_ip, UPGRADE_PORT);
    QVERIFY(silent.ok());
    Harness h;
    MessageBoxCapture captured;
    ui_test::CloseAnswers closing(CloseAnswer::keep_upgrading);
    h.upgrade.set_connect_timeout_ms(600000);
    auto* upgrade = h.control<QPushButton>("IDOK");
    auto* cancel = h.control<QPushButton>("IDCANCEL");
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);

    // Nobody listens: over at once, and the focus is back where it was.
    h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(nobody));
    QTRY_COMPARE(QApplication::focusWidget(), upgrade);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(h.dlg.upgrade_running());
    QTRY_VERIFY(!h.dlg.upgrade_running());
    QCOMPARE(captured.texts(), strings({"AppUpgrade::connect error!\n", "Connect failure!"}));
    QCOMPARE(QApplication::focusWidget(), upgrade);
    QVERIFY(upgrade->isDefault());

    // A silent address: the connect waits, and the upgrade with it.
    h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(silent_ip));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(h.dlg.upgrade_running());
    QVERIFY(!upgrade->isEnabled());
    QVERIFY(upgrade->isDefault());
    QVERIFY(QApplication::focusWidget() != cancel);
    QVERIFY(!cancel->isDefault());
    for (const char* focus : {"", "IDCANCEL", "IDC_SEARCH", "IDC_SELECT", "IDC_DEVICE_LIST", "IDC_REBOOT"}) {
      if (*focus) h.control<QWidget>(focus)->setFocus();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
      QVERIFY2(h.dlg.isVisible(), focus);
      QVERIFY2(h.dlg.upgrade_running(), focus);
    }
    QCOMPARE(captured.texts().size(), std::size_t{2});  // Select and Search did not run either
    QVERIFY2(closing.asked.isEmpty(), "Enter asked to close");
    // Escape asks first; its safe answer keeps the upgrade going.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(closing.asked.size(), 1);
    QVERIFY(h.dlg.isVisible());
    QVERIFY(h.dlg.upgrade_running());
    closing.answer(CloseAnswer::close_and_cut);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!h.dlg.isVisible());
    QVERIFY(!h.dlg.upgrade_running());
  }

  // A right click anywhere in the dialog reaches the About item, also on the
  // text fields, whose own edit menu it follows there.
  void about_item_opens_the_about_box_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("dialog") << "";
    QTest::newRow("image path") << "IDC_IMAGE_PATH";
    QTest::newRow("address field") << "IDC_DEVICE_IP";
    QTest::newRow("device list") << "IDC_DEVICE_LIST";
  }

  // Shift+F10 in the list opens the list's own menu, as the menu key does.
  void shift_f10_in_the_list_opens_its_menu() {
    Harness h;
    h.dlg.AddDevice("a", "10.0.0.1", "aa");
    QTRY_COMPARE(h.list()->GetItemCount(), 1);
    QVERIFY(QTest::qWaitForWindowActive(&h.dlg));
    h.list()->setFocus();
    h.list()->setCurrentIndex(h.list()->model()->index(0, 0));
    QStringList names;
    QTimer::singleShot(0, &h.dlg, [&] {
      QTRY_VERIFY(QApplication::activePopupWidget());
      for (const QAction* action : QApplication::activePopupWidget()->actions()) names << action->objectName();
      QApplication::activePopupWidget()->close();
    });
    QTest::keyClick(h.list(), Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY2(names.contains("select_failed") && names.contains("copy_rows"), qPrintable(names.join(',')));
  }

  void about_item_opens_the_about_box() {
    QFETCH(QString, where);
    Harness h;
    QMenu* menu = h.dlg.system_menu();
    QVERIFY(menu);
    const QList<QAction*> items = menu->actions();
    QCOMPARE(items.size(), 2);
    QVERIFY(items[0]->isSeparator());
    QCOMPARE(items[1]->text(), QStringLiteral("About Ketra Upgrade Tool(&A)..."));
    QWidget* target = &h.dlg;
    if (where == QLatin1String("IDC_DEVICE_IP")) target = h.control<IpAddressCtrl>("IDC_DEVICE_IP")->field(2);
    else if (where == QLatin1String("IDC_DEVICE_LIST")) target = h.list()->viewport();
    else if (!where.isEmpty()) target = h.control<QWidget>(where.toLatin1().constData());

    // Right click, then the access key A; the About box is then closed with Escape.
    QString caption;
    QStringList texts;
    bool modal = false;
    bool about_in_menu = false;
    QTimer::singleShot(0, &h.dlg, [&] {
      QTRY_VERIFY(QApplication::activePopupWidget());
      QWidget* popup = QApplication::activePopupWidget();
      about_in_menu = popup->actions().contains(items[1]);
      QTest::keyClick(popup, Qt::Key_A);
    });
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, &h.dlg, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box || box == &h.dlg) return;
      poll.stop();
      caption = box->windowTitle();
      modal = box->isModal();
      for (QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts << label->text();
      }
      QTest::keyClick(box, Qt::Key_Escape);
    });
    poll.start();
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QVERIFY(about_in_menu);
    QCOMPARE(caption, QStringLiteral("About Ketra Upgrade Tool"));
    QVERIFY(modal);
    QVERIFY(texts.contains(QString::fromUtf8("Ketra Upgrade Tool\xEF\xBC\x8C" "1.0")));
    QVERIFY(h.dlg.isVisible());
  }

  // Closing while the device is still burning asks first, naming the device
  // that has the whole image; told to cut, the dialog lets go of the
  // services and the upgrade ends without waiting for the device.
  void closing_during_an_upgrade_ends_it() {
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 8u << 20, true));
    const ui_test::TestAddress device;
    SimDevice sim(device, {"--stall"});
    QVERIFY(sim.ready());
    MessageBoxCapture captured;
    {
      Harness h;
      h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
      h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(device));
      QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains("connection from"), 20000);
      ui_test::CloseAnswers closing(CloseAnswer::close_and_cut);
      h.dlg.reject();
      QCOMPARE(closing.asked.size(), 1);
      QVERIFY2(closing.asked[0].startsWith("1 device is still being upgraded."), qPrintable(closing.asked[0]));
      QVERIFY(!h.dlg.upgrade_running());
    }
    QVERIFY(sim.wait_for_log("closed", 20000));
    QCoreApplication::processEvents();
    QVERIFY(captured.texts().empty());  // nobody left to tell about the dropped send
  }

  // Told to close once the device finishes: the window stays while it burns,
  // is never cut, and goes by itself once the result is in, which the
  // history keeps.
  void closing_when_the_device_finishes() {
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 1000, true));
    const ui_test::TestAddress device;
    SimDevice sim(device, {"--burn-ms", "1500"});
    QVERIFY(sim.ready());
    MessageBoxCapture captured;
    Harness h;
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
    h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(device));
    QSignalSpy finished(&h.dlg, &CMainDlg::upgrade_finished);
    QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(h.control<QLabel>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Burning:"), 20000);
    ui_test::CloseAnswers closing(CloseAnswer::close_when_these_finish);
    h.dlg.reject();
    QCOMPARE(closing.asked.size(), 1);
    QVERIFY2(closing.asked[0].contains("Already has the whole image and may be writing it: " + ui_test::qstr(device)),
             qPrintable(closing.asked[0]));
    QVERIFY(h.dlg.isVisible());
    QVERIFY(h.dlg.upgrade_running());
    QTRY_VERIFY_WITH_TIMEOUT(!h.dlg.isVisible(), 30000);
    QCOMPARE(finished.count(), 1);
    QVERIFY(sim.log().contains("sent STATUS_RESULT 1"));
    const QString journal = QString::fromStdString(user_folders.journal());
    QFile history(journal);
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = history.readAll().trimmed().split('\n');
    QVERIFY2(lines.last().contains("\"result\":\"success\""), lines.last().constData());
  }

  // Closing while the connect still waits for a device that does not answer,
  // or before it has even begun (the image still being checked): the dialog lets go at once, with
  // no box, instead of waiting the connect out (ten minutes here).
  void closing_while_connecting_calls_it_off() {
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(file, 1000, true));
    const ui_test::TestAddress silent_ip;
    test_support::SilentAddress silent(silent_ip, UPGRADE_PORT);
    QVERIFY(silent.ok());
    MessageBoxCapture captured;
    for (const bool under_way : {false, true}) {
      Harness h;
      h.upgrade.set_connect_timeout_ms(600000);
      h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(file);
      h.control<IpAddressCtrl>("IDC_DEVICE_IP")->setText(ui_test::qstr(silent_ip));
      const int sockets = test_support::open_socket_count();
      QSignalSpy accepted(&h.dlg, &CMainDlg::image_accepted);
      QTest::mouseClick(h.control<QPushButton>("IDOK"), Qt::LeftButton);
      if (under_way) {
        // The image is checked and the worker's socket exists: the attempt is
        // under way, or about to be.
        QTRY_COMPARE(accepted.count(), 1);
        QVERIFY(test_support::wait_until([&] { return test_support::open_socket_count() > sockets; }));
      }
      ui_test::CloseAnswers closing(CloseAnswer::close_and_cut);
      h.dlg.reject();
      QCOMPARE(closing.asked.size(), 1);
      QVERIFY(!h.dlg.upgrade_running());
      QVERIFY(!h.upgrade.connected());
    }
    QCoreApplication::processEvents();
    QVERIFY(captured.texts().empty());
  }
};

QTEST_MAIN(MainDlgTest)
#include "main_dlg_test.moc"
