#include "platform/ui/text_room.h"

#include <algorithm>
#include <numeric>

#include "platform/ui/dialog_template.h"

namespace platform::ui {
namespace {

bool same_line(const QRect& a, const QRect& b) { return a.top() < b.bottom() && b.top() < a.bottom(); }

bool stretches(unsigned anchors) { return (anchors & ANCHOR_LEFT) && (anchors & ANCHOR_RIGHT); }

}  // namespace

int make_room(std::vector<RoomItem>& items, int dialog_width, int spacing) {
  const std::vector<RoomItem> was = items;
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return was[a].place.left() < was[b].place.left(); });

  // Left to right: each control starts after those before it on its line,
  // keeping the gap the template gave, or the spacing if that was more.
  for (std::size_t n = 0; n < order.size(); ++n) {
    const std::size_t i = order[n];
    const QRect& at = was[i].place;
    int left = at.left();
    for (std::size_t m = 0; m < n; ++m) {
      const std::size_t j = order[m];
      const QRect& before = was[j].place;
      if (!same_line(before, at) || before.right() >= at.left()) continue;
      const int gap = std::min(at.left() - before.right() - 1, spacing);
      left = std::max(left, items[j].place.right() + 1 + gap);
    }
    const int shift = left - at.left();
    int width = std::max(at.width(), was[i].wanted);
    // A field that grows with the window keeps its right edge while it keeps
    // two thirds of its width.
    if (stretches(was[i].anchors) && was[i].wanted <= at.width() - shift) {
      width = std::max(at.width() - shift, std::max(at.width() * 2 / 3, was[i].wanted));
    }
    items[i].place = QRect(left, at.top(), width, at.height());
  }

  // The dialog widens by the most any control now reaches past where it may.
  int wider = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const int margin = std::min(dialog_width - was[i].place.right() - 1, spacing);
    if (items[i].place.right() > was[i].place.right()) {
      wider = std::max(wider, items[i].place.right() + 1 + margin - dialog_width);
    }
  }
  if (wider == 0) return 0;
  // What keeps to the right edge goes with it, as far as it has not been
  // pushed there already.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if ((was[i].anchors & ANCHOR_RIGHT) && !stretches(was[i].anchors)) {
      QRect& place = items[i].place;
      place.moveRight(std::max(place.right(), was[i].place.right() + wider));
    }
  }
  // A field that grows with the window grows with it, up to the spacing
  // before whatever now stands to its right.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!stretches(was[i].anchors)) continue;
    int right = was[i].place.right() + wider;
    for (std::size_t j = 0; j < items.size(); ++j) {
      if (j == i || !same_line(was[j].place, was[i].place) || was[j].place.left() <= was[i].place.right()) continue;
      const int gap = std::min(was[j].place.left() - was[i].place.right() - 1, spacing);
      right = std::min(right, items[j].place.left() - 1 - gap);
    }
    items[i].place.setRight(std::max(items[i].place.right(), right));
  }
  return wider;
}

}  // namespace platform::ui
