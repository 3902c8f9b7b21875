// The address control: typed as a user types it, and set and read as text.

#include <QLineEdit>
#include <QLabel>
#include <QSignalSpy>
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
    QTest::newRow("nothing typed is no address") << "" << "";
  }

  void typing() {
    QFETCH(QString, keys);
    QFETCH(QString, text);
    IpAddressCtrl ip;
    ip.show();
    QVERIFY(QTest::qWaitForWindowActive(&ip));
    ip.setFocus();
    QSignalSpy edited(&ip, &IpAddressCtrl::edited);
    for (QChar c : keys) QTest::keyClicks(QApplication::focusWidget(), QString(c));
    QCOMPARE(ip.text(), text);
    QCOMPARE(edited.isEmpty(), text.isEmpty());
  }

  // A text that is no plain dotted address blanks the control: it never keeps
  // the address set before, nor shows a part of one as if it were whole.
  void set_and_read_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("read");
    QTest::newRow("address") << "127.0.2.5" << "127.0.2.5";
    QTest::newRow("all zeros is an address") << "0.0.0.0" << "0.0.0.0";
    QTest::newRow("highest") << "255.255.255.255" << "255.255.255.255";
    QTest::newRow("leading zeros (octal to inet_addr)") << "010.001.000.009" << "";
    QTest::newRow("field out of range") << "256.1.1.1" << "";
    QTest::newRow("short") << "10.1" << "";
    QTest::newRow("five parts") << "10.1.1.1.1" << "";
    QTest::newRow("a name") << "ketra-7.local" << "";
    QTest::newRow("spaces") << " 10.1.1.1" << "";
    QTest::newRow("a sign") << "+10.1.1.1" << "";
    QTest::newRow("other digits") << QString::fromUtf8("\xd9\xa1.1.1.1") << "";
    QTest::newRow("empty") << "" << "";
  }

  void set_and_read() {
    QFETCH(QString, set);
    QFETCH(QString, read);
    IpAddressCtrl ip;
    QSignalSpy edited(&ip, &IpAddressCtrl::edited);
    ip.setText(QStringLiteral("192.168.1.200"));
    ip.setText(set);
    QCOMPARE(ip.text(), read);
    QVERIFY(edited.isEmpty());
  }

  // A note stands in for an address, blank beneath, until an address is set
  // or the user goes to type one.
  void a_note_in_place_of_an_address() {
    IpAddressCtrl ip;
    ip.resize(200, 24);
    ip.show();
    QSignalSpy edited(&ip, &IpAddressCtrl::edited);
    ip.setText(QStringLiteral("192.168.1.200"));
    ip.show_note(QStringLiteral("3 devices selected"));
    QCOMPARE(ip.text(), QString());
    QCOMPARE(ip.note(), QStringLiteral("3 devices selected"));
    ip.setText(QStringLiteral("10.0.0.1"));
    QCOMPARE(ip.note(), QString());
    QCOMPARE(ip.text(), QStringLiteral("10.0.0.1"));
    QVERIFY(edited.isEmpty());

    ip.show_note(QStringLiteral("2 devices selected"));
    auto* note = ip.findChild<QLabel*>(QStringLiteral("note"));
    QVERIFY(note && note->isVisible());
    QTest::mouseClick(note, Qt::LeftButton);
    QCOMPARE(ip.note(), QString());
    QCOMPARE(edited.count(), 1);
    QTest::keyClicks(ip.field(0), QStringLiteral("10"));
    QCOMPARE(ip.text(), QStringLiteral("10.0.0.0"));
  }
};

QTEST_MAIN(IpAddressCtrlTest)
#include "ip_address_ctrl_test.moc"
