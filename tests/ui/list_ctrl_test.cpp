// The list: newest on top, texts per cell, and rows inserted with the redraw
// off reaching the view in one insertion.

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/list_ctrl.h"

using platform::ui::ListCtrl;

namespace {

QStringList column0(const ListCtrl& list) {
  QStringList texts;
  for (int i = 0; i < list.GetItemCount(); ++i) texts << list.GetItemText(i, 0);
  return texts;
}

QStringList shown_column0(const ListCtrl& list) {
  QStringList texts;
  for (int i = 0; i < list.model()->rowCount(); ++i) {
    texts << list.model()->index(i, 0).data().toString();
  }
  return texts;
}

}  // namespace

class ListCtrlTest : public QObject {
  Q_OBJECT

 private slots:
  void rows_go_where_they_are_inserted() {
    ListCtrl list;
    list.InsertColumn(0, QStringLiteral("A"), 50);
    list.InsertColumn(1, QStringLiteral("C"), 50);
    list.InsertColumn(1, QStringLiteral("B"), 50);
    QCOMPARE(list.GetColumnCount(), 3);
    QCOMPARE(list.GetColumnHeading(1), QStringLiteral("B"));
    for (const char* text : {"first", "second", "third"}) {
      const int row = list.InsertItem(0, QString::fromLatin1(text));
      list.SetItemText(row, 2, QStringLiteral("c-") + QString::fromLatin1(text));
    }
    QCOMPARE(list.InsertItem(3, QStringLiteral("bottom")), 3);
    QCOMPARE(list.InsertItem(1, QStringLiteral("middle")), 1);
    QCOMPARE(list.InsertItem(99, QStringLiteral("past the end")), 5);
    const QStringList expected{"third", "middle", "second", "first", "bottom", "past the end"};
    QCOMPARE(column0(list), expected);
    QCOMPARE(shown_column0(list), expected);
    QCOMPARE(list.GetItemText(3, 2), QStringLiteral("c-first"));
    QCOMPARE(list.GetItemText(3, 1), QString());
    QCOMPARE(list.GetItemText(9, 0), QString());

    list.DeleteAllItems();
    QCOMPARE(list.GetItemCount(), 0);
    QCOMPARE(list.model()->rowCount(), 0);
  }

  // A thousand rows at the top cost the view one insertion; meanwhile the list's
  // owner sees them already, the view only when the redraw is back on.
  void rows_held_while_redraw_is_off() {
    ListCtrl list;
    list.InsertColumn(0, QStringLiteral("ID"), 50);
    list.InsertColumn(1, QStringLiteral("IP"), 50);
    list.InsertItem(0, QStringLiteral("old"));
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);

    list.SetRedraw(false);
    for (int i = 0; i < 1000; ++i) {
      const int row = list.InsertItem(0, QString::number(i));
      list.SetItemText(row, 1, QStringLiteral("ip-%1").arg(i));
    }
    QCOMPARE(list.GetItemCount(), 1001);
    QCOMPARE(list.GetItemText(0, 1), QStringLiteral("ip-999"));
    QCOMPARE(list.GetItemText(1000, 0), QStringLiteral("old"));
    QCOMPARE(list.model()->rowCount(), 1);
    QCOMPARE(inserted.count(), 0);

    list.SetRedraw(true);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 999);
    QCOMPARE(list.model()->rowCount(), 1001);
    QCOMPARE(list.model()->index(0, 1).data().toString(), QStringLiteral("ip-999"));
    QCOMPARE(list.model()->index(999, 0).data().toString(), QStringLiteral("0"));
    QCOMPARE(list.model()->index(1000, 0).data().toString(), QStringLiteral("old"));
  }
};

QTEST_MAIN(ListCtrlTest)
#include "list_ctrl_test.moc"
