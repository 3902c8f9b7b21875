// The dialog on a private LAN of simulated devices: its real broadcast finds
// them, a clicked row is upgraded and rebooted. Needs root; skipped otherwise.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/list_ctrl.h"
#include "tests/support/private_lan.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_dlg.h"

using ketra::test::PrivateLan;
using platform::ui::ListCtrl;

class DialogLanTest : public QObject {
  Q_OBJECT

 private slots:
  void finds_upgrades_and_reboots_a_device() {
    if (const std::string why = PrivateLan::unavailable_reason(); !why.empty()) {
      QSKIP(why.c_str());
    }
    PrivateLan lan(3, {"--burn-ms", "300"});
    QVERIFY2(lan.ok(), lan.error().c_str());
    QTemporaryDir dir;
    const QString image = dir.filePath("image.img");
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

      QStringList expected;
      for (const PrivateLan::Device& d : lan.devices()) {
        expected << QString::fromStdString(d.id + "|" + d.ip + "|" + d.mac);
      }
      expected.sort();
      auto rows = [list] {
        QStringList all;
        for (int i = 0; i < list->GetItemCount(); ++i) {
          all << list->GetItemText(i, 0) + "|" + list->GetItemText(i, 1) + "|" + list->GetItemText(i, 2);
        }
        all.sort();
        return all;
      };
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

      QTest::mouseClick(dlg.findChild<QPushButton*>("IDC_SEARCH"), Qt::LeftButton);
      QCOMPARE(list->GetItemCount(), 0);
      QTRY_COMPARE_WITH_TIMEOUT(rows(), expected, 10000);
      QVERIFY(captured.texts().empty());
    }
    inside.reset();
  }
};

QTEST_MAIN(DialogLanTest)
#include "dialog_lan_test.moc"
