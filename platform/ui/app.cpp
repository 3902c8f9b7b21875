#include "platform/ui/app.h"

#include <QApplication>
#include <atomic>

#include "platform/ui/message_box_queue.h"

namespace platform::ui {
namespace {

std::atomic<App*> first_app{nullptr};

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
  if (app.InitInstance()) application.exec();
  const int exit_code = app.ExitInstance();
  app.m_pMainWnd = nullptr;
  return exit_code;
}

}  // namespace platform::ui
