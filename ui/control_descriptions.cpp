/*
 * Gives the dialog and its controls their accessible names and descriptions, all taken from one
 * constant table that describe_controls walks from top to bottom.
 */
#include "ui/control_descriptions.h"

#include <QString>
#include <QWidget>

#include "platform/ui/dialog.h"
#include "ui/resource.h"

namespace {

// The texts point at string literals, which last as long as the program; the Qt strings are made
// from them as UTF-8 when the table is applied.
struct ControlDescription {
  int id;
  const char* name;  // null: its own text
  const char* description;
};

// The order of entries has no effect. A control without an entry gets nothing from
// describe_controls.
constexpr ControlDescription CONTROL_DESCRIPTIONS[] = {
    {IDOK, "Upgrade",
     "Checks the image file and sends it to the device at the address, or to every highlighted device"},
    {IDC_SEARCH, "Search",
     "Asks the devices on the network to answer again; the list keeps its order, and devices that do not answer "
     "are taken off"},
    {IDC_DETAILS, "Details", "Shows or hides what has happened, line by line"},
    {IDCANCEL, "Cancel", "Closes the tool"},
    {IDC_IMAGE_PATH, "Image file",
     "The image that Upgrade sends; chosen with Select or by dropping the file on the window"},
    {IDC_SELECT, "Select", "Chooses the image file"},
    {IDC_DEVICE_IP, "Device address", "The address of the device to upgrade; it follows the highlighted row"},
    {IDC_REBOOT, "Reboot", "Tells the device to restart after a successful upgrade"},
    {IDC_PROGRESS_LABEL, nullptr, "The state of the upgrade"},
    {IDC_PROGRESS, "Upgrade progress", "How far the device has got, in percent"},
    {IDC_DEVICE_LIST, "Devices",
     "The devices that answered the search, newest first, with the state of their upgrade and the last one "
     "recorded"},
    {IDC_IMAGE_CHECK, nullptr, "What the check of the chosen image found"},
};

}  // namespace

// The controls must exist by now, since each id is looked up and its widget used at once.
void describe_controls(platform::ui::Dialog& dialog) {
  dialog.setAccessibleDescription(QStringLiteral("Finds devices on the local network and upgrades their firmware"));
  for (const ControlDescription& control : CONTROL_DESCRIPTIONS) {
    QWidget* widget = dialog.GetDlgItem(control.id);
    // IDC_PROGRESS_LABEL and IDC_IMAGE_CHECK have a null name and are passed over here; a fixed
    // name would be read out in place of their changing text.
    if (control.name) widget->setAccessibleName(QString::fromUtf8(control.name));
    widget->setAccessibleDescription(QString::fromUtf8(control.description));
  }
}
