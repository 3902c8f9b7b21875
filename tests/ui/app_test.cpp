// The application object: the globals' order, start-up with and without
// sockets, and a clean end with the workers running.

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QLocale>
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

  // The language is the user's locale's, as the program starts: its own
  // words, Qt's (the standard buttons) and its numbers; English, exactly as
  // the texts are written, in the C locale and for a language without a
  // translation, Qt's words included, so that a window never mixes two.
  // LANGUAGE, the user's list of languages, comes first.
  void the_program_speaks_the_locales_language_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("said");
    const QString english = QStringLiteral("&Upgrade|Cancel|1 device listed.|3 devices listed.");
    QTest::newRow("C") << QStringList{"LANG=C"} << english + QStringLiteral("|65,536");
    QTest::newRow("English") << QStringList{"LANG=en_GB.UTF-8"} << english + QStringLiteral("|65,536");
    QTest::newRow("German") << QStringList{"LANG=de_DE.UTF-8"}
                            << QStringLiteral("&Aktualisieren|Abbrechen|1 Gerät gelistet.|3 Geräte gelistet.|65.536");
    QTest::newRow("Chinese") << QStringList{"LANG=zh_CN.UTF-8"}
                             << QString::fromUtf8("升级(&U)|取消|已列出 1 台设备。|已列出 3 台设备。|65,536");
    QTest::newRow("LC_ALL over LANG") << QStringList{"LANG=zh_CN.UTF-8", "LC_ALL=de_DE.UTF-8"}
                                      << QStringLiteral("&Aktualisieren|Abbrechen|1 Gerät gelistet.|3 Geräte gelistet.|65.536");
    QTest::newRow("no translation: English words") << QStringList{"LANG=pt_PT.UTF-8"}
                                                   << QStringLiteral("&Upgrade|Cancel|1 device listed.|3 devices listed.|65 536");
    QTest::newRow("LANGUAGE first") << QStringList{"LANG=pt_PT.UTF-8", "LANGUAGE=de:en"}
                                    << QStringLiteral("&Aktualisieren|Abbrechen|1 Gerät gelistet.|3 Geräte gelistet.|65 536");
  }
  void the_program_speaks_the_locales_language() {
    QFETCH(QStringList, environment);
    QFETCH(QString, said);
    std::vector<std::string> command{"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANGUAGE"};
    for (const QString& setting : environment) command.push_back(setting.toStdString());
    command.push_back(QCoreApplication::applicationFilePath().toStdString());
    command.push_back("--say-texts");
    test_support::ChildProcess child(command);
    QVERIFY(child.started());
    QCOMPARE(child.wait(std::chrono::seconds(60)), std::optional<int>(0));
    QCOMPARE(QString::fromStdString(child.out()).trimmed().replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0xA0), QLatin1Char(' ')), said);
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
  if (argc == 2 && QByteArray(argv[1]) == "--say-texts") {
    // What a program started in this locale shows: a button of the window,
    // one of Qt's, a plural in each form, a number.
    QApplication application(argc, argv);
    const QStringList said{
        QCoreApplication::translate("IDD_MAIN_DIALOG", "&Upgrade"),
        QCoreApplication::translate("QPlatformTheme", "Cancel"),
        QCoreApplication::translate("SearchControl", "%n devices listed.", nullptr, 1),
        QCoreApplication::translate("SearchControl", "%n devices listed.", nullptr, 3),
        QLocale().toString(65536),
    };
    std::cout << said.join(QLatin1Char('|')).toStdString() << std::endl;
    return 0;
  }
  QApplication application(argc, argv);
  AppTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "app_test.moc"
