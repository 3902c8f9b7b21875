// Dialog units to pixels, with fixed base units so no font is involved.

#include <QTest>

#include "platform/ui/dialog_units.h"

using platform::ui::BaseUnits;
using platform::ui::dialog_units_to_pixels;

// Runs the conversion over a table: conversion_data() supplies base units, a rectangle and the
// expected pixels, and Qt Test calls conversion() once for each row.
class DialogUnitsTest : public QObject {
  Q_OBJECT

 private slots:
  // Expected values are x and width times cx/4, y and height times cy/8, rounded to nearest: at
  // 6x13 a width of 3 gives 4.5, so 5, and a height of 5 gives 8.125, so 8.
  void conversion_data() {
    QTest::addColumn<int>("cx");
    QTest::addColumn<int>("cy");
    QTest::addColumn<QRect>("units");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("button at 6x13") << 6 << 13 << QRect(22, 170, 50, 14) << QRect(33, 276, 75, 23);
    QTest::newRow("halves round up") << 6 << 13 << QRect(1, 1, 3, 5) << QRect(2, 2, 5, 8);
    QTest::newRow("main dialog at 6x13") << 6 << 13 << QRect(0, 0, 353, 191) << QRect(0, 0, 530, 310);
    QTest::newRow("main dialog at 7x16") << 7 << 16 << QRect(0, 0, 353, 191) << QRect(0, 0, 618, 382);
    QTest::newRow("quarter and eighth are exact at 8x16")
        << 8 << 16 << QRect(57, 41, 289, 14) << QRect(114, 82, 578, 28);
  }

  // QFETCH looks columns up by name and type, so both must match conversion_data().
  void conversion() {
    QFETCH(int, cx);
    QFETCH(int, cy);
    QFETCH(QRect, units);
    QFETCH(QRect, pixels);
    QCOMPARE(dialog_units_to_pixels(units, BaseUnits{cx, cy}), pixels);
  }
};

// Creates no application object, so tests added here cannot rely on one.
QTEST_APPLESS_MAIN(DialogUnitsTest)
#include "dialog_units_test.moc"
