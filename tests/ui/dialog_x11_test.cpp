// The dialog as a user drives it: in an X server of its own (Xvfb), with real
// mouse and key events (xdotool), on a private LAN of three simulated devices.
// Click a row, move to another with the arrow keys, choose the image in the
// real file dialog by typing its path, Upgrade: the highlighted device, and
// only it, gets the image. Needs root for the LAN; skipped only without one.
//
// KETRA_SCREENSHOT_DIR=<folder> keeps a picture of the screen at each step.

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/list_ctrl.h"
#include "tests/support/private_lan.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/xvfb.h"
#include "ui/main_dlg.h"

using ketra::test::PrivateLan;
using platform::ui::ListCtrl;

// The dialog's settings go to a folder of this run's own.
static const ui_test::PrivateConfigHome config_home;

namespace {

void screenshot(const char* name) {
  const QString shots = qEnvironmentVariable("KETRA_SCREENSHOT_DIR");
  if (shots.isEmpty()) return;
  QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QLatin1Char('/') + QLatin1String(name));
}

// A left click at the centre of rect, a rectangle of widget, through the X server.
std::string click(QWidget* widget, const QRect& rect) {
  const QPoint at = widget->mapToGlobal(rect.center());
  return ui_test::xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
}

std::string click(QWidget* widget) { return click(widget, widget->rect()); }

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

int row_of(ListCtrl* list, const std::string& ip) {
  for (int row = 0; row < list->GetItemCount(); ++row) {
    if (list->GetItemText(row, 1) == QString::fromStdString(ip)) return row;
  }
  return -1;
}

}  // namespace

class DialogX11Test : public QObject {
  Q_OBJECT
 public:
  DialogX11Test(std::string no_lan, std::string no_x) : no_lan_(std::move(no_lan)), no_x_(std::move(no_x)) {}

 private slots:
  void the_highlighted_device_is_the_one_upgraded() {
    if (!no_lan_.empty()) QSKIP(no_lan_.c_str());
    QVERIFY2(no_x_.empty(), no_x_.c_str());
    PrivateLan lan(3, {"--burn-ms", "300"});
    QVERIFY2(lan.ok(), lan.error().c_str());
    QTemporaryDir dir;
    const QString image = dir.filePath("fw-for-the-highlighted-one.img");
    constexpr int BODY = 777777;  // a size the simulators' logs can be searched for
    QVERIFY(ui_test::write_image(image, BODY, true));

    // The dialog's thread makes its sockets, and starts its workers, inside the
    // tool's namespace; the X connection was made before, and stays.
    std::optional<PrivateLan::ThreadInNetns> inside;
    inside.emplace(lan.tool_netns());
    ui_test::MessageBoxCapture captured;
    {
      AppUpgrade upgrade;
      DeviceSearch search;  // the real one: 255.255.255.255, port 8400
      CMainDlg dlg(upgrade, search);
      dlg.Create();
      dlg.show();
      dlg.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&dlg));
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

      auto* upgrade_button = dlg.findChild<QPushButton*>("IDOK");
      QCOMPARE(click(upgrade_button), std::string());
      QTRY_COMPARE_WITH_TIMEOUT(dlg.findChild<QLabel*>("IDC_PROGRESS_LABEL")->text(), QStringLiteral("Success:"),
                                30000);
      QTRY_VERIFY(!dlg.upgrade_running());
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
      QVERIFY(captured.texts().empty());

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
      QCOMPARE(captured.texts(), (std::vector<std::string>{"AppUpgrade::connect error!\n", "Connect failure!"}));
      QCOMPARE(dlg.focusWidget(), upgrade_button);
      QVERIFY(upgrade_button->isDefault());
      screenshot("x11-5-after-enter.png");
    }
    inside.reset();
  }

 private:
  std::string no_lan_;
  std::string no_x_;
};

// The X server must be up before the application connects to it, which is
// when QApplication is made; without a LAN the test is skipped on the
// offscreen platform it was given.
int main(int argc, char** argv) {
  const std::string no_lan = PrivateLan::unavailable_reason();
  std::optional<ui_test::Xvfb> x;
  if (no_lan.empty()) {
    x.emplace();
    if (x->ok()) {
      ::setenv("DISPLAY", x->display().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
  }
  int result;
  {
    QApplication app(argc, argv);
    DialogX11Test test(no_lan, x ? x->error() : std::string());
    result = QTest::qExec(&test, argc, argv);
  }
  return result;
}

#include "dialog_x11_test.moc"
