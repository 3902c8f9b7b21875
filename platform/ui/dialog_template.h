#pragma once
// A dialog described as data: its caption, its size in dialog units and its
// controls in tab order. Dialog builds the widgets from it.

#include <vector>

namespace platform::ui {

enum class ControlKind {
  push_button,
  default_push_button,
  list_view,     // report style, several rows selectable
  static_text,   // left-aligned
  static_icon,   // shows the dialog's icon
  edit,
  ip_address,
  auto_check_box,
  progress_bar,
};

// Styles beyond what the kind implies.
enum ControlStyle : unsigned {
  TABSTOP = 1u << 0,
  READONLY = 1u << 1,
  BORDER = 1u << 2,
  GROUP = 1u << 3,
  NOPREFIX = 1u << 4,  // an '&' in the text is shown, not an access key
};

struct ControlTemplate {
  int id;
  const char* name;  // the symbolic id, given to the widget as its object name
  ControlKind kind;
  const char* text;  // UTF-8, may be empty
  int x, y, width, height;  // dialog units
  unsigned style;
};

struct DialogTemplate {
  int id;
  const char* name;
  const char* caption;  // UTF-8
  int x, y, width, height;  // dialog units, the client area
  int font_points;
  bool minimize_box;
  std::vector<ControlTemplate> controls;
};

}  // namespace platform::ui
