// The list: newest on top, texts per cell, and rows inserted with the redraw
// off reaching the view in one insertion; sorted by a heading as a person
// reads it, filtered by a text or to rows named.

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "platform/ui/list_ctrl.h"
#include "platform/ui/list_order.h"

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
  // A row keeps its serial however many rows come in above it, held or not,
  // and however many are taken away around it.
  void a_row_is_found_by_its_serial_wherever_it_has_moved() {
    ListCtrl list;
    list.InsertColumn(0, QStringLiteral("ID"), 50);
    list.InsertItem(0, QStringLiteral("a"));
    const std::uint64_t a = list.GetItemSerial(0);
    list.InsertItem(0, QStringLiteral("b"));
    const std::uint64_t b = list.GetItemSerial(0);
    list.SetRedraw(false);
    list.InsertItem(0, QStringLiteral("c"));
    const std::uint64_t c = list.GetItemSerial(0);
    QCOMPARE(list.FindItemBySerial(a), 2);
    QCOMPARE(list.FindItemBySerial(c), 0);
    list.SetRedraw(true);
    list.InsertItem(0, QStringLiteral("d"));
    QCOMPARE(list.FindItemBySerial(b), 2);
    QCOMPARE(list.FindItemBySerial(a), 3);
    QVERIFY(a != b && b != c);

    list.KeepItems({a, c});
    QCOMPARE(column0(list), (QStringList{"c", "a"}));
    QCOMPARE(list.FindItemBySerial(c), 0);
    QCOMPARE(list.FindItemBySerial(a), 1);
    QCOMPARE(list.FindItemBySerial(b), -1);
    list.InsertItem(0, QStringLiteral("e"));
    QVERIFY(list.GetItemSerial(0) > c);  // never one given before
    list.DeleteAllItems();
    QCOMPARE(list.FindItemBySerial(a), -1);
  }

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

  // A screen reader reads a row out whole from any of its cells, each cell
  // under its heading; a column added later is read with the rest. While rows
  // are held back, the view's rows are still described as they are shown.
  void rows_are_described_from_their_cells() {
    ListCtrl list;
    list.InsertColumn(0, QStringLiteral("ID"), 50);
    list.InsertColumn(1, QStringLiteral("IP"), 50);
    list.InsertColumn(2, QStringLiteral("MAC"), 50);
    int row = list.InsertItem(0, QStringLiteral("dev-1"));
    list.SetItemText(row, 1, QStringLiteral("10.0.0.1"));
    list.SetItemText(row, 2, QStringLiteral("aa"));
    row = list.InsertItem(0, QStringLiteral("dev-2"));  // no address, no MAC
    const auto description = [&list](int shown_row, int column) {
      return list.model()->index(shown_row, column).data(Qt::AccessibleDescriptionRole).toString();
    };
    QCOMPARE(list.GetRowDescription(1), QStringLiteral("ID: dev-1, IP: 10.0.0.1, MAC: aa"));
    QCOMPARE(list.GetRowDescription(0), QStringLiteral("ID: dev-2"));
    for (int column = 0; column < 3; ++column) QCOMPARE(description(1, column), list.GetRowDescription(1));

    list.InsertColumn(3, QStringLiteral("Status"), 50);
    list.SetItemText(1, 3, QStringLiteral("Burning: 42%"));
    QCOMPARE(description(1, 3), QStringLiteral("ID: dev-1, IP: 10.0.0.1, MAC: aa, Status: Burning: 42%"));

    list.SetRedraw(false);
    list.InsertItem(0, QStringLiteral("held"));
    QCOMPARE(description(0, 0), QStringLiteral("ID: dev-2"));
    list.SetRedraw(true);
    QCOMPARE(description(0, 0), QStringLiteral("ID: held"));
    QCOMPARE(list.GetRowDescription(99), QString());
  }

  // The last column takes whatever width the others leave, at any width:
  // no empty strip at the right of the rows.
  void the_last_column_fills_the_width() {
    ListCtrl list;
    list.InsertColumn(0, QStringLiteral("ID"), 160);
    list.InsertColumn(1, QStringLiteral("IP"), 185);
    list.InsertColumn(2, QStringLiteral("MAC"), 185);
    list.InsertItem(0, QStringLiteral("dev-1"));
    for (const int width : {700, 900, 1400}) {
      list.resize(width, 200);
      list.show();
      QTRY_COMPARE(list.horizontalHeader()->length(), list.viewport()->width());
      QCOMPARE(list.columnWidth(0), 160);
      QCOMPARE(list.columnWidth(1), 185);
    }
  }

  // As wide as the view says it needs, no column is cut off, however wide
  // the last one has stretched before; narrower, a column is.
  void the_width_for_all_columns_shows_them_whole() {
    ListCtrl list;
    list.InsertColumn(0, QStringLiteral("ID"), 160);
    list.InsertColumn(1, QStringLiteral("Status"), 160);
    list.InsertColumn(1, QStringLiteral("IP"), 185);
    for (int row = 0; row < 40; ++row) list.InsertItem(0, QStringLiteral("dev"));  // a vertical scroll bar
    list.resize(1400, 200);
    list.show();
    QTRY_VERIFY(list.columnWidth(2) > 600);
    const int needed = list.GetWidthForAllColumns();
    list.resize(needed, 200);
    QTRY_COMPARE(list.horizontalHeader()->length(), list.viewport()->width());
    QCOMPARE(list.columnWidth(1), 185);
    QVERIFY(list.columnWidth(2) >= 160);
    list.resize(needed - 30, 200);
    QTRY_VERIFY(list.horizontalScrollBar()->isVisible());
  }

  // A cell too narrow for its text shows all of it as a tool tip when the
  // pointer rests on it; a cell whose text fits shows none.
  void a_cut_off_cell_shows_its_whole_text_as_a_tool_tip() {
    ListCtrl list;
    list.InsertColumn(0, QStringLiteral("ID"), 60);
    list.InsertColumn(1, QStringLiteral("Status"), 120);
    list.InsertColumn(2, QStringLiteral("Last upgrade"), 100);  // the last one stretches
    const QString long_text = QStringLiteral("Failure: the device reported a failure while burning");
    const int row = list.InsertItem(0, QStringLiteral("dev-1"));
    list.SetItemText(row, 1, long_text);
    list.resize(400, 200);
    list.show();
    list.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&list));  // inactive windows show no tool tips
    const auto tip_over = [&list](int column) {
      const QPoint at = list.visualRect(list.model()->index(0, column)).center();
      QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
      QApplication::sendEvent(list.viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QTRY_COMPARE(tip_over(1), long_text);
    QTRY_COMPARE(tip_over(0), QString());  // a tip goes after a short while
    list.setColumnWidth(0, 20);
    QTRY_COMPARE(tip_over(0), QStringLiteral("dev-1"));
  }

  // Numbers inside a text compare by their value; letters regardless of case.
  void texts_compare_as_a_person_reads_them() {
    const struct {
      const char *a, *b;
      int order;
    } cases[] = {
        {"10.0.0.9", "10.0.0.10", -1}, {"10.0.1.2", "10.0.0.200", 1}, {"dev-9", "dev-10", -1},
        {"Dev-2", "dev-10", -1},       {"", "a", -1},                 {"abc", "ab", 1},
        {"Sending 40 %", "Sending 100 %", -1},                        {"a", "a", 0},
        {"007", "7", -1},              {"B", "a", 1},                 {"a2b", "a10", -1},
    };
    for (const auto& c : cases) {
      const int order = platform::ui::natural_compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
      const int back = platform::ui::natural_compare(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
      QVERIFY2((order > 0) - (order < 0) == c.order, c.a);
      QCOMPARE((back > 0) - (back < 0), -c.order);
    }
  }

  // A click on a heading sorts by it, a second the other way, a third brings
  // back newest first; the rows keep their serials and their selection.
  void a_heading_click_sorts_and_the_selection_follows() {
    ListCtrl list;
    list.SetExtendedStyle(platform::ui::LVS_EX_FULLROWSELECT);
    list.InsertColumn(0, QStringLiteral("ID"), 80);
    list.InsertColumn(1, QStringLiteral("IP"), 120);
    std::uint64_t nine = 0;
    for (const char* ip : {"10.0.0.10", "10.0.0.9", "10.0.0.100", "10.0.0.2"}) {
      const std::uint64_t serial = list.AddItem(QStringLiteral("dev"));
      list.SetItemTextOf(serial, 1, QString::fromLatin1(ip));
      if (QByteArray(ip) == "10.0.0.9") nine = serial;
    }
    list.resize(400, 200);
    list.show();
    const auto ips = [&list] {
      QStringList texts;
      for (int i = 0; i < list.GetItemCount(); ++i) texts << list.GetItemText(i, 1);
      return texts;
    };
    const QStringList newest_first{"10.0.0.2", "10.0.0.100", "10.0.0.9", "10.0.0.10"};
    QCOMPARE(ips(), newest_first);
    list.selectRow(list.FindItemBySerial(nine));
    const auto click = [&list] {
      QHeaderView* header = list.horizontalHeader();
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 10, 5));
    };
    click();
    QCOMPARE(ips(), (QStringList{"10.0.0.2", "10.0.0.9", "10.0.0.10", "10.0.0.100"}));
    QCOMPARE(list.GetSelectedRows(), std::vector<int>{1});
    QCOMPARE(list.GetItemSerial(1), nine);
    click();
    QCOMPARE(ips(), (QStringList{"10.0.0.100", "10.0.0.10", "10.0.0.9", "10.0.0.2"}));
    QCOMPARE(list.GetSelectedRows(), std::vector<int>{2});
    click();
    QCOMPARE(ips(), newest_first);
    // A new row goes where the order puts it.
    click();
    list.SetItemTextOf(list.AddItem(QStringLiteral("dev")), 1, QStringLiteral("10.0.0.3"));
    QCOMPARE(ips(), (QStringList{"10.0.0.2", "10.0.0.3", "10.0.0.9", "10.0.0.10", "10.0.0.100"}));
  }

  // Only the rows that contain the text somewhere, or only those named; a
  // hidden row is still there, and can be changed, for when it shows again.
  void a_filter_shows_only_the_rows_asked_for() {
    ListCtrl list;
    list.InsertColumn(0, QStringLiteral("ID"), 80);
    list.InsertColumn(1, QStringLiteral("Status"), 120);
    const std::uint64_t a = list.AddItem(QStringLiteral("lobby-1"));
    const std::uint64_t b = list.AddItem(QStringLiteral("lobby-2"));
    const std::uint64_t c = list.AddItem(QStringLiteral("hall-1"));
    list.SetItemTextOf(b, 1, QStringLiteral("Failed: connect refused"));
    list.SetFilterText(QStringLiteral("LOBBY"));
    QCOMPARE(column0(list), (QStringList{"lobby-2", "lobby-1"}));
    QCOMPARE(list.FindItemBySerial(c), -1);
    QCOMPARE(list.GetAllItemCount(), 3);
    list.SetItemTextOf(c, 1, QStringLiteral("Failed: hung up"));
    list.SetFilterText(QStringLiteral("failed"));
    QCOMPARE(column0(list), (QStringList{"hall-1", "lobby-2"}));
    list.SetFilterColumns({0});  // only where the filter looks
    QCOMPARE(column0(list), QStringList());
    list.SetFilterColumns({});
    list.SetFilterText(QString());
    list.SetOnlyItems(std::unordered_set<std::uint64_t>{a, c});
    QCOMPARE(column0(list), (QStringList{"hall-1", "lobby-1"}));
    list.SetFilterText(QStringLiteral("lobby"));
    QCOMPARE(column0(list), QStringList{"lobby-1"});
    list.SetOnlyItems(std::nullopt);
    list.SetFilterText(QString());
    QCOMPARE(column0(list), (QStringList{"hall-1", "lobby-2", "lobby-1"}));
    QCOMPARE(list.GetItemText(0, 1), QStringLiteral("Failed: hung up"));
  }

  // A middle column can take the spare width instead of the last, which then
  // keeps its own; narrower than the columns need, none is squeezed.
  void a_middle_column_takes_the_spare_width() {
    ListCtrl list;
    list.InsertColumn(0, QStringLiteral("ID"), 100);
    list.InsertColumn(1, QStringLiteral("Status"), 150);
    list.InsertColumn(2, QStringLiteral("Last upgrade"), 200);
    list.SetStretchColumn(1);
    list.AddItem(QStringLiteral("dev-1"));
    list.show();
    for (const int width : {900, 1300}) {
      list.resize(width, 200);
      QTRY_COMPARE(list.columnWidth(1), list.viewport()->width() - 300);
      QCOMPARE(list.columnWidth(2), 200);
    }
    list.resize(300, 200);
    QTRY_COMPARE(list.columnWidth(1), 150);
    QTRY_VERIFY(list.horizontalScrollBar()->isVisible());
  }

  // A cell can show an icon, and a bar with its text on it.
  void a_cell_has_an_icon_and_a_bar() {
    ListCtrl list;
    list.InsertColumn(0, QStringLiteral("Status"), 100);
    const std::uint64_t row = list.AddItem(QStringLiteral("Sending 40 %"));
    QPixmap dot(8, 8);
    dot.fill(Qt::red);
    list.SetItemLookOf(row, 0, {QIcon(dot), QStringLiteral("red dot"), 40});
    const QModelIndex cell = list.model()->index(0, 0);
    QVERIFY(!cell.data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("red dot icon. Status: Sending 40 %"));
    QCOMPARE(cell.data(platform::ui::PROGRESS_ROLE).toInt(), 40);
    list.SetItemLookOf(row, 0, {});
    QVERIFY(cell.data(Qt::DecorationRole).isNull());
    QCOMPARE(cell.data(platform::ui::PROGRESS_ROLE).toInt(), -1);
    list.resize(200, 100);
    list.show();
    list.SetItemLookOf(row, 0, {QIcon(), QString(), 40});
    QVERIFY(!list.grab().isNull());  // the bar paints
  }
};

QTEST_MAIN(ListCtrlTest)
#include "list_ctrl_test.moc"
