#pragma once
// Where a control of a resizable dialog goes once the dialog has grown.

#include <QRect>
#include <QSize>

namespace platform::ui {

// at_minimum is the control's place at the template's size; growth is how much
// larger than that the dialog now is; anchors are Anchor bits.
QRect anchored_rect(const QRect& at_minimum, unsigned anchors, const QSize& growth);

}  // namespace platform::ui
