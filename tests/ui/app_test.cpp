// The application object: the globals' order, start-up with and without
// sockets, and a clean end with the workers running.

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <iostream>

#include "app/main_app.h"
#include "platform/ui/app.h"
#include "tests/support/child_process.h"
#include "tests/ui/global_marks.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_dlg.h"

// The dialog's settings go to a folder of this run's own.
static const ui_test::PrivateUserFolders user_folders;

namespace {

// An application object on loopback services whose socket check can be made to fail.
class TestApp : public CMainApp {
 public:
  TestApp(AppUpgrade& upgrade, DeviceSearch& search, bool sockets)
      : CMainApp(upgrade, search), sockets_(sockets) {}

 protected:
  bool SocketInit() override { return sockets_; }

 private:
  bool sockets_;
};

}  // namespace

class AppTest : public QObject {
  Q_OBJECT

 private slots:
  void globals_come_in_order() {
    QCOMPARE(constructed_globals(), (std::vector<std::string>{"theUpgrade", "theSearch", "theApp"}));
    QCOMPARE(platform::ui::App::current(), static_cast<platform::ui::App*>(&theApp));
  }

  // The process ends with theUpgrade's receive thread running: the globals go
  // in reverse order and the thread is stopped, not left behind.
  void globals_go_in_reverse_order() {
    std::string error_output;
    QCOMPARE(ui_test::run_self({"--exit-now"}, &error_output), 0);
    QCOMPARE(QString::fromStdString(error_output),
             QStringLiteral("~theApp\n~theSearch\n~theUpgrade\n"));
  }

  void without_sockets_one_box_and_no_dialog() {
    AppUpgrade upgrade;
    const ui_test::TestPort port;
    DeviceSearch search(port, "127.0.0.1");
    TestApp app(upgrade, search, false);
    ui_test::MessageBoxCapture captured;
    bool dialog_seen = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
      if (QApplication::activeModalWidget()) {
        dialog_seen = true;
        QApplication::activeModalWidget()->close();
      }
    });
    watch.start(10);
    QVERIFY(!app.InitInstance());
    QCOMPARE(captured.texts(), std::vector<std::string>{"Windows socket initial error\xE3\x80\x82"});
    QVERIFY(!dialog_seen);
    QVERIFY(app.m_pMainWnd == nullptr);
  }

  // Before any window is up (here: a start that never ends) SIGTERM ends the
  // program as it ends any other; once the dialog runs, it closes the dialog
  // the way the user would.
  void sigterm_ends_the_program_at_any_time() {
    for (const char* mode : {"--stuck-in-start", "--run-dialog"}) {
      test_support::ChildProcess child({QCoreApplication::applicationFilePath().toStdString(), mode});
      QVERIFY(child.started());
      QVERIFY2(child.wait_for_output("ready", std::chrono::seconds(60)), mode);
      ::kill(child.pid(), SIGTERM);
      const std::optional<int> code = child.wait(std::chrono::seconds(60));
      QVERIFY2(code.has_value(), mode);
      if (QByteArray(mode) == "--stuck-in-start") {
        QCOMPARE(*code, 128 + SIGTERM);
      } else {
        QVERIFY2(child.exited_normally(), child.err().c_str());
        QCOMPARE(*code, 0);
      }
    }
  }

  void runs_the_dialog_until_it_is_closed() {
    AppUpgrade upgrade;
    const ui_test::TestPort port;
    DeviceSearch search(port, "127.0.0.1");
    TestApp app(upgrade, search, true);
    ui_test::MessageBoxCapture captured;
    QString caption;
    bool main_window_set = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
      QWidget* dlg = QApplication::activeModalWidget();
      if (!dlg) return;
      caption = dlg->windowTitle();
      main_window_set = app.m_pMainWnd == dlg;
      QTest::keyClick(dlg, Qt::Key_Escape);
    });
    watch.start(10);
    QVERIFY(!app.InitInstance());
    QCOMPARE(caption, QStringLiteral("Varrow Ketra Upgrade Tool"));
    QVERIFY(main_window_set);
    QVERIFY(app.m_pMainWnd == nullptr);
    QVERIFY(captured.texts().empty());
  }
};

namespace {

// An application whose start never ends, as when something it opens blocks.
class StuckApp : public platform::ui::App {
 public:
  bool InitInstance() override {
    std::cout << "ready" << std::endl;
    for (;;) ::pause();
  }
};

// The real dialog on loopback services, run as the program runs it; it says
// when its loop has begun.
class DialogApp : public TestApp {
 public:
  using TestApp::TestApp;
  bool InitInstance() override {
    QTimer::singleShot(0, [] { std::cout << "ready" << std::endl; });
    return TestApp::InitInstance();
  }
};

int run_dialog(int argc, char** argv) {
  AppUpgrade upgrade;
  const ui_test::TestPort port;
  DeviceSearch search(port, "127.0.0.1");
  DialogApp app(upgrade, search, true);
  return platform::ui::run_application(app, argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && QByteArray(argv[1]) == "--exit-now") {
    trace_global_destruction(true);
    return 0;
  }
  if (argc == 2 && QByteArray(argv[1]) == "--stuck-in-start") {
    StuckApp app;
    return platform::ui::run_application(app, argc, argv);
  }
  if (argc == 2 && QByteArray(argv[1]) == "--run-dialog") return run_dialog(argc, argv);
  QApplication application(argc, argv);
  AppTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "app_test.moc"
