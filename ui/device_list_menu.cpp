/*
 * Builds the device list's context menu from a DeviceListMenu snapshot, runs it, and lets the
 * chosen item call its callback. The menu lives on the stack and exec blocks until it closes, so
 * the flags are read once per opening and its own actions go with it.
 */
#include "ui/device_list_menu.h"

#include <QCoreApplication>
#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace {
// The words of this part, for its translators.
struct DeviceListMenuTr {
  Q_DECLARE_TR_FUNCTIONS(DeviceListMenu)
};
}  // namespace


namespace {

// Returns the action so that the caller can add a shortcut. run is copied into the connection; an
// enabled item needs a callback that is set, as calling an empty std::function throws.
QAction* add(QMenu& menu, const QString& text, const char* name, bool enabled, const std::function<void()>& run) {
  QAction* action = menu.addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  action->setEnabled(enabled);
  QObject::connect(action, &QAction::triggered, &menu, [run] { run(); });
  return action;
}

}  // namespace

void open_device_list_menu(QWidget* parent, const QPoint& global, const DeviceListMenu& items) {
  QMenu menu(parent);
  add(menu, DeviceListMenuTr::tr("Select &failed"), "select_failed", items.has_failed, items.select_failed);
  QAction* only = menu.addAction(DeviceListMenuTr::tr("Show &only failed"));
  only->setObjectName(QStringLiteral("show_only_failed"));
  only->setCheckable(true);
  // Set before toggled is connected, so showing the present state does not run the callback.
  only->setChecked(items.only_failed);
  // Stays enabled while the filter is on, even with no failures left, so that it can be switched
  // off again.
  only->setEnabled(items.has_failed || items.only_failed);
  QObject::connect(only, &QAction::toggled, &menu, [run = items.show_only_failed](bool on) { run(on); });
  QAction* missing = menu.addAction(DeviceListMenuTr::tr("Show only &missing"));
  missing->setObjectName(QStringLiteral("show_only_missing"));
  missing->setCheckable(true);
  missing->setChecked(items.only_missing);
  missing->setEnabled(items.has_missing || items.only_missing);
  QObject::connect(missing, &QAction::toggled, &menu, [run = items.show_only_missing](bool on) { run(on); });
  add(menu, DeviceListMenuTr::tr("F&ilter..."), "filter_rows", true, items.open_filter)->setShortcut(QKeySequence::Find);
  add(menu, DeviceListMenuTr::tr("Save &report..."), "save_report", items.has_report, items.save_report);
  add(menu, DeviceListMenuTr::tr("&Copy"), "copy_rows", items.has_selection, items.copy_rows)
      ->setShortcut(QKeySequence::Copy);
  add(menu, DeviceListMenuTr::tr("For&get"), "forget_rows", items.has_selection, items.forget);
  // addActions does not take ownership: the window's actions outlive this menu.
  menu.addActions(items.window_items);
  menu.exec(global);
}
