/*
 * Gives the dialog and its controls the names and descriptions that assistive technology reads. A
 * constant table pairs control ids with English texts, and describe_controls walks it once,
 * translating each text and setting it on the widget found by id. The controls must exist before
 * the call, and the texts follow the translators installed at that moment, so a later change of
 * language takes another call.
 */
#include "ui/control_descriptions.h"

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include "platform/ui/dialog.h"
#include "ui/resource.h"

namespace {

struct ControlDescription {
  int id;
  const char* name;  // null: its own text
  const char* description;
};

// QT_TRANSLATE_NOOP only marks a text for the translators' tools and yields the literal itself,
// which lets the table be constexpr. The context here must stay the same as the one given to
// translate below, or the look-up misses and the English is shown.
constexpr ControlDescription CONTROL_DESCRIPTIONS[] = {
    {IDOK, QT_TRANSLATE_NOOP("Controls", "Upgrade"),
     QT_TRANSLATE_NOOP("Controls", "Checks the image file and sends it to the device at the address, or to every highlighted device")},
    {IDC_SEARCH, QT_TRANSLATE_NOOP("Controls", "Search"),
     QT_TRANSLATE_NOOP("Controls", "Asks the devices on the network to answer again; the list keeps its order, and the site's devices that do not answer are listed as missing")},
    {IDC_DETAILS, QT_TRANSLATE_NOOP("Controls", "Details"), QT_TRANSLATE_NOOP("Controls", "Shows or hides what has happened, line by line")},
    {IDCANCEL, QT_TRANSLATE_NOOP("Controls", "Cancel"), QT_TRANSLATE_NOOP("Controls", "Closes the tool")},
    {IDC_IMAGE_PATH, QT_TRANSLATE_NOOP("Controls", "Image file"),
     QT_TRANSLATE_NOOP("Controls", "The image that Upgrade sends; chosen with Select or by dropping the file on the window")},
    {IDC_SELECT, QT_TRANSLATE_NOOP("Controls", "Select"), QT_TRANSLATE_NOOP("Controls", "Chooses the image file")},
    {IDC_DEVICE_IP, QT_TRANSLATE_NOOP("Controls", "Device address"), QT_TRANSLATE_NOOP("Controls", "The address of the device to upgrade; it follows the highlighted row")},
    {IDC_REBOOT, QT_TRANSLATE_NOOP("Controls", "Reboot"), QT_TRANSLATE_NOOP("Controls", "Tells the device to restart after a successful upgrade")},
    {IDC_PROGRESS_LABEL, nullptr, QT_TRANSLATE_NOOP("Controls", "The state of the upgrade")},
    {IDC_PROGRESS, QT_TRANSLATE_NOOP("Controls", "Upgrade progress"), QT_TRANSLATE_NOOP("Controls", "How far the device has got, in percent")},
    {IDC_DEVICE_LIST, QT_TRANSLATE_NOOP("Controls", "Devices"),
     QT_TRANSLATE_NOOP("Controls", "The devices that answered the search, newest first, with the state of their upgrade and the last one recorded")},
    {IDC_IMAGE_CHECK, nullptr, QT_TRANSLATE_NOOP("Controls", "What the check of the chosen image found")},
};

}  // namespace

void describe_controls(platform::ui::Dialog& dialog) {
  dialog.setAccessibleDescription(
      QCoreApplication::translate("Controls", "Finds devices on the local network and upgrades their firmware"));
  for (const ControlDescription& control : CONTROL_DESCRIPTIONS) {
    // Each id in the table needs a control in the dialog, since the widget is used straight away.
    QWidget* widget = dialog.GetDlgItem(control.id);
    // A null name skips the call: a fixed name would hide the control's own changing text.
    if (control.name) widget->setAccessibleName(QCoreApplication::translate("Controls", control.name));
    widget->setAccessibleDescription(QCoreApplication::translate("Controls", control.description));
  }
}
