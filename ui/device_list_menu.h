#pragma once
// The device list's own menu (right click, the menu key, Shift+F10): the
// rows of the last run that did not succeed, highlighted or alone in the
// list; the known devices that did not answer, alone in the list; the filter;
// the last run's report; a copy of the highlighted rows; forgetting them;
// then the window menu's items.

#include <QList>
#include <QPoint>
#include <functional>

class QAction;
class QWidget;

struct DeviceListMenu {
  bool has_failed = false;     // the last run left devices that did not succeed
  bool only_failed = false;    // the list shows only those
  bool has_report = false;     // a run is over, with a report to save
  bool has_selection = false;  // rows are highlighted
  bool has_missing = false;    // known devices did not answer the last search
  bool only_missing = false;   // the list shows only those
  std::function<void()> select_failed, open_filter, save_report, copy_rows, forget;
  std::function<void(bool)> show_only_failed, show_only_missing;
  QList<QAction*> window_items;
};

// Opens the menu at global and does what is chosen.
void open_device_list_menu(QWidget* parent, const QPoint& global, const DeviceListMenu& menu);
