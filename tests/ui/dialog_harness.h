#pragma once
// The main dialog on services of its own, shown, listening on a port of the
// test's own, with its searches going to destination on loopback (to
// destination_port, 0 meaning that port); and reading its rows back. It starts
// from no settings and no known devices (those a dialog before it saved are
// removed), unless the test keeps them. Closing it during an upgrade answers the question itself:
// cut.

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <cstdint>

#include "platform/ui/list_ctrl.h"
#include "tests/ui/close_answers.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dialog_settings.h"
#include "ui/main_dlg.h"

namespace ui_test {

struct Harness {
  enum class Settings { fresh, kept };

  explicit Harness(const std::string& destination = "127.0.0.1", std::uint16_t destination_port = 0,
                   Settings settings = Settings::fresh)
      : search(port, destination.c_str(), destination_port), settings_start(settings), dlg(upgrade, search) {
    dlg.Create();
    dlg.show();
    dlg.activateWindow();
    (void)QTest::qWaitForWindowActive(&dlg);
  }
  template <class T>
  T* control(const char* name) {
    return dlg.findChild<T*>(QString::fromLatin1(name));
  }
  platform::ui::ListCtrl* list() { return control<platform::ui::ListCtrl>("IDC_DEVICE_LIST"); }
  QStringList row(int i) {
    return {list()->GetItemText(i, 0), list()->GetItemText(i, 1), list()->GetItemText(i, 2)};
  }
  // Top row first, each as "id|ip|mac".
  QStringList rows() {
    QStringList all;
    for (int i = 0; i < list()->GetItemCount(); ++i) all << row(i).join(QLatin1Char('|'));
    return all;
  }

  // Closing during an upgrade cuts, unless the test answers otherwise (a
  // CloseAnswers of its own, made later, takes precedence while it lives).
  CloseAnswers closing{CloseAnswer::close_and_cut};
  TestPort port;  // the search's
  AppUpgrade upgrade;
  DeviceSearch search;
  struct SettingsStart {
    explicit SettingsStart(Settings settings) {
      if (settings != Settings::fresh) return;
      QFile::remove(dialog_settings_file());
      forget_known_devices();
    }
  } settings_start;  // before the dialog reads them
  CMainDlg dlg;
};

}  // namespace ui_test
