// The dialog under Wayland: in a headless compositor of the test's own
// (weston), on Qt's Wayland platform, it starts, searches a private LAN and
// lists the device there. Needs root (the LAN) and weston; skipped otherwise.

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/list_ctrl.h"
#include "tests/support/child_process.h"
#include "tests/support/private_lan.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_dlg.h"

using ketra::test::PrivateLan;

static const ui_test::PrivateUserFolders user_folders;

namespace {

// weston with its headless backend, its socket in a runtime folder of its own.
class Compositor {
 public:
  Compositor() {
    if (::access("/usr/bin/weston", X_OK) != 0) {
      error_ = "weston is not installed";
      return;
    }
    ::chmod(runtime_.path().c_str(), 0700);  // as a session's runtime folder is
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    // Under timeout: should this process die before it can end weston (a
    // sanitizer halting it, say), weston and its helpers go all the same.
    weston_ = std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{"timeout", "--kill-after=5", "120", "weston", "--backend=headless-backend.so",
                                 "--socket=" + socket_, "--idle-time=0"},
        test_support::ChildProcess::Streams::merged);
    const std::string path = runtime_.path(socket_);
    if (!test_support::wait_until([&] { return std::filesystem::exists(path); }, std::chrono::seconds(10))) {
      error_ = "weston did not open its socket: " + weston_->out();
    }
  }
  // SIGTERM, which timeout passes on to weston and the helpers it started.
  ~Compositor() {
    if (weston_) weston_->stop();
  }
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& socket() const { return socket_; }

 private:
  test_support::TempDir runtime_{"ketra-wayland"};
  std::string socket_ = "ketra-test-" + std::to_string(::getpid());
  std::unique_ptr<test_support::ChildProcess> weston_;
  std::string error_;
};

}  // namespace

class DialogWaylandTest : public QObject {
  Q_OBJECT
 public:
  explicit DialogWaylandTest(std::string why_not) : why_not_(std::move(why_not)) {}

 private slots:
  void starts_searches_and_lists_a_device() {
    if (!why_not_.empty()) QSKIP(why_not_.c_str());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    PrivateLan lan(1, {"--burn-ms", "10"});
    QVERIFY2(lan.ok(), lan.error().c_str());
    // The dialog's thread makes its sockets inside the tool's namespace.
    std::optional<PrivateLan::ThreadInNetns> inside;
    inside.emplace(lan.tool_netns());
    {
      AppUpgrade upgrade;
      DeviceSearch search;  // the real one: 255.255.255.255, port 8400
      CMainDlg dlg(upgrade, search);
      dlg.Create();
      dlg.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dlg));
      auto* list = dlg.findChild<platform::ui::ListCtrl*>("IDC_DEVICE_LIST");
      const PrivateLan::Device& device = lan.devices()[0];
      QTRY_COMPARE_WITH_TIMEOUT(list->GetItemCount(), 1, 10000);
      QCOMPARE(list->GetItemText(0, 0), QString::fromStdString(device.id));
      QCOMPARE(list->GetItemText(0, 1), QString::fromStdString(device.ip));
      QVERIFY(!dlg.grab().isNull());
      dlg.reject();
    }
    inside.reset();
  }

 private:
  std::string why_not_;
};

// The compositor must be up before the application connects to it, which is
// when QApplication is made; without it (or a LAN) the test is skipped on the
// offscreen platform it was given.
int main(int argc, char** argv) {
  std::string why_not = PrivateLan::unavailable_reason();
  std::optional<Compositor> compositor;
  if (why_not.empty()) {
    compositor.emplace();
    if (compositor->ok()) {
      ::setenv("WAYLAND_DISPLAY", compositor->socket().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    } else {
      why_not = compositor->error();
    }
  }
  int result;
  {
    QApplication app(argc, argv);
    DialogWaylandTest test(why_not);
    result = QTest::qExec(&test, argc, argv);
  }
  return result;
}

#include "dialog_wayland_test.moc"
