#pragma once
// The application object: the program's one instance of a subclass, whose
// InitInstance runs the program (typically one modal dialog).

#include <QString>

class QWidget;

namespace platform::ui {

class App {
 public:
  App();
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The first application object constructed: the program's own.
  static App* current();

  // True: run the event loop afterwards; false: go straight to ExitInstance.
  virtual bool InitInstance() { return true; }
  // Its result is the process's exit code.
  virtual int ExitInstance() { return 0; }

  // Names where per-user settings would go; nothing is stored there.
  void SetRegistryKey(const QString& key);

  QWidget* m_pMainWnd = nullptr;
};

// The entry routine: creates the GUI application, routes the program's message
// boxes to real modal boxes, runs the application object and returns the exit code.
int run_application(App& app, int argc, char** argv);

}  // namespace platform::ui
