/*
 * Gives each text field the window has at the time of the call, and the details pane, a
 * right-click menu made of its standard edit menu followed by the window menu's actions.
 */
#include "ui/edit_menus.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <memory>

void add_window_items_to_edit_menus(QWidget* window, QMenu* window_menu, QPlainTextEdit* details) {
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(edit, &QWidget::customContextMenuRequested, window, [window_menu, edit](const QPoint& at) {
      const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
      // addActions takes no ownership, so deleting this menu leaves the window menu's actions
      // alive.
      menu->addActions(window_menu->actions());
      menu->exec(edit->mapToGlobal(at));
    });
  }
  details->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(details, &QWidget::customContextMenuRequested, window, [window_menu, details](const QPoint& at) {
    const std::unique_ptr<QMenu> menu(details->createStandardContextMenu(at));
    menu->addActions(window_menu->actions());
    // A scroll area reports the click in its viewport's coordinates, not its own.
    menu->exec(details->viewport()->mapToGlobal(at));
  });
}
