#pragma once
// The application object: prepares the platform and runs the main dialog, once.

#include "discovery/device_search.h"
#include "platform/ui/app.h"
#include "upgrade/app_upgrade.h"

// Where per-user settings would be kept; nothing is stored there.
inline constexpr const char* REGISTRY_KEY =
    "\xE5\xBA\x94\xE7\x94\xA8\xE7\xA8\x8B\xE5\xBA\x8F\xE5\x90\x91\xE5\xAF\xBC\xE7\x94\x9F\xE6\x88"
    "\x90\xE7\x9A\x84\xE6\x9C\xAC\xE5\x9C\xB0\xE5\xBA\x94\xE7\x94\xA8\xE7\xA8\x8B\xE5\xBA\x8F";

class CMainApp : public platform::ui::App {
 public:
  // The services the dialog is given (the program's own: theUpgrade, theSearch).
  CMainApp(AppUpgrade& upgrade, DeviceSearch& search);

  // Runs the main dialog until it closes; always false, so the program then ends.
  bool InitInstance() override;

 protected:
  // The sockets the services need can be had.
  virtual bool SocketInit();

 private:
  AppUpgrade& upgrade_;
  DeviceSearch& search_;
};

extern CMainApp theApp;
