/*
 * Places a control by applying one rule to each axis separately, left and top being the near
 * edges, right and bottom the far ones.
 */
#include "platform/ui/anchor_layout.h"

#include "platform/ui/dialog_template.h"

namespace platform::ui {
namespace {

// Position and length along one axis.
struct Span {
  int start;
  int length;
};

// With start 10, length 50 and growth 20, both edges give 10 and 70, far alone 30 and 50, neither
// 20 and 50.
Span follow(Span span, bool near, bool far, int growth) {
  if (near && far) return {span.start, span.length + growth};
  if (far) return {span.start + growth, span.length};
  if (near) return span;
  return {span.start + growth / 2, span.length};
}

}  // namespace

QRect anchored_rect(const QRect& at_minimum, unsigned anchors, const QSize& growth) {
  const Span x = follow({at_minimum.x(), at_minimum.width()}, anchors & ANCHOR_LEFT,
                        anchors & ANCHOR_RIGHT, growth.width());
  const Span y = follow({at_minimum.y(), at_minimum.height()}, anchors & ANCHOR_TOP,
                        anchors & ANCHOR_BOTTOM, growth.height());
  return QRect(x.start, y.start, x.length, y.length);
}

}  // namespace platform::ui
