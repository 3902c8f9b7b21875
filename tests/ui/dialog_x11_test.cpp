// The dialog as a user drives it: in an X server of its own (Xvfb), with real
// mouse and key events (xdotool), on a private LAN of simulated devices.
// Click a row, move to another with the arrow keys, choose the image in the
// real file dialog by typing its path, Upgrade: the highlighted device, and
// only it, gets the image. The keyboard alone reaches every control; the
// highlight stays in sight when the focus moves on; settings outlive the
// window; an image dragged onto the window is taken as Select takes it; and a
// screen reader hears the status change. Needs root for the LAN; skipped only
// without one.
//
// KETRA_SCREENSHOT_DIR=<folder> keeps a picture of the screen at each step;
// run it again with QT_SCALE_FACTOR=2 to see the window at twice the scale.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDrag>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <arpa/inet.h>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/form_question.h"
#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/message_box_queue.h"
#include "platform/ui/question_box.h"
#include "tests/support/private_lan.h"
#include "tests/ui/languages.h"
#include "tests/ui/screen_reader_bus.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/xvfb.h"
#include "ui/details_pane.h"
#include "ui/dialog_settings.h"
#include "ui/main_dlg.h"

using ketra::test::PrivateLan;
using platform::ui::ListCtrl;

// The dialog's settings go to a folder of this run's own.
static const ui_test::PrivateUserFolders user_folders;

namespace {

void screenshot(const char* name) {
  const QString shots = qEnvironmentVariable("KETRA_SCREENSHOT_DIR");
  if (shots.isEmpty()) return;
  // What changed last is painted now: the X server takes the painting before
  // the grab, in the order the requests were sent.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->repaint();
  }
  QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QLatin1Char('/') + QLatin1String(name));
}

// Where a point of a widget is on the X screen, in the screen's own pixels
// (twice the widget's at QT_SCALE_FACTOR=2).
QPoint on_screen(QWidget* widget, QPoint at) {
  const QPointF global = widget->mapToGlobal(QPointF(at)) * widget->devicePixelRatioF();
  return global.toPoint();
}

// A left click at the centre of rect, a rectangle of widget, through the X
// server; with modifier ("ctrl") held down for it.
std::string click(QWidget* widget, const QRect& rect, const char* modifier = nullptr) {
  const QPoint at = on_screen(widget, rect.center());
  std::vector<std::string> args{"mousemove", std::to_string(at.x()), std::to_string(at.y())};
  if (modifier) args.insert(args.end(), {"keydown", modifier});
  args.insert(args.end(), {"click", "1"});
  if (modifier) args.insert(args.end(), {"keyup", modifier});
  return ui_test::xdotool(args);
}

std::string click(QWidget* widget) { return click(widget, widget->rect()); }

std::string keys(std::initializer_list<const char*> names) {
  std::vector<std::string> args{"key", "--delay", "30"};
  args.insert(args.end(), names.begin(), names.end());
  return ui_test::xdotool(args);
}

// The colour the X server shows at a point of widget.
QColor colour_on_screen(QWidget* widget, QPoint at) {
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  return screen.pixelColor(on_screen(widget, at));
}

// Makes the window, shows it and waits until it has the keyboard.
bool open_window(CMainDlg& dlg) {
  dlg.Create();
  dlg.show();
  dlg.activateWindow();
  return QTest::qWaitForWindowActive(&dlg);
}

// The named control that has the focus (a field of the address control counts as the control).
QString focused_name() {
  QWidget* focused = QApplication::focusWidget();
  while (focused && focused->objectName().isEmpty()) focused = focused->parentWidget();
  return focused ? focused->objectName() : QString();
}

// Counts the Enter keys pressed anywhere in the application while it lives.
struct EnterCounter : QObject {
  EnterCounter() { qApp->installEventFilter(this); }
  ~EnterCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) ++count;
    }
    return false;
  }
  int count = 0;
};

// The boxes the program shows, as the application's own queue shows them
// (so the dialog's Details hear of them), taken instead of opened.
struct Boxes {
  Boxes() : queue([this](const QString& text) { shown << text; }) { queue.bind_platform_message_box(); }
  QStringList shown;
  platform::ui::MessageBoxQueue queue;
};

// What Qt tells a screen reader: one entry per event, "object name: event".
QStringList announced;
void hear(QAccessibleEvent* event) {
  if (!event->object()) return;
  QString what = event->object()->objectName() + QStringLiteral(": ");
  if (event->type() == QAccessible::NameChanged) {
    QAccessibleInterface* control = event->accessibleInterface();
    announced << what + QStringLiteral("name ") + (control ? control->text(QAccessible::Name) : QString());
  } else if (event->type() == QAccessible::ValueChanged) {
    announced << what + QStringLiteral("value ") +
                     static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
  }
}

int row_of(ListCtrl* list, const std::string& ip) {
  for (int row = 0; row < list->GetItemCount(); ++row) {
    if (list->GetItemText(row, 1) == QString::fromStdString(ip)) return row;
  }
  return -1;
}

// Starts dragging the files it is given when the mouse is pressed on it: a
// file manager's window, as far as the dialog can tell.
class DragSource : public QWidget {
 public:
  DragSource() {
    setWindowTitle(QStringLiteral("files"));
    setGeometry(20, 400, 160, 120);
  }
  // What the next drag carries, and the moves that take it to the drop
  // (run from within the drag, which keeps its own loop until the button is up).
  std::function<void()> on_the_way;
  QString file;
  Qt::DropAction result = Qt::IgnoreAction;

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    drag->setMimeData(data);
    QTimer::singleShot(100, this, [this] { on_the_way(); });
    result = drag->exec(Qt::CopyAction);
  }
};

}  // namespace

class DialogX11Test : public QObject {
  Q_OBJECT
 public:
  DialogX11Test(std::string no_lan, std::string no_x, std::string no_bus)
      : no_lan_(std::move(no_lan)), no_x_(std::move(no_x)), no_bus_(std::move(no_bus)) {}

 private slots:
  void init() {
    if (!no_lan_.empty()) QSKIP(no_lan_.c_str());
    QVERIFY2(no_x_.empty(), no_x_.c_str());
    QFile::remove(dialog_settings_file());
    ui_test::forget_known_devices();
  }

  void the_highlighted_device_is_the_one_upgraded() {
    QVERIFY2(no_bus_.empty(), no_bus_.c_str());
    PrivateLan lan(3, {"--burn-ms", "300"});
    QVERIFY2(lan.ok(), lan.error().c_str());
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw-for-the-highlighted-one.img");
    constexpr int BODY = 777777;  // a size the simulators' logs can be searched for
    QVERIFY(ui_test::write_image(image, BODY, true));

    // The dialog's thread makes its sockets, and starts its workers, inside the
    // tool's namespace; the X connection was made before, and stays.
    std::optional<PrivateLan::ThreadInNetns> inside;
    inside.emplace(lan.tool_netns());
    Boxes boxes;
    {
      AppUpgrade upgrade;
      DeviceSearch search;  // the real one: 255.255.255.255, port 8400
      CMainDlg dlg(upgrade, search);
      QVERIFY(open_window(dlg));
      auto* list = dlg.findChild<ListCtrl*>("IDC_DEVICE_LIST");
      auto* ip = dlg.findChild<platform::ui::IpAddressCtrl*>("IDC_DEVICE_IP");
      QTRY_COMPARE_WITH_TIMEOUT(list->GetItemCount(), 3, 10000);
      screenshot("x11-1-listed.png");

      // Click the first device's row, then walk to the last device's with the keys.
      const PrivateLan::Device& clicked = lan.devices()[0];
      const PrivateLan::Device& target = lan.devices()[2];
      const int from = row_of(list, clicked.ip);
      const int to = row_of(list, target.ip);
      QVERIFY(from >= 0 && to >= 0 && from != to);
      QCOMPARE(click(list->viewport(), list->visualRect(list->model()->index(from, 0))), std::string());
      QTRY_COMPARE(ip->text(), QString::fromStdString(clicked.ip));
      for (int row = from; row != to; row += to > from ? 1 : -1) {
        QCOMPARE(ui_test::xdotool({"key", to > from ? "Down" : "Up"}), std::string());
      }
      QTRY_COMPARE(list->currentIndex().row(), to);
      QCOMPARE(ip->text(), QString::fromStdString(target.ip));
      screenshot("x11-2-highlighted.png");

      // Select opens the real file dialog; its own loop runs until it closes,
      // so the path is typed from a timer once it is up and has the keyboard.
      std::string typed_error = "the file dialog did not open";
      QTimer typist;
      typist.setInterval(50);
      connect(&typist, &QTimer::timeout, &dlg, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isActiveWindow()) return;
        typist.stop();
        screenshot("x11-3-file-dialog.png");
        typed_error = ui_test::xdotool({"type", "--delay", "10", image.toStdString()});
        if (typed_error.empty()) typed_error = ui_test::xdotool({"key", "Return"});
      });
      typist.start();
      QCOMPARE(click(dlg.findChild<QPushButton*>("IDC_SELECT")), std::string());
      QTRY_COMPARE_WITH_TIMEOUT(dlg.findChild<QLineEdit*>("IDC_IMAGE_PATH")->text(), image, 20000);
      QCOMPARE(typed_error, std::string());

      // A screen reader, listening from here on, hears each stage and the bar's moves.
      QTRY_VERIFY(QAccessible::isActive());
      announced.clear();
      QAccessible::installUpdateHandler(hear);
      auto* upgrade_button = dlg.findChild<QPushButton*>("IDOK");
      QCOMPARE(click(upgrade_button), std::string());
      // Another image cannot be chosen while this one is checked and sent:
      // Select opens nothing, and what goes out is the image taken.
      QTRY_VERIFY(dlg.upgrade_running());
      auto* select = dlg.findChild<QPushButton*>("IDC_SELECT");
      QVERIFY(!select->isEnabled());
      QCOMPARE(click(select), std::string());
      QTest::qWait(300);
      QVERIFY(!qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
      QTRY_COMPARE_WITH_TIMEOUT(dlg.findChild<QLabel*>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Success:"),
                                30000);
      QTRY_VERIFY(!dlg.upgrade_running());
      QAccessible::installUpdateHandler(nullptr);
      const QString heard = announced.join(QLatin1Char('\n'));
      for (const char* said : {"IDC_PROGRESS_LABEL: name Burning:", "IDC_PROGRESS_LABEL: name Success:",
                               "IDC_PROGRESS: value 100"}) {
        QVERIFY2(announced.contains(QString::fromLatin1(said)), qPrintable(heard));
      }
      QVERIFY2(announced.indexOf(QStringLiteral("IDC_PROGRESS_LABEL: name Burning:")) <
                   announced.indexOf(QStringLiteral("IDC_PROGRESS_LABEL: name Success:")),
               qPrintable(heard));
      screenshot("x11-4-success.png");
      // The click gave Upgrade the focus, just after the file dialog had closed;
      // it has it again, and not Cancel, where the next Enter would close the tool.
      QCOMPARE(dlg.focusWidget(), upgrade_button);
      QVERIFY(upgrade_button->isDefault());
      const std::string received = "upgrade: body received " + std::to_string(BODY) + " bytes crc ok";
      QVERIFY2(lan.wait_for_log(2, received, std::chrono::seconds(10)), lan.device_log(2).c_str());
      for (std::size_t other : {std::size_t{0}, std::size_t{1}}) {
        QVERIFY2(lan.count_in_log(other, "upgrade: connection from") == 0, lan.device_log(other).c_str());
      }
      QVERIFY(boxes.shown.isEmpty());

      // Enter while an upgrade runs does nothing, and the focus is back on
      // Upgrade afterwards. Nobody has the address below, so the connect
      // waits some seconds for a neighbour that never answers.
      const std::string lan_prefix = lan.broadcast_ip().substr(0, lan.broadcast_ip().rfind('.') + 1);
      ip->setText(QString::fromStdString(lan_prefix + "200"));
      QCOMPARE(click(upgrade_button), std::string());
      QTRY_VERIFY(dlg.upgrade_running());
      EnterCounter enters;  // after the dialog's own filter: sees what reaches it
      QCOMPARE(ui_test::xdotool({"key", "Return", "key", "KP_Enter", "key", "Return"}), std::string());
      QTRY_COMPARE(enters.count, 3);
      QVERIFY(dlg.upgrade_running());
      QTRY_VERIFY_WITH_TIMEOUT(!dlg.upgrade_running(), 30000);
      QVERIFY(dlg.isVisible());
      QTRY_COMPARE(boxes.shown, (QStringList{"AppUpgrade::connect error!\n", "Connect failure!"}));
      QCOMPARE(dlg.focusWidget(), upgrade_button);
      QVERIFY(upgrade_button->isDefault());
      screenshot("x11-5-after-enter.png");

      // Alt+D opens the Details pane, which holds the whole run.
      QCOMPARE(keys({"alt+d"}), std::string());
      QTRY_VERIFY(dlg.details()->isVisible());
      const QString run = dlg.details()->toPlainText();
      const QStringList expected{
          QStringLiteral("Search sent to 255.255.255.255, %1 (eth0), UDP port 8400.")
              .arg(QString::fromStdString(lan.broadcast_ip())),
          QStringLiteral("Image chosen: ") + image,
          QStringLiteral("Upgrade started: image %1, device %2.").arg(image, QString::fromStdString(target.ip)),
          QStringLiteral("Device: Success: 100%"),
          QStringLiteral("Upgrade over: Success:"),
          QStringLiteral("Box: AppUpgrade::connect error!"),
          QStringLiteral("Upgrade over before the device answered."),
          QStringLiteral("Box: Connect failure!"),
      };
      QVERIFY2(run.contains(QStringLiteral("3 devices listed.")), qPrintable(run));
      qsizetype at = 0;
      for (const QString& line : expected) {
        const qsizetype found = run.indexOf(line, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("no \"%1\" in order in:\n%2").arg(line, run)));
        at = found;
      }
      screenshot("x11-6-details.png");
    }
    inside.reset();
  }

  // Real keys alone: Tab goes along the buttons and then the window from the
  // top down, Alt+S searches again, and a row clicked before the focus went
  // on to Select is still seen highlighted there.
  void the_keyboard_reaches_everything() {
    PrivateLan lan(2, {});
    QVERIFY2(lan.ok(), lan.error().c_str());
    std::optional<PrivateLan::ThreadInNetns> inside;
    inside.emplace(lan.tool_netns());
    Boxes boxes;
    {
      AppUpgrade upgrade;
      DeviceSearch search;
      CMainDlg dlg(upgrade, search);
      QVERIFY(open_window(dlg));
      auto* list = dlg.findChild<ListCtrl*>("IDC_DEVICE_LIST");
      QTRY_COMPARE_WITH_TIMEOUT(list->GetItemCount(), 2, 10000);
      QTRY_COMPARE(focused_name(), QStringLiteral("IDOK"));

      for (const char* name : {"IDC_SEARCH", "IDC_DETAILS", "IDCANCEL", "IDC_IMAGE_PATH", "IDC_SELECT",
                               "IDC_DEVICE_IP", "IDC_REBOOT", "IDC_DEVICE_LIST", "IDOK"}) {
        QCOMPARE(keys({"Tab"}), std::string());
        QTRY_COMPARE(focused_name(), QString::fromLatin1(name));
      }

      // Alt+S searches again; the devices answer, and their rows stay as they were.
      const std::size_t answered = lan.count_in_log(0, "discovery: answered");
      const QStringList before{list->GetItemText(0, 1), list->GetItemText(1, 1)};
      QSignalSpy changed(list->model(), &QAbstractItemModel::rowsRemoved);
      QCOMPARE(keys({"alt+s"}), std::string());
      QTRY_VERIFY(lan.count_in_log(0, "discovery: answered") > answered);
      QTest::qWait(3500);  // past the time the devices have to answer
      QCOMPARE((QStringList{list->GetItemText(0, 1), list->GetItemText(1, 1)}), before);
      QCOMPARE(changed.count(), 0);

      // The row clicked is the one Upgrade will use; Alt+I and Tab take the
      // focus to Select, and the row stays highlighted.
      const QRect row = list->visualRect(list->model()->index(1, 2));
      QCOMPARE(click(list->viewport(), row), std::string());
      QTRY_VERIFY(list->selectionModel()->isRowSelected(1, QModelIndex()));
      QCOMPARE(keys({"alt+i", "Tab"}), std::string());
      QTRY_COMPARE(focused_name(), QStringLiteral("IDC_SELECT"));
      const QColor highlight = list->palette().color(QPalette::Inactive, QPalette::Highlight);
      // In the Status cell, empty here: MAC is only as wide as its text.
      const QRect status = list->visualRect(list->model()->index(1, CMainDlg::COLUMN_STATUS));
      const QPoint beside_the_text(status.right() - 4, status.center().y());
      QTRY_COMPARE(colour_on_screen(list->viewport(), beside_the_text), highlight);
      QVERIFY(colour_on_screen(list->viewport(), beside_the_text - QPoint(0, row.height())) != highlight);
      screenshot("x11-7-highlight-kept.png");

      // The About item, from the keyboard: Shift+F10 opens the window's menu,
      // A its item, Escape closes the box. Each opens a loop of its own, so
      // the next key goes from a timer once the one before is up.
      QString about_caption;
      bool menu_seen = false;
      QTimer driver;
      driver.setInterval(50);
      connect(&driver, &QTimer::timeout, &dlg, [&] {
        if (!menu_seen && QApplication::activePopupWidget()) {
          menu_seen = true;
          ui_test::xdotool({"key", "a"});
        } else if (QWidget* box = QApplication::activeModalWidget(); box && box != &dlg && box->isActiveWindow()) {
          about_caption = box->windowTitle();
          driver.stop();
          ui_test::xdotool({"key", "Escape"});
        }
      });
      driver.start();
      QCOMPARE(keys({"shift+F10"}), std::string());
      QTRY_COMPARE(about_caption, QStringLiteral("About Ketra Upgrade Tool"));
      QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &dlg);
      QVERIFY(boxes.shown.isEmpty());
    }
    inside.reset();
  }

  // Size, place and Reboot as the user left them, through a close and a new
  // window; then a settings file damaged through and through: the window
  // opens as the first time did, and says nothing about it.
  // Three of eleven rows taken with Shift+Down, Upgrade, the question
  // answered with Enter: exactly those three get the image, once each; the
  // one that fails says so in its row and stays highlighted at the end. Then
  // the list as a console: a screen reader tells the failed row from the
  // others, the report is saved from the list's menu, a click on the IP
  // heading sorts by address as numbers, and Ctrl+F narrows the rows.
  void three_of_eleven_are_upgraded_at_once_then_the_list_is_a_console() {
    PrivateLan::Options options;
    options.devices = 11;  // addresses .2 to .12: as texts, .10 would come before .2
    options.sim_args = {"--burn-ms", "2500"};
    constexpr std::size_t FAILING = 2;
    options.device_args[FAILING] = {"--fail-burn"};
    PrivateLan lan(options);
    QVERIFY2(lan.ok(), lan.error().c_str());
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 300000, true));

    std::optional<PrivateLan::ThreadInNetns> inside;
    inside.emplace(lan.tool_netns());
    Boxes boxes;
    {
      AppUpgrade upgrade;
      DeviceSearch search;
      CMainDlg dlg(upgrade, search);
      QVERIFY(open_window(dlg));
      auto* list = dlg.findChild<ListCtrl*>("IDC_DEVICE_LIST");
      auto* ip = dlg.findChild<platform::ui::IpAddressCtrl*>("IDC_DEVICE_IP");
      QTRY_COMPARE_WITH_TIMEOUT(list->GetItemCount(), 11, 10000);
      dlg.findChild<QLineEdit*>("IDC_IMAGE_PATH")->setText(image);

      // Three rows in a row, the failing device's among them.
      const int failing_row = row_of(list, lan.devices()[FAILING].ip);
      const int first = std::clamp(failing_row - 1, 0, list->GetItemCount() - 3);
      QCOMPARE(click(list->viewport(), list->visualRect(list->model()->index(first, 0))), std::string());
      QCOMPARE(keys({"shift+Down", "shift+Down"}), std::string());
      QTRY_COMPARE(list->GetSelectedRows(), (std::vector<int>{first, first + 1, first + 2}));
      QCOMPARE(ip->note(), QStringLiteral("3 devices selected"));
      // Ctrl and a click adds a row, and another takes it away again: the field
      // says how many, never one device's address.
      const int another = first > 0 ? first - 1 : first + 3;
      list->scrollTo(list->model()->index(another, 0));
      QTest::qWait(QApplication::doubleClickInterval() + 100);
      QCOMPARE(click(list->viewport(), list->visualRect(list->model()->index(another, 0)), "ctrl"), std::string());
      QTRY_COMPARE(list->GetSelectedRows().size(), std::size_t{4});
      QCOMPARE(ip->note(), QStringLiteral("4 devices selected"));
      QTest::qWait(QApplication::doubleClickInterval() + 100);  // a second click, not a double one
      QCOMPARE(click(list->viewport(), list->visualRect(list->model()->index(another, 0)), "ctrl"), std::string());
      QTRY_COMPARE(list->GetSelectedRows(), (std::vector<int>{first, first + 1, first + 2}));
      QCOMPARE(ip->note(), QStringLiteral("3 devices selected"));
      std::vector<std::size_t> chosen, left;
      for (std::size_t d = 0; d < lan.devices().size(); ++d) {
        const int row = row_of(list, lan.devices()[d].ip);
        (row >= first && row <= first + 2 ? chosen : left).push_back(d);
      }

      // The question: Escape leaves it; typed into, its plan changes (here
      // to all at once, no stop for failures, which the failing device would
      // otherwise cause), and Enter upgrades.
      auto* upgrade_button = dlg.findChild<QPushButton*>("IDOK");
      for (const char* answer : {"Escape", "Return"}) {
        QTimer answerer;
        answerer.setInterval(50);
        QString asked;
        connect(&answerer, &QTimer::timeout, &dlg, [&] {
          QWidget* box = QApplication::activeModalWidget();
          if (!box || box == &dlg || !box->isActiveWindow()) return;
          answerer.stop();
          asked = box->findChild<QLabel*>(QStringLiteral("form_question_text"))->text();
          screenshot(answer == std::string("Return") ? "x11-10-question.png" : "x11-10-question-escaped.png");
          if (answer == std::string("Return")) {
            // Waves first, then the failures allowed.
            for (const char* field : {"100%", "100%"}) {
              ui_test::xdotool({"key", "ctrl+a"});
              ui_test::xdotool({"type", field});
              ui_test::xdotool({"key", "Tab"});
            }
          }
          ui_test::xdotool({"key", answer});
        });
        answerer.start();
        QCOMPARE(click(upgrade_button), std::string());
        QTRY_VERIFY(!answerer.isActive());
        QVERIFY2(asked.startsWith(QStringLiteral("Upgrade 3 devices with fw.img")), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral(" in waves of 1, 1, then 1; stop after the first failure?")),
                 qPrintable(asked));
        if (answer == std::string("Escape")) {
          // The question is gone, and with it the choice: nothing started.
          QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &dlg);
          QCoreApplication::processEvents();
          QVERIFY(!dlg.upgrade_running());
        }
      }
      QTRY_VERIFY(dlg.multi_running());
      QTRY_COMPARE(upgrade_button->text(), QStringLiteral("&Stop"));
      QTRY_VERIFY_WITH_TIMEOUT(list->GetItemText(first + 1, CMainDlg::COLUMN_STATUS).startsWith("Burning"), 20000);
      screenshot("x11-11-running.png");
      // A screen reader hears Stop for Stop; Enter in the filter stops nothing.
      QAccessibleInterface* button_heard = QAccessible::queryAccessibleInterface(upgrade_button);
      QCOMPARE(button_heard->text(QAccessible::Name), QStringLiteral("Stop"));
      QVERIFY(!upgrade_button->isDefault());
      dlg.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&dlg));
      QCOMPARE(keys({"ctrl+f"}), std::string());
      QTRY_COMPARE(QApplication::focusWidget(), dlg.findChild<QLineEdit*>(QStringLiteral("list_filter_text")));
      QCOMPARE(keys({"Return", "KP_Enter"}), std::string());
      QTest::qWait(300);
      QVERIFY(dlg.multi_running());
      QCOMPARE(upgrade_button->text(), QStringLiteral("&Stop"));
      QCOMPARE(keys({"Escape"}), std::string());  // the filter goes; the window stays
      QTRY_VERIFY_WITH_TIMEOUT(!dlg.upgrade_running(), 60000);
      QTRY_COMPARE(boxes.shown.size(), 1);
      QVERIFY2(boxes.shown[0].startsWith(QStringLiteral("2 upgraded, 1 failed.")), qPrintable(boxes.shown[0]));
      QCOMPARE(button_heard->text(QAccessible::Name), QStringLiteral("Upgrade"));
      QVERIFY(upgrade_button->isDefault());
      screenshot("x11-12-finished.png");

      QCOMPARE(list->GetItemText(failing_row, CMainDlg::COLUMN_STATUS),
               QStringLiteral("Failed: the device reported failure"));
      QCOMPARE(list->GetSelectedRows(), std::vector<int>{failing_row});
      for (const std::size_t d : chosen) {
        QCOMPARE(lan.count_in_log(d, "upgrade: received trailer"), std::size_t{1});
        if (d != FAILING) {
          QVERIFY(list->GetItemText(row_of(list, lan.devices()[d].ip), CMainDlg::COLUMN_STATUS).startsWith("Success"));
        }
      }
      for (const std::size_t d : left) QCOMPARE(lan.count_in_log(d, "upgrade: connection from"), std::size_t{0});
      const QString failing_ip = QString::fromStdString(lan.devices()[FAILING].ip);
      QVERIFY2(boxes.shown[0].contains(failing_ip + QStringLiteral("): Failed: the device reported failure")),
               qPrintable(boxes.shown[0]));

      // As a screen reader has the Status cells: the failed row's icon and word are not a successful row's.
      QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(list)->tableInterface();
      QVERIFY(cells);
      const std::size_t succeeded = chosen[0] != FAILING ? chosen[0] : chosen[1];
      QAccessibleInterface* failed_cell = cells->cellAt(failing_row, CMainDlg::COLUMN_STATUS);
      QAccessibleInterface* good_cell =
          cells->cellAt(row_of(list, lan.devices()[succeeded].ip), CMainDlg::COLUMN_STATUS);
      QVERIFY2(failed_cell->text(QAccessible::Name).startsWith(QStringLiteral("Failed")),
               qPrintable(failed_cell->text(QAccessible::Name)));
      QVERIFY2(good_cell->text(QAccessible::Name).startsWith(QStringLiteral("Success")),
               qPrintable(good_cell->text(QAccessible::Name)));
      QVERIFY2(failed_cell->text(QAccessible::Description).startsWith(QStringLiteral("cross icon. ")),
               qPrintable(failed_cell->text(QAccessible::Description)));
      QVERIFY2(good_cell->text(QAccessible::Description).startsWith(QStringLiteral("tick icon. ")),
               qPrintable(good_cell->text(QAccessible::Description)));

      // Save report, from the list's menu with its keys.
      const QString report = ui_test::file_in(dir, "report.csv");
      dlg.set_report_chooser([&report](const QString&) { return report; });
      QCOMPARE(click(list->viewport(), list->visualRect(list->model()->index(failing_row, 0))), std::string());
      // The menu runs a loop of its own: the key for its item goes in from there.
      QStringList items;
      QTimer chooser;
      chooser.setInterval(50);
      connect(&chooser, &QTimer::timeout, &dlg, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        if (!menu) return;
        chooser.stop();
        for (const QAction* action : menu->actions()) items << action->objectName();
        ui_test::xdotool({"key", "r"});
      });
      chooser.start();
      QCOMPARE(keys({"shift+F10"}), std::string());
      QTRY_VERIFY(!chooser.isActive());
      QVERIFY2(items.contains(QStringLiteral("save_report")), qPrintable(items.join(',')));
      QTRY_VERIFY(QFileInfo::exists(report));
      QFile csv(report);
      QVERIFY(csv.open(QIODevice::ReadOnly));
      const QList<QByteArray> lines = csv.readAll().trimmed().split('\n');
      QCOMPARE(lines.size(), 4);  // the header and the three devices
      QCOMPARE(lines[0], QByteArray("id,ip,mac,result,reason,started,ended,image,sha256\r"));
      const auto failed_line = std::find_if(lines.begin(), lines.end(), [&](const QByteArray& line) {
        return line.contains("\"" + failing_ip.toLatin1() + "\"");
      });
      QVERIFY(failed_line != lines.end());
      QVERIFY2(failed_line->contains("\"failure\",\"reported_failure\""), failed_line->constData());

      // A click on the IP heading: by address, as numbers.
      QHeaderView* header = list->horizontalHeader();
      QCOMPARE(click(header->viewport(), QRect(header->sectionViewportPosition(1), 0, header->sectionSize(1),
                                               header->height())),
               std::string());
      const auto address = [](const QString& ip) {
        in_addr a{};
        ::inet_pton(AF_INET, ip.toLatin1().constData(), &a);
        return ntohl(a.s_addr);
      };
      QTRY_COMPARE(header->sortIndicatorSection(), 1);  // the click has arrived
      QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
      for (int row = 1; row < list->GetItemCount(); ++row) {
        QVERIFY2(address(list->GetItemText(row - 1, 1)) < address(list->GetItemText(row, 1)),
                 qPrintable(list->GetItemText(row, 1)));
      }
      QTest::qWait(100);  // the rows as the view lays them out next
      screenshot("x11-15-sorted.png");

      // Ctrl+F and a text: only the matching rows, as Ctrl+A and Ctrl+C in the list copy them.
      QCOMPARE(keys({"ctrl+f"}), std::string());
      auto* filter = dlg.findChild<QLineEdit*>(QStringLiteral("list_filter_text"));
      QTRY_COMPARE(QApplication::focusWidget(), filter);
      QCOMPARE(ui_test::xdotool({"type", "--delay", "10", "failed"}), std::string());
      QTRY_COMPARE(list->GetItemCount(), 1);
      QTest::qWait(100);
      screenshot("x11-16-filtered.png");
      QCOMPARE(keys({"shift+Tab", "ctrl+a", "ctrl+c"}), std::string());
      QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("ID\tIP\tMAC\tStatus")));
      const QStringList copied = QGuiApplication::clipboard()->text().trimmed().split(QLatin1Char('\n'));
      QCOMPARE(copied.size(), 2);
      QVERIFY2(copied[1].contains(QLatin1Char('\t') + failing_ip + QLatin1Char('\t')), qPrintable(copied[1]));
      QCOMPARE(keys({"Tab", "Escape"}), std::string());  // back to the filter; Escape shows every row
      QTRY_COMPARE(list->GetItemCount(), 11);
      QVERIFY(dlg.isVisible());
    }
    inside.reset();
  }

  // Escape on the window during an upgrade asks first, and the box's own
  // Enter and Escape both keep the devices going; only its "Close and cut"
  // cuts. One device, then two at once.
  void escape_and_enter_never_cut_a_device() {
    PrivateLan lan(3, {"--burn-ms", "600000"});
    QVERIFY2(lan.ok(), lan.error().c_str());
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "fw.img");
    QVERIFY(ui_test::write_image(image, 100000, true));
    std::optional<PrivateLan::ThreadInNetns> inside;
    inside.emplace(lan.tool_netns());
    Boxes boxes;

    // Presses key on the window, then answer in the box that opens; the box's text.
    const auto close_and_answer = [](CMainDlg& dlg, const char* answer) {
      QTimer answerer;
      answerer.setInterval(50);
      QString asked;
      connect(&answerer, &QTimer::timeout, &dlg, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == &dlg || !box->isActiveWindow()) return;
        answerer.stop();
        asked = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        if (std::string(answer) == "Return") screenshot("x11-13-close-question.png");
        ui_test::xdotool({"key", answer});
      });
      answerer.start();
      ui_test::xdotool({"key", "Escape"});
      [&] { QTRY_VERIFY_WITH_TIMEOUT(!answerer.isActive(), 10000); }();
      [&] { QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &dlg); }();
      return asked;
    };
    const auto none_cut = [&lan](const std::vector<std::size_t>& devices) {
      for (const std::size_t d : devices) {
        if (lan.count_in_log(d, "closed") != 0) return false;
      }
      return true;
    };

    for (const bool many : {false, true}) {
      AppUpgrade upgrade;
      DeviceSearch search;
      CMainDlg dlg(upgrade, search);
      QVERIFY(open_window(dlg));
      auto* list = dlg.findChild<ListCtrl*>("IDC_DEVICE_LIST");
      QTRY_COMPARE_WITH_TIMEOUT(list->GetItemCount(), 3, 10000);
      dlg.findChild<QLineEdit*>("IDC_IMAGE_PATH")->setText(image);
      const std::vector<std::size_t> upgraded = many ? std::vector<std::size_t>{1, 2} : std::vector<std::size_t>{0};
      if (many) {
        QItemSelection rows;
        for (const std::size_t d : upgraded) {
          const QModelIndex at = list->model()->index(row_of(list, lan.devices()[d].ip), 0);
          rows.select(at, at);
        }
        list->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The question before many devices: upgrade, both at once.
        bool asked = false;
        platform::ui::FormHandler before = platform::ui::set_form_handler([&asked](const platform::ui::FormQuestion&) {
          asked = true;
          return std::optional<QStringList>({"100%", "100%"});
        });
        QCOMPARE(click(dlg.findChild<QPushButton*>("IDOK")), std::string());
        // The click arrives through the X server; the question once the image is checked.
        QTRY_VERIFY_WITH_TIMEOUT(asked, 10000);
        platform::ui::set_form_handler(std::move(before));
      } else {
        dlg.findChild<platform::ui::IpAddressCtrl*>("IDC_DEVICE_IP")->setText(QString::fromStdString(lan.devices()[0].ip));
        QCOMPARE(click(dlg.findChild<QPushButton*>("IDOK")), std::string());
      }
      // Burning, as the devices say and as the window shows.
      for (const std::size_t d : upgraded) {
        QTRY_VERIFY_WITH_TIMEOUT(lan.count_in_log(d, "burning for") == 1, 20000);
        if (many) {
          QTRY_VERIFY_WITH_TIMEOUT(list->GetItemText(row_of(list, lan.devices()[d].ip), CMainDlg::COLUMN_STATUS)
                                       .startsWith("Burning"),
                                   20000);
        } else {
          QTRY_COMPARE_WITH_TIMEOUT(dlg.findChild<QLabel*>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Burning:"),
                                    20000);
        }
      }
      QTRY_VERIFY_WITH_TIMEOUT(dlg.upgrade_running() && dlg.isActiveWindow(), 10000);
      for (const char* answer : {"Return", "Escape"}) {
        const QString asked = close_and_answer(dlg, answer);
        QVERIFY2(asked.contains(many ? "2 devices are still being upgraded." : "1 device is still being upgraded."),
                 qPrintable(asked));
        QVERIFY2(asked.contains(many ? "Already have the whole image and may be writing it: "
                                     : "Already has the whole image and may be writing it: "),
                 qPrintable(asked));
        QVERIFY2(dlg.isVisible(), answer);
        QVERIFY2(dlg.upgrade_running(), answer);
        QVERIFY2(none_cut(upgraded), answer);
      }
      // Insisted on: the box's third button.
      QCOMPARE(close_and_answer(dlg, "alt+l").isEmpty(), false);
      QTRY_VERIFY(!dlg.isVisible());
      QVERIFY(!dlg.upgrade_running());
    }
    inside.reset();
  }

  // In German and in Chinese, as the X server draws them: the window, the
  // real file dialog (Qt's own buttons in the same language) and a box.
  void the_window_in_the_users_language_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("open");    // the file dialog's button
    QTest::addColumn<QString>("cancel");  // and its other one
    QTest::newRow("German") << QStringLiteral("de") << QStringLiteral("&Öffnen") << QStringLiteral("Abbrechen");
    QTest::newRow("Chinese") << QStringLiteral("zh_CN") << QString::fromUtf8("打开(&O)") << QString::fromUtf8("取消");
  }
  void the_window_in_the_users_language() {
    QFETCH(QString, language);
    QFETCH(QString, open);
    QFETCH(QString, cancel);
    ui_test::Language in(language);
    QVERIFY(in.loaded());
    const std::string shot = "x11-lang-" + language.toStdString() + "-";
    PrivateLan lan(2);
    QVERIFY2(lan.ok(), lan.error().c_str());
    ui_test::TempDir dir;
    const QString damaged = ui_test::file_in(dir, "damaged.img");
    QVERIFY(ui_test::write_image(damaged, 5000, false));
    std::optional<PrivateLan::ThreadInNetns> inside;
    inside.emplace(lan.tool_netns());
    platform::ui::MessageBoxQueue real_boxes;  // shown as the program shows them
    real_boxes.bind_platform_message_box();
    {
      AppUpgrade upgrade;
      DeviceSearch search;
      CMainDlg dlg(upgrade, search);
      QVERIFY(open_window(dlg));
      QCOMPARE(dlg.findChild<QPushButton*>("IDOK")->text(),
               QCoreApplication::translate("IDD_MAIN_DIALOG", "&Upgrade"));
      QVERIFY(dlg.findChild<QPushButton*>("IDOK")->text() != QLatin1String("&Upgrade"));
      auto* list = dlg.findChild<ListCtrl*>("IDC_DEVICE_LIST");
      QTRY_COMPARE_WITH_TIMEOUT(list->GetItemCount(), 2, 10000);
      QTest::qWait(300);  // the columns fit their texts
      screenshot((shot + "1-dialog.png").c_str());

      // The file dialog, looked at and left with Escape.
      QStringList buttons;
      QTimer looker;
      looker.setInterval(50);
      connect(&looker, &QTimer::timeout, &dlg, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isActiveWindow()) return;
        looker.stop();
        for (QPushButton* button : chooser->findChildren<QPushButton*>()) {
          if (button->isVisible()) buttons << button->text();
        }
        screenshot((shot + "2-file-dialog.png").c_str());
        ui_test::xdotool({"key", "Escape"});
      });
      looker.start();
      QCOMPARE(click(dlg.findChild<QPushButton*>("IDC_SELECT")), std::string());
      QTRY_VERIFY_WITH_TIMEOUT(!looker.isActive(), 20000);
      QTRY_VERIFY(!qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
      QVERIFY2(buttons.contains(open) && buttons.contains(cancel), qPrintable(buttons.join(QLatin1Char('|'))));

      // Upgrade with a damaged image: the boxes say so in the same language.
      const QString refused = QCoreApplication::translate("Boxes", "Image file check error!");
      QVERIFY(refused != QLatin1String("Image file check error!"));
      QStringList said;
      QTimer reader;
      reader.setInterval(50);
      connect(&reader, &QTimer::timeout, &dlg, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == &dlg || !box->isActiveWindow()) return;
        const QString text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        if (!said.isEmpty() && said.last() == text) return;  // Return is on its way
        said << text;
        if (said.size() == 1) screenshot((shot + "3-box.png").c_str());
        if (text == refused) reader.stop();
        ui_test::xdotool({"key", "Return"});
      });
      reader.start();
      dlg.set_file_chooser([damaged] { return std::optional<QString>(damaged); });
      QCOMPARE(click(dlg.findChild<QPushButton*>("IDC_SELECT")), std::string());
      QTRY_COMPARE(dlg.findChild<QLineEdit*>("IDC_IMAGE_PATH")->text(), damaged);
      QCOMPARE(click(dlg.findChild<QPushButton*>("IDOK")), std::string());
      QTRY_VERIFY_WITH_TIMEOUT(!reader.isActive(), 20000);
      QCOMPARE(said, (QStringList{QCoreApplication::translate("Boxes", "crc32 error!"), refused}));
      [&] { QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &dlg); }();
    }
    inside.reset();
  }

  void settings_survive_a_restart() {
    Boxes boxes;
    QSize first_size;
    const auto open = [](auto&& check) {
      AppUpgrade upgrade;
      const ui_test::TestPort port;
      DeviceSearch search(port, "127.0.0.1");
      CMainDlg dlg(upgrade, search);
      QVERIFY(open_window(dlg));
      check(dlg);
      QCOMPARE(keys({"Escape"}), std::string());
      QTRY_VERIFY(!dlg.isVisible());
    };
    const QSize wanted(900, 520);
    const QPoint where(60, 70);
    QFile::remove(dialog_settings_file());
    open([&](CMainDlg& dlg) {
      first_size = dlg.size();
      QCOMPARE(click(dlg.findChild<QCheckBox*>("IDC_REBOOT")), std::string());
      QTRY_VERIFY(dlg.findChild<QCheckBox*>("IDC_REBOOT")->isChecked());
      const QSize native = wanted * dlg.devicePixelRatioF();
      const QPoint native_where = where * dlg.devicePixelRatioF();
      const std::string window = std::to_string(dlg.winId());
      QCOMPARE(ui_test::xdotool({"windowsize", window, std::to_string(native.width()), std::to_string(native.height()),
                                 "windowmove", window, std::to_string(native_where.x()),
                                 std::to_string(native_where.y())}),
               std::string());
      QTRY_COMPARE(dlg.size(), wanted);
      QTRY_COMPARE(dlg.pos(), where);
    });
    QVERIFY(QFile::exists(dialog_settings_file()));
    open([&](CMainDlg& dlg) {
      QCOMPARE(dlg.size(), wanted);
      QCOMPARE(dlg.pos(), where);
      QVERIFY(dlg.findChild<QCheckBox*>("IDC_REBOOT")->isChecked());
      screenshot("x11-8-restored.png");
    });
    {
      QFile damaged(dialog_settings_file());
      QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
      damaged.write(QByteArray("\x7f" "ELF\x02\x01\x01\x00[window]\nsize=@Size(0 -1)\n[upgrade]\nreboot=yes\n\xff\xfe", 52));
    }
    open([&](CMainDlg& dlg) {
      QCOMPARE(dlg.size(), first_size);
      QVERIFY(!dlg.findChild<QCheckBox*>("IDC_REBOOT")->isChecked());
    });
    QVERIFY(boxes.shown.isEmpty());
  }

  // An image dragged from another window onto this one goes into the path
  // field, as Select would put it there; another file is refused, with the
  // reason in a box and in Details.
  void a_dropped_image_is_checked_and_selected() {
    ui_test::TempDir dir;
    const QString image = ui_test::file_in(dir, "dropped.img");
    const QString notes = ui_test::file_in(dir, "notes.txt");
    QVERIFY(ui_test::write_image(image, 4096, true));
    QVERIFY(ui_test::write_image(notes, 16, true));
    Boxes boxes;
    AppUpgrade upgrade;
    const ui_test::TestPort port;
    DeviceSearch search(port, "127.0.0.1");
    CMainDlg dlg(upgrade, search);
    dlg.Create();
    dlg.move(260, 20);
    dlg.show();
    DragSource files;
    files.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto* path = dlg.findChild<QLineEdit*>("IDC_IMAGE_PATH");
    auto* list = dlg.findChild<ListCtrl*>("IDC_DEVICE_LIST");

    // Press on the files, move in steps to the middle of the list, let go.
    const auto drag = [&](const QString& file) {
      files.file = file;
      std::string moved = "the drag did not start";
      files.on_the_way = [&] {
        const QPoint start = on_screen(&files, files.rect().center());
        const QPoint end = on_screen(list->viewport(), list->viewport()->rect().center());
        std::vector<std::string> steps;
        for (int i = 1; i <= 5; ++i) {
          const QPoint at = start + (end - start) * i / 5;
          steps.insert(steps.end(), {"mousemove", std::to_string(at.x()), std::to_string(at.y()), "sleep", "0.1"});
        }
        steps.insert(steps.end(), {"mouseup", "1"});
        moved = ui_test::xdotool(steps);
      };
      const QPoint start = on_screen(&files, files.rect().center());
      QCOMPARE(ui_test::xdotool({"mousemove", std::to_string(start.x()), std::to_string(start.y()), "mousedown", "1"}),
               std::string());
      QTRY_COMPARE(moved, std::string());
    };

    drag(notes);
    QTRY_COMPARE(boxes.shown, QStringList{"notes.txt is not an image file (*.img)."});
    QCOMPARE(files.result, Qt::IgnoreAction);
    QVERIFY(path->text().isEmpty());
    drag(image);
    QTRY_COMPARE(path->text(), image);
    QCOMPARE(files.result, Qt::CopyAction);
    QCOMPARE(boxes.shown.size(), 1);
    const QString run = dlg.details()->toPlainText();
    QVERIFY2(run.contains(QStringLiteral("Image refused: notes.txt is not an image file (*.img).")), qPrintable(run));
    QVERIFY2(run.contains(QStringLiteral("Image chosen: ") + image), qPrintable(run));
    screenshot("x11-9-dropped.png");
    dlg.reject();
  }

 private:
  std::string no_lan_;
  std::string no_x_;
  std::string no_bus_;
};

// The X server and the message bus must be up before the application connects
// to them, which is when QApplication is made; without a LAN the test is
// skipped on the offscreen platform it was given.
int main(int argc, char** argv) {
  const std::string no_lan = PrivateLan::unavailable_reason();
  std::optional<ui_test::Xvfb> x;
  std::optional<ui_test::ScreenReaderBus> bus;
  if (no_lan.empty()) {
    x.emplace();
    if (x->ok()) {
      ::setenv("DISPLAY", x->display().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    bus.emplace(A11Y_BUS_STUB_PATH);
  }
  int result;
  {
    QApplication app(argc, argv);
    DialogX11Test test(no_lan, x ? x->error() : std::string(), bus ? bus->error() : std::string());
    result = QTest::qExec(&test, argc, argv);
  }
  return result;
}

#include "dialog_x11_test.moc"
