#pragma once
// What the dialog's parts (the search, the upgrades, the history column) share
// of the window: its controls, the Details pane, and the way back to its thread.
// Handed to each part by the dialog once its controls exist; the dialog's
// thread only.

#include <QString>
#include <functional>

class DetailsPane;
class DeviceTable;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;
class RunBar;
namespace platform::ui {
class BusyButton;
class IpAddressCtrl;
}  // namespace platform::ui

struct DialogParts {
  QWidget* window = nullptr;
  DeviceTable* table = nullptr;
  DetailsPane* details = nullptr;
  QLineEdit* image_path = nullptr;
  platform::ui::IpAddressCtrl* device_ip = nullptr;
  QCheckBox* reboot = nullptr;
  QLabel* progress_label = nullptr;
  QProgressBar* progress = nullptr;
  RunBar* bar = nullptr;
  platform::ui::BusyButton* upgrade_button = nullptr;
  // Runs change on the window's thread behind what was posted before, unless
  // the window has let go of its services by then. Any thread.
  std::function<void(std::function<void()>)> post;
  // The line beside the image: what its check found.
  std::function<void(const QString&)> show_image_check;
  // Whether another image may be chosen (Select, a drop): not while the one
  // taken is being checked or sent.
  std::function<void(bool)> allow_image_choice;
};
