#pragma once
// A text field's right click opens its own edit menu, which would hide the
// window menu's About: every text field of window, and the Details pane, get
// the window menu's items after their own.

class QMenu;
class QPlainTextEdit;
class QWidget;

void add_window_items_to_edit_menus(QWidget* window, QMenu* window_menu, QPlainTextEdit* details);
