#pragma once
// Room for a control's text where the template gave too little: a translation
// runs longer than the words the template was drawn for. The control widens;
// what stands to its right on the same line moves along (a field that grows
// with the window gives up some of its width first); the dialog widens by
// what no longer fits, and what keeps to its right edge keeps to it.

#include <QRect>
#include <vector>

namespace platform::ui {

struct RoomItem {
  QRect place;         // as the template puts it, in pixels; changed in place
  int wanted = 0;      // the width its text needs; 0 for a control without text
  unsigned anchors{};  // Anchor bits
};

// spacing: the least room kept between controls and to the dialog's right
// edge, where the template kept more. Returns how much wider the dialog must
// be (0 when everything already fits).
int make_room(std::vector<RoomItem>& items, int dialog_width, int spacing);

}  // namespace platform::ui
