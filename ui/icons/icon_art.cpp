/*
 * Describes the icon once, as a list of filled outlines, and renders that list in two ways: draw()
 * paints it into a square image of a given size, and svg() writes it as SVG text. Both take the
 * shapes in the same order, later ones covering earlier ones, and both use the same canvas
 * coordinates, gradient extent and corner style. A change to shapes() therefore reaches both
 * outputs, while a change to how one of them paints must be matched in the other.
 */
#include "ui/icons/icon_art.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <vector>

namespace icon_art {
namespace {

// Side of the square that all shape coordinates and stroke widths refer to. At size 16 the scale
// is 16 / 48, so the tile's 1.5 wide outline comes out half a pixel wide.
constexpr double CANVAS = 48.0;

// One filled, optionally outlined shape. A fill whose two colours differ is a
// vertical gradient over the whole canvas, top to bottom.
struct Shape {
  QPainterPath outline;
  QColor fill_top;
  QColor fill_bottom;
  QColor stroke;  // invalid: no outline
  double stroke_width = 0;
};

// A blue rounded tile with a light chip at the bottom and an arrow rising into it.
std::vector<Shape> shapes() {
  const QColor ink(0x0d, 0x3b, 0x75);
  std::vector<Shape> all;

  QPainterPath tile;
  // The tile spans 2 to 46. Its outline is centred on that edge and adds 0.75 on each side,
  // reaching 1.25 and 46.75, so the canvas does not cut it off.
  tile.addRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
  all.push_back({tile, QColor(0x2f, 0x8f, 0xe0), QColor(0x14, 0x4f, 0x9a), ink, 1.5});

  // The device: a chip with pins.
  const QColor chip_colour(0xe8, 0xf1, 0xfb);
  QPainterPath chip;
  chip.addRoundedRect(QRectF(11, 32, 26, 9), 2, 2);
  all.push_back({chip, chip_colour, chip_colour, QColor(), 0});

  const QColor pin_colour(0xff, 0xc1, 0x3b);
  QPainterPath pins;
  // The pins start at x = 14, 20, 26 and 32, and the last ends at 35, which leaves 3 units to the
  // chip's edges at 11 and 37. They are four subpaths of one shape.
  for (int i = 0; i < 4; ++i) pins.addRect(QRectF(14 + i * 6, 35, 3, 3));
  all.push_back({pins, pin_colour, pin_colour, QColor(), 0});

  // The upgrade: an arrow going up.
  QPainterPath arrow;
  // Symmetric about x = 24: the head runs from 12 to 36 and the shaft from 19.5 to 28.5. The shaft
  // ends at y = 29, 3 units above the chip.
  arrow.moveTo(24, 6);
  arrow.lineTo(36, 18);
  arrow.lineTo(28.5, 18);
  arrow.lineTo(28.5, 29);
  arrow.lineTo(19.5, 29);
  arrow.lineTo(19.5, 18);
  arrow.lineTo(12, 18);
  arrow.closeSubpath();
  all.push_back({arrow, Qt::white, Qt::white, ink, 1.0});
  return all;
}

// Qt's pen defaults, spelled out so that the SVG strokes its corners the same way.
QPen pen_of(const Shape& shape) {
  if (!shape.stroke.isValid()) return Qt::NoPen;
  QPen pen(shape.stroke, shape.stroke_width);
  pen.setJoinStyle(Qt::BevelJoin);
  pen.setCapStyle(Qt::SquareCap);
  return pen;
}

// Writes 28.5 as "28.5" and 48 as "48". QString::number ignores the user's locale, so the decimal
// mark is the point that SVG needs.
QString number(double value) { return QString::number(value, 'g', 8); }

// Leaves out alpha, so the shapes' colours must be opaque to look the same in the SVG.
QString colour(const QColor& c) { return c.name(QColor::HexRgb); }

// SVG path data for a Qt path: moves, lines and cubic curves, each closed
// subpath ended with Z so that its first corner is joined, not capped.
QString path_data(const QPainterPath& path) {
  QStringList parts;
  QPointF start;
  QPointF last;
  auto close_if_back_at_start = [&] {
    // Qt closes a subpath with a line back to its first point, which is how a closed one is
    // recognised. The first move adds no Z, as parts is still empty. A pin becomes "M 14 35 L 17
    // 35 L 17 38 L 14 38 L 14 35 Z", its Z added by the next pin's move or, for the last pin,
    // after the loop.
    if (!parts.isEmpty() && last == start) parts << QStringLiteral("Z");
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        close_if_back_at_start();
        start = e;
        parts << QStringLiteral("M %1 %2").arg(number(e.x), number(e.y));
        break;
      case QPainterPath::LineToElement:
        parts << QStringLiteral("L %1 %2").arg(number(e.x), number(e.y));
        break;
      // Qt stores a cubic curve as three elements: this one is the first control point, and the
      // next two are the second control point and the end.
      case QPainterPath::CurveToElement: {
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element end = path.elementAt(i + 2);
        parts << QStringLiteral("C %1 %2 %3 %4 %5 %6")
                     .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x),
                          number(end.y));
        i += 2;
        last = end;
        // Skips the assignment below the switch, which would set last to a control point and spoil
        // the closing test.
        continue;
      }
      case QPainterPath::CurveToDataElement:
        break;
    }
    last = e;
  }
  close_if_back_at_start();
  return parts.join(QLatin1Char(' '));
}

}  // namespace

QImage draw(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the area around the tile must be cleared first.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / CANVAS, size / CANVAS);
  for (const Shape& shape : shapes()) {
    // The gradient spans the canvas, not the shape, to match userSpaceOnUse in svg().
    QLinearGradient fill(0, 0, 0, CANVAS);
    fill.setColorAt(0, shape.fill_top);
    fill.setColorAt(1, shape.fill_bottom);
    p.setBrush(shape.fill_top == shape.fill_bottom ? QBrush(shape.fill_top) : QBrush(fill));
    p.setPen(pen_of(shape));
    p.drawPath(shape.outline);
  }
  return image;
}

QString svg() {
  QString defs;
  QString body;
  int gradients = 0;
  for (const Shape& shape : shapes()) {
    QString fill = colour(shape.fill_top);
    if (shape.fill_top != shape.fill_bottom) {
      // Each gradient needs an id of its own for its path to refer to. With the present shapes
      // only the tile has one, fill0.
      const QString id = QStringLiteral("fill%1").arg(gradients++);
      defs += QStringLiteral(
                  "    <linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" "
                  "y1=\"0\" x2=\"0\" y2=\"%2\">\n"
                  "      <stop offset=\"0\" stop-color=\"%3\"/>\n"
                  "      <stop offset=\"1\" stop-color=\"%4\"/>\n"
                  "    </linearGradient>\n")
                  .arg(id, number(CANVAS), colour(shape.fill_top), colour(shape.fill_bottom));
      fill = QStringLiteral("url(#%1)").arg(id);
    }
    QString stroke = QStringLiteral(" stroke=\"none\"");
    if (shape.stroke.isValid()) {
      stroke = QStringLiteral(
                   " stroke=\"%1\" stroke-width=\"%2\" stroke-linejoin=\"bevel\" "
                   "stroke-linecap=\"square\"")
                   .arg(colour(shape.stroke), number(shape.stroke_width));
    }
    body += QStringLiteral("  <path d=\"%1\" fill=\"%2\"%3/>\n")
                .arg(path_data(shape.outline), fill, stroke);
  }
  const QString side = number(CANVAS);
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<!-- Written by ketra-icon-generator from ui/icons/icon_art.cpp; change the "
             "picture there. -->\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
             "viewBox=\"0 0 %1 %1\">\n"
             "  <defs>\n%2  </defs>\n%3</svg>\n")
      .arg(side, defs, body);
}

}  // namespace icon_art
