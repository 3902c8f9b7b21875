#include "platform/ui/app.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ui/message_box_queue.h"

namespace platform::ui {
namespace {

std::atomic<App*> first_app{nullptr};
int stop_pipe[2] = {-1, -1};

// Whether an event loop runs, and so can close the windows as asked.
std::atomic<bool> loop_running{false};

void on_stop_signal(int signal) {
  if (!loop_running.load()) {
    // Before the loop (the window still being made) or after it (everything
    // closed already), nobody would read the pipe: the signal does what it
    // does by default, so the program ends whatever it is waiting on.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(stop_pipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the windows as the user would, so the program ends
// through its usual steps and its threads are joined.
void close_windows_on_stop_signals(QObject* owner) {
  if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(stop_pipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    char drained[16];
    while (::read(stop_pipe[0], drained, sizeof drained) > 0) {
    }
    QApplication::closeAllWindows();
  });
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

App::App() {
  App* none = nullptr;
  first_app.compare_exchange_strong(none, this);
}

App::~App() {
  App* self = this;
  first_app.compare_exchange_strong(self, nullptr);
}

App* App::current() { return first_app.load(); }

void App::SetRegistryKey(const QString& key) { QCoreApplication::setOrganizationName(key); }

int run_application(App& app, int argc, char** argv) {
  QApplication application(argc, argv);
  MessageBoxQueue boxes;
  boxes.bind_platform_message_box();
  close_windows_on_stop_signals(&boxes);
  // The first event loop, the modal dialog's own or exec's, reads the pipe
  // from its first turn on.
  QTimer::singleShot(0, &boxes, [] { loop_running.store(true); });
  if (app.InitInstance()) application.exec();
  loop_running.store(false);
  const int exit_code = app.ExitInstance();
  app.m_pMainWnd = nullptr;
  return exit_code;
}

}  // namespace platform::ui
