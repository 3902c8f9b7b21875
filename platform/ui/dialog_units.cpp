/*
 * Measures a font to get base units and scales template coordinates by them in whole-number
 * arithmetic.
 */
#include "platform/ui/dialog_units.h"

#include <QFont>
#include <QFontMetrics>

namespace platform::ui {
namespace {

// value * numerator / denominator, rounded half away from zero.
int scale(int value, int numerator, int denominator) {
  // Widened first, so that the product cannot overflow an int.
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  // Division truncates toward zero, so a negative product is rounded as a positive one: -18 / 4
  // goes through (18 + 2) / 4 and gives -5.
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : -((-product + half) / denominator));
}

}  // namespace

BaseUnits base_units_of(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing 52 letters' width by 26 gives twice the average, which is then halved, rounding up:
  // 338 gives 13, then 7.
  return BaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

int horizontal_pixels(int units, BaseUnits base) { return scale(units, base.cx, 4); }
int vertical_pixels(int units, BaseUnits base) { return scale(units, base.cy, 8); }

QRect dialog_units_to_pixels(const QRect& units, BaseUnits base) {
  return QRect(horizontal_pixels(units.x(), base), vertical_pixels(units.y(), base),
               horizontal_pixels(units.width(), base), vertical_pixels(units.height(), base));
}

}  // namespace platform::ui
