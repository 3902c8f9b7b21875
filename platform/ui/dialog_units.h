#pragma once
// Dialog units: the coordinates of a dialog template. They scale with the
// dialog's font, so a template looks the same at any font size.

#include <QRect>

class QFont;

namespace platform::ui {

// The font's average character width and its height, in pixels.
struct BaseUnits {
  int cx = 0;
  int cy = 0;
};

// Width averaged over "A".."Z" and "a".."z", rounded; height as the font reports it.
BaseUnits base_units_of(const QFont& font);

// One horizontal unit is a quarter of cx, one vertical unit an eighth of cy;
// each coordinate is rounded on its own.
QRect dialog_units_to_pixels(const QRect& units, BaseUnits base);
int horizontal_pixels(int units, BaseUnits base);
int vertical_pixels(int units, BaseUnits base);

}  // namespace platform::ui
