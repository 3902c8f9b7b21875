// The address control: typed as a user types it, and set and read as text.

#include <QLineEdit>
#include <QTest>

#include "platform/ui/ip_address_ctrl.h"

using platform::ui::IpAddressCtrl;

class IpAddressCtrlTest : public QObject {
  Q_OBJECT

 private slots:
  void typing_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::newRow("dots move on") << "10.0.0.7" << "10.0.0.7";
    QTest::newRow("three digits move on") << "192168001200" << "192.168.1.200";
    QTest::newRow("above 255 is held at 255") << "300.1.2.3" << "255.1.2.3";
    QTest::newRow("blank fields read as 0") << "10..5" << "10.5.0.0";
  }

  void typing() {
    QFETCH(QString, keys);
    QFETCH(QString, text);
    IpAddressCtrl ip;
    ip.show();
    QVERIFY(QTest::qWaitForWindowActive(&ip));
    ip.setFocus();
    for (QChar c : keys) QTest::keyClicks(QApplication::focusWidget(), QString(c));
    QCOMPARE(ip.text(), text);
  }

  void set_and_read_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("read");
    QTest::newRow("address") << "127.0.2.5" << "127.0.2.5";
    QTest::newRow("leading zeros") << "010.001.000.009" << "10.1.0.9";
    QTest::newRow("field out of range") << "256.1.1.1" << "0.1.1.1";
    QTest::newRow("short") << "10.1" << "10.1.0.0";
    QTest::newRow("empty") << "" << "0.0.0.0";
  }

  void set_and_read() {
    QFETCH(QString, set);
    QFETCH(QString, read);
    IpAddressCtrl ip;
    ip.setText(set);
    QCOMPARE(ip.text(), read);
  }
};

QTEST_MAIN(IpAddressCtrlTest)
#include "ip_address_ctrl_test.moc"
