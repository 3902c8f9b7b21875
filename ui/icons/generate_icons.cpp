// Draws the tool's icon into the PNGs of every installed size and the scalable SVG:
//   QT_QPA_PLATFORM=offscreen ketra-icon-generator <output folder>
// The files are committed; run this only to change the picture (in icon_art.cpp).

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "ui/icons/icon_art.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const QString file = out.filePath(QStringLiteral("ketra-upgrade-tool-%1.png").arg(size));
    if (!icon_art::draw(size).save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  QFile svg(out.filePath(QStringLiteral("ketra-upgrade-tool.svg")));
  if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      svg.write(icon_art::svg().toUtf8()) < 0 || !svg.flush()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
    return 1;
  }
  return 0;
}
