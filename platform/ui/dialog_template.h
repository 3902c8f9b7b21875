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

// The edges of a resizable dialog that a control keeps its distance to as the
// dialog grows. Left and right: it stretches with the width; right alone: it moves
// along with the right edge; neither: it keeps to the middle, moving by half the
// growth. The same holds for top and bottom.
enum Anchor : unsigned {
  ANCHOR_LEFT = 1u << 0,
  ANCHOR_TOP = 1u << 1,
  ANCHOR_RIGHT = 1u << 2,
  ANCHOR_BOTTOM = 1u << 3,
  ANCHOR_ALL = ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM,
};

struct ControlTemplate {
  int id;
  const char* name;  // the symbolic id, given to the widget as its object name
  ControlKind kind;
  const char* text;  // UTF-8, may be empty
  int x, y, width, height;  // dialog units
  unsigned style;
  unsigned anchors = ANCHOR_LEFT | ANCHOR_TOP;
};

struct DialogTemplate {
  int id;
  const char* name;
  const char* caption;  // UTF-8
  int x, y, width, height;  // dialog units, the client area
  int font_points;
  bool minimize_box;
  std::vector<ControlTemplate> controls;
  // The user may enlarge it; the template's size is the smallest it gets.
  bool resizable = false;
};

}  // namespace platform::ui
