// The dialog's side of dialog_vs_ketra_1000: the dialog, shown on Qt's
// offscreen platform, with the devices of a list file in its list, all
// highlighted, upgraded at once with Upgrade (the question answered yes, the
// summary box taken down). Prints the wall time from the click to the run's
// end, how many succeeded, and the peak memory of the process.
//   fleet_dialog_bench IMAGE DEVICES_FILE   (one address a line)

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/ui/form_question.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/message_box_queue.h"
#include "platform/ui/question_box.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_dlg.h"

// Settings and history in folders of this run's own.
static const ui_test::PrivateUserFolders user_folders;

namespace {

long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      long value = 0;
      status >> value;
      return value;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: fleet_dialog_bench IMAGE DEVICES_FILE\n");
    return 2;
  }
  platform::ui::set_question_handler([](const platform::ui::Question&) { return true; });
  // All at once with no halt, as ketra runs them here: the engines compared, not the plans.
  platform::ui::set_form_handler(
      [](const platform::ui::FormQuestion&) { return std::optional<QStringList>({"100%", "100%"}); });
  platform::ui::MessageBoxQueue boxes([](const QString&) {});
  boxes.bind_platform_message_box();

  AppUpgrade upgrade;
  const ui_test::TestPort port;
  DeviceSearch search(port, "127.0.0.1");
  CMainDlg dlg(upgrade, search);
  dlg.Create();
  dlg.show();
  auto* list = dlg.findChild<platform::ui::ListCtrl*>(QStringLiteral("IDC_DEVICE_LIST"));
  std::ifstream devices(argv[2]);
  int count = 0;
  for (std::string ip; std::getline(devices, ip);) {
    if (ip.empty()) continue;
    const std::string id = "bench-" + std::to_string(++count);
    dlg.AddDevice(id.c_str(), ip.c_str(), "");
  }
  while (list->GetItemCount() < count) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  dlg.findChild<QLineEdit*>(QStringLiteral("IDC_IMAGE_PATH"))->setText(QString::fromLocal8Bit(argv[1]));
  list->selectAll();

  bool finished = false;
  QObject::connect(&dlg, &CMainDlg::upgrade_finished, &dlg, [&finished] { finished = true; });
  const auto start = std::chrono::steady_clock::now();
  dlg.findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
  while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int succeeded = 0;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    succeeded += list->GetItemText(row, CMainDlg::COLUMN_STATUS).startsWith(QStringLiteral("Success"));
  }
  std::printf("dialog: %d devices, %d succeeded: %.3f s; peak memory %.1f MiB\n", count, succeeded, took,
              peak_memory_kib() / 1024.0);
  dlg.reject();
  return succeeded == count ? 0 : 1;
}
