// The committed icon files are what icon_art draws today: a PNG for every size
// the package installs, and the SVG, which a renderer must turn into the same
// picture. A change to the shapes without regenerating the files fails here.

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>
#include <algorithm>
#include <cstdlib>

#include "ui/icons/icon_art.h"

namespace {

const QString ICON_DIR = QStringLiteral(KETRA_ICON_DIR);

// The largest difference of any channel of any pixel. Antialiasing and PNG's
// straight alpha move an edge pixel by a few levels; a shape moved by a fraction
// of a unit moves whole rows by far more.
int worst_difference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])),
                        std::abs(qGreen(p[col]) - qGreen(q[col])),
                        std::abs(qBlue(p[col]) - qBlue(q[col])),
                        std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
    }
  }
  return worst;
}

constexpr int TOLERANCE = 8;

}  // namespace

class IconFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void png_is_the_drawing_data() {
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 128, 256}) QTest::addRow("%d px", size) << size;
  }
  void png_is_the_drawing() {
    QFETCH(int, size);
    const QImage png(ICON_DIR + QStringLiteral("/ketra-upgrade-tool-%1.png").arg(size));
    QVERIFY2(!png.isNull(), "the PNG is missing or unreadable");
    QCOMPARE(png.size(), QSize(size, size));
    QVERIFY(worst_difference(png, icon_art::draw(size)) <= TOLERANCE);
  }

  void svg_renders_as_drawn_data() {
    QTest::addColumn<int>("size");
    for (int size : {48, 256}) QTest::addRow("%d px", size) << size;
  }
  void svg_renders_as_drawn() {
    QFETCH(int, size);
    QSvgRenderer svg(ICON_DIR + QStringLiteral("/ketra-upgrade-tool.svg"));
    QVERIFY2(svg.isValid(), "the SVG is missing or does not parse");
    QCOMPARE(svg.viewBoxF(), QRectF(0, 0, 48, 48));
    QImage rendered(size, size, QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::transparent);
    {
      QPainter p(&rendered);
      p.setRenderHint(QPainter::Antialiasing);
      svg.render(&p);
    }
    const int worst = worst_difference(rendered, icon_art::draw(size));
    QVERIFY2(worst <= TOLERANCE, qPrintable(QStringLiteral("off by %1 levels").arg(worst)));
  }

  // The file on disk is the generator's current output, byte for byte, so a
  // diff of the SVG in review shows the change to the shapes.
  void svg_file_is_current() {
    QFile file(ICON_DIR + QStringLiteral("/ketra-upgrade-tool.svg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), icon_art::svg());
  }
};

QTEST_GUILESS_MAIN(IconFilesTest)
#include "icon_files_test.moc"
