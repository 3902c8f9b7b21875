// Room for longer texts in a template drawn for shorter ones: a pure function
// of the controls' places, the widths their texts want and their anchors.
// Every case is a dialog 200 pixels wide with a spacing of 6.

#include <QTest>

#include "platform/ui/dialog_template.h"
#include "platform/ui/text_room.h"

using namespace platform::ui;

namespace {
constexpr unsigned LEFT = ANCHOR_LEFT | ANCHOR_TOP;
constexpr unsigned RIGHT = ANCHOR_RIGHT | ANCHOR_TOP;
// Anchored to both sides, so such an item is the one that gives up or gains width when its
// neighbours on the line change.
constexpr unsigned ACROSS = ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_TOP;
// Neither the left nor the right side is anchored.
constexpr unsigned CENTRED = ANCHOR_BOTTOM;
}  // namespace

// QTest keeps column values in a QVariant, so both vector types must be known to the meta-type
// system, declared outside any namespace.
Q_DECLARE_METATYPE(std::vector<RoomItem>)
Q_DECLARE_METATYPE(std::vector<QRect>)

class TextRoomTest : public QObject {
  Q_OBJECT

 private slots:
  void room_data() {
    QTest::addColumn<std::vector<RoomItem>>("items");
    QTest::addColumn<std::vector<QRect>>("expected");
    QTest::addColumn<int>("wider");
    // A line of the main window: a label, a field across, a button at the right.
    const QRect label(10, 10, 30, 12), field(50, 10, 100, 12), button(160, 10, 30, 12);
    // Starts at y 40, under the line that ends at 22, so changes in that line must leave it where
    // it is.
    const QRect below(10, 40, 60, 12);

    QTest::newRow("texts that fit change nothing")
        << std::vector<RoomItem>{{label, 25, LEFT}, {field, 0, ACROSS}, {button, 30, RIGHT}, {below, 0, LEFT}}
        << std::vector<QRect>{label, field, button, below} << 0;
    // The label now ends at 70, so the field starts at 76 and, with its right edge still at 150,
    // keeps 74.
    QTest::newRow("a longer label pushes the field, which gives up width and keeps its right edge")
        << std::vector<RoomItem>{{label, 60, LEFT}, {field, 0, ACROSS}, {button, 30, RIGHT}, {below, 0, LEFT}}
        << std::vector<QRect>{QRect(10, 10, 60, 12), QRect(76, 10, 74, 12), button, below} << 0;
    QTest::newRow("a longer button grows into the gap before it, no further than the spacing")
        << std::vector<RoomItem>{{QRect(10, 10, 30, 12), 0, LEFT}, {QRect(80, 10, 30, 12), 60, CENTRED}}
        << std::vector<QRect>{QRect(10, 10, 30, 12), QRect(80, 10, 60, 12)} << 0;
    // The button ends at 160 + 60 = 220, and with the spacing the dialog needs 226, 26 more than
    // 200. The field ends at 154, 6 before the button.
    QTest::newRow("past the edge the dialog widens, and the field grows up to the button")
        << std::vector<RoomItem>{{label, 30, LEFT}, {field, 0, ACROSS}, {button, 60, RIGHT}, {below, 0, LEFT}}
        << std::vector<QRect>{label, QRect(50, 10, 104, 12), QRect(160, 10, 60, 12), below} << 26;
    // Starts follow from 10 + 70 + 6 = 86 and 86 + 70 + 6 = 162; the last button ends at 202, and
    // 208 makes 8 more.
    QTest::newRow("a line of buttons: each after the one before, the last one setting the width")
        << std::vector<RoomItem>{{QRect(10, 10, 40, 12), 70, LEFT},
                                 {QRect(70, 10, 40, 12), 70, CENTRED},
                                 {QRect(150, 10, 40, 12), 40, RIGHT}}
        << std::vector<QRect>{QRect(10, 10, 70, 12), QRect(86, 10, 70, 12), QRect(162, 10, 40, 12)} << 8;
    // Two thirds of 100, rounded down, is 66: the field spans 136 to 202, the button 208 to 238,
    // and 244 makes 44 more.
    QTest::newRow("a field squeezed to two thirds of its width pushes on")
        << std::vector<RoomItem>{{label, 120, LEFT}, {field, 0, ACROSS}, {button, 30, RIGHT}}
        << std::vector<QRect>{QRect(10, 10, 120, 12), QRect(136, 10, 66, 12), QRect(208, 10, 30, 12)} << 44;
  }

  void room() {
    QFETCH(std::vector<RoomItem>, items);
    QFETCH(std::vector<QRect>, expected);
    QFETCH(int, wider);
    // Moves the items in place, so the places are compared only afterwards, by index: a row must
    // list its expected rectangles in the order of its items, one for each.
    QCOMPARE(make_room(items, 200, 6), wider);
    for (std::size_t i = 0; i < items.size(); ++i) QCOMPARE(items[i].place, expected[i]);
  }
};

QTEST_APPLESS_MAIN(TextRoomTest)
#include "text_room_test.moc"
