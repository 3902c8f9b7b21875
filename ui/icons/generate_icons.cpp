// Draws the tool's icon at 16, 32 and 48 pixels into PNG files:
//   ketra-icon-generator <output folder>
// The PNGs are committed; run this only to change the picture.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// A blue rounded tile with a light chip at the bottom and an arrow rising into it.
QImage draw_icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 48.0, size / 48.0);

  QLinearGradient tile(0, 0, 0, 48);
  tile.setColorAt(0, QColor(0x2f, 0x8f, 0xe0));
  tile.setColorAt(1, QColor(0x14, 0x4f, 0x9a));
  p.setPen(QPen(QColor(0x0d, 0x3b, 0x75), 1.5));
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);

  // The device: a chip with pins.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xe8, 0xf1, 0xfb));
  p.drawRoundedRect(QRectF(11, 32, 26, 9), 2, 2);
  p.setBrush(QColor(0xff, 0xc1, 0x3b));
  for (int i = 0; i < 4; ++i) p.drawRect(QRectF(14 + i * 6, 35, 3, 3));

  // The upgrade: an arrow going up.
  QPainterPath arrow;
  arrow.moveTo(24, 6);
  arrow.lineTo(36, 18);
  arrow.lineTo(28.5, 18);
  arrow.lineTo(28.5, 29);
  arrow.lineTo(19.5, 29);
  arrow.lineTo(19.5, 18);
  arrow.lineTo(12, 18);
  arrow.closeSubpath();
  p.setBrush(Qt::white);
  p.setPen(QPen(QColor(0x0d, 0x3b, 0x75), 1.0));
  p.drawPath(arrow);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  for (int size : {16, 32, 48}) {
    const QString file = out.filePath(QStringLiteral("ketra-upgrade-tool-%1.png").arg(size));
    if (!draw_icon(size).save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
