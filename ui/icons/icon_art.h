#pragma once
// The tool's icon: a handful of shapes on a 48-unit square, and the two ways it
// leaves this file, rasterised at any size and written out as SVG. Both read the
// same shapes, so the PNGs and the scalable icon cannot drift apart.

#include <QImage>
#include <QString>

namespace icon_art {

// The icon at size x size pixels, transparent around the tile.
QImage draw(int size);

// The icon as a standalone SVG document with a 48 x 48 view box.
QString svg();

}  // namespace icon_art
