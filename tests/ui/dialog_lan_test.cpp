// The dialog on a private LAN of simulated devices: its real broadcast finds
// them, a clicked row is upgraded and rebooted; a device behind a second
// interface is found too, and a held port is told and recovered from. Needs
// root; skipped otherwise.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/list_ctrl.h"
#include "tests/support/private_lan.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_dlg.h"

using ketra::test::PrivateLan;
using platform::ui::ListCtrl;

// The dialog's settings go to a folder of this run's own.
static const ui_test::PrivateUserFolders user_folders;

namespace {

// "id|ip|mac" of every row, sorted.
QStringList sorted_rows(ListCtrl* list) {
  QStringList all;
  for (int i = 0; i < list->GetItemCount(); ++i) {
    all << list->GetItemText(i, 0) + "|" + list->GetItemText(i, 1) + "|" + list->GetItemText(i, 2);
  }
  all.sort();
  return all;
}

QStringList expected_rows(const PrivateLan& lan) {
  QStringList expected;
  for (const PrivateLan::Device& d : lan.devices()) {
    expected << QString::fromStdString(d.id + "|" + d.ip + "|" + d.mac);
  }
  expected.sort();
  return expected;
}

bool has_text(const std::vector<std::string>& texts, std::size_t index, const char* part) {
  return index < texts.size() && texts[index].find(part) != std::string::npos;
}

}  // namespace

class DialogLanTest : public QObject {
  Q_OBJECT

 private slots:
  void finds_upgrades_and_reboots_a_device() {
    if (const std::string why = PrivateLan::unavailable_reason(); !why.empty()) {
      QSKIP(why.c_str());
    }
    PrivateLan lan(3, {"--burn-ms", "300"});
    QVERIFY2(lan.ok(), lan.error().c_str());
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "image.img");
    QVERIFY(ui_test::write_image(image, 1u << 20, true));

    // The dialog's thread makes its sockets, and starts the upgrade worker,
    // inside the tool's namespace.
    std::optional<PrivateLan::ThreadInNetns> inside;
    inside.emplace(lan.tool_netns());
    ui_test::MessageBoxCapture captured;
    {
      AppUpgrade upgrade;
      DeviceSearch search;  // the real one: 255.255.255.255, port 8400
      CMainDlg dlg(upgrade, search);
      dlg.Create();
      dlg.show();
      auto* list = dlg.findChild<ListCtrl*>("IDC_DEVICE_LIST");
      const QStringList expected = expected_rows(lan);
      const auto rows = [list] { return sorted_rows(list); };
      QTRY_COMPARE_WITH_TIMEOUT(rows(), expected, 10000);

      int row = 0;
      while (list->GetItemText(row, 1) != QString::fromStdString(lan.devices()[1].ip)) ++row;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualRect(list->model()->index(row, 0)).center());
      QCOMPARE(dlg.findChild<platform::ui::IpAddressCtrl*>("IDC_DEVICE_IP")->text(),
               QString::fromStdString(lan.devices()[1].ip));

      dlg.findChild<QLineEdit*>("IDC_IMAGE_PATH")->setText(image);
      dlg.findChild<QCheckBox*>("IDC_REBOOT")->setChecked(true);
      QTest::mouseClick(dlg.findChild<QPushButton*>("IDOK"), Qt::LeftButton);
      QTRY_COMPARE_WITH_TIMEOUT(dlg.findChild<QLabel*>("IDC_PROGRESS_LABEL")->text(),
                                QStringLiteral("Success:"), 30000);
      QVERIFY(lan.wait_for_log(1, "reboot: command received", std::chrono::seconds(10)));
      QCOMPARE(lan.count_in_log(0, "upgrade: connection from"), std::size_t{0});

      // Search again: the devices answer, and keep their rows.
      QSignalSpy removed(list->model(), &QAbstractItemModel::rowsRemoved);
      const std::size_t answered = lan.count_in_log(0, "discovery: answered");
      QTest::mouseClick(dlg.findChild<QPushButton*>("IDC_SEARCH"), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(lan.count_in_log(0, "discovery: answered") > answered, 10000);
      QTest::qWait(3500);  // past the time they have to answer
      QCOMPARE(rows(), expected);
      QCOMPARE(removed.count(), 0);
      QVERIFY(captured.texts().empty());
    }
    inside.reset();
  }

  // A laptop: Wi-Fi holds the default route (eth0), a cable leads to more
  // devices (eth1). The start-up search alone finds those as well.
  void start_up_search_reaches_the_interface_without_the_default_route() {
    if (const std::string why = PrivateLan::unavailable_reason(); !why.empty()) {
      QSKIP(why.c_str());
    }
    PrivateLan::Options options;
    options.devices = 1;
    options.second_devices = 1;
    PrivateLan lan(options);
    QVERIFY2(lan.ok(), lan.error().c_str());

    const PrivateLan::ThreadInNetns inside(lan.tool_netns());
    ui_test::MessageBoxCapture captured;
    AppUpgrade upgrade;
    DeviceSearch search;
    CMainDlg dlg(upgrade, search);
    dlg.Create();
    dlg.show();
    auto* list = dlg.findChild<ListCtrl*>("IDC_DEVICE_LIST");
    QTRY_COMPARE_WITH_TIMEOUT(sorted_rows(list), expected_rows(lan), 10000);
    QVERIFY(lan.wait_for_log(1, "discovery: request from " + lan.second_ip() + ":8400 bytes=60",
                             std::chrono::seconds(5)));
    QVERIFY(captured.texts().empty());
  }

  // Another program holds port 8400 in the tool's namespace: the user is told,
  // at start-up and on each Search while it lasts; once it is freed, Search
  // takes the port and the device appears without a restart.
  void held_port_is_told_and_search_recovers_once_it_is_freed() {
    if (const std::string why = PrivateLan::unavailable_reason(); !why.empty()) {
      QSKIP(why.c_str());
    }
    PrivateLan lan(1);
    QVERIFY2(lan.ok(), lan.error().c_str());

    const PrivateLan::ThreadInNetns inside(lan.tool_netns());
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in port{};
    port.sin_family = AF_INET;
    port.sin_port = htons(DISCOVERY_PORT);
    QCOMPARE(::bind(holder, reinterpret_cast<sockaddr*>(&port), sizeof port), 0);

    ui_test::MessageBoxCapture captured;
    AppUpgrade upgrade;
    DeviceSearch search;
    CMainDlg dlg(upgrade, search);
    dlg.Create();
    dlg.show();
    QTRY_COMPARE(captured.texts().size(), std::size_t{1});
    QVERIFY2(has_text(captured.texts(), 0, "UDP port 8400 is held by another program"),
             captured.texts()[0].c_str());
    QVERIFY2(has_text(captured.texts(), 0, "Close it and press Search."), captured.texts()[0].c_str());

    auto* search_button = dlg.findChild<QPushButton*>("IDC_SEARCH");
    QTest::mouseClick(search_button, Qt::LeftButton);
    QCOMPARE(captured.texts().size(), std::size_t{2});
    QCOMPARE(captured.texts()[1], captured.texts()[0]);

    // Nothing goes out while the port is held: the answers could not come back.
    QCOMPARE(lan.count_in_log(0, "discovery: request from"), std::size_t{0});

    ::close(holder);
    QTest::mouseClick(search_button, Qt::LeftButton);
    auto* list = dlg.findChild<ListCtrl*>("IDC_DEVICE_LIST");
    QTRY_COMPARE_WITH_TIMEOUT(sorted_rows(list), expected_rows(lan), 10000);
    QCOMPARE(captured.texts().size(), std::size_t{2});
    // The limited and the subnet broadcast, both from the port.
    QTRY_COMPARE(lan.count_in_log(0, "discovery: request from " + lan.tool_ip() + ":8400"), std::size_t{2});
  }
};

QTEST_MAIN(DialogLanTest)
#include "dialog_lan_test.moc"
