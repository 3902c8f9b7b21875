#include "platform/ui/app.h"

#include <QApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ui/message_box_queue.h"

namespace platform::ui {
namespace {

std::atomic<App*> first_app{nullptr};
int stop_pipe[2] = {-1, -1};

void on_stop_signal(int) {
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
  if (app.InitInstance()) application.exec();
  const int exit_code = app.ExitInstance();
  app.m_pMainWnd = nullptr;
  return exit_code;
}

}  // namespace platform::ui
