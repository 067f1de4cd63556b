#pragma once

#include <QImage>
#include <QRgb>

class QPainter;

namespace qor::monitor {

// The monitoring client's transparent icon drawing: the bitmap stretched to
// width x height at (x, y), the target left as it was wherever the icon has
// the colour of its own top-left pixel. `colour` is not used.
void DrawTransparentBitmap(const QImage& bitmap, QPainter& target, int x, int y, int width, int height, QRgb colour);
void DrawTransparentBitmap(const QImage& bitmap, QImage& target, int x, int y, int width, int height, QRgb colour);

} // namespace qor::monitor
