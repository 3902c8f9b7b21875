// Where a control of a resizable dialog goes as the dialog grows, as a pure
// function of its place at the smallest size, its anchors and the growth.

#include <QTest>

#include "platform/ui/anchor_layout.h"
#include "platform/ui/dialog_template.h"

using namespace platform::ui;

class AnchorLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void anchored_data() {
    QTest::addColumn<unsigned>("anchors");
    QTest::addColumn<QRect>("expected");  // for QRect(10, 20, 30, 40) grown by 100 x 60
    QTest::newRow("top left stays") << unsigned(ANCHOR_LEFT | ANCHOR_TOP) << QRect(10, 20, 30, 40);
    QTest::newRow("all four stretch") << unsigned(ANCHOR_ALL) << QRect(10, 20, 130, 100);
    QTest::newRow("bottom right moves") << unsigned(ANCHOR_RIGHT | ANCHOR_BOTTOM) << QRect(110, 80, 30, 40);
    QTest::newRow("across the top") << unsigned(ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_TOP)
                                    << QRect(10, 20, 130, 40);
    QTest::newRow("bottom only keeps to the middle") << unsigned(ANCHOR_BOTTOM) << QRect(60, 80, 30, 40);
    QTest::newRow("no anchors keep to the middle") << 0u << QRect(60, 50, 30, 40);
  }

  void anchored() {
    QFETCH(unsigned, anchors);
    QFETCH(QRect, expected);
    QCOMPARE(anchored_rect(QRect(10, 20, 30, 40), anchors, QSize(100, 60)), expected);
    QCOMPARE(anchored_rect(QRect(10, 20, 30, 40), anchors, QSize(0, 0)), QRect(10, 20, 30, 40));
  }
};

QTEST_APPLESS_MAIN(AnchorLayoutTest)
#include "anchor_layout_test.moc"
