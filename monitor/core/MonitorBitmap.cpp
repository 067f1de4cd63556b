/*
 * Draws icons using the colour of their own top-left pixel as the transparent key, passing the
 * work to DrawKeyedBitmap. The QImage overload opens a painter on the target first.
 */
#include "MonitorBitmap.h"

#include "ModBitmap.h"

#include <QPainter>

namespace qor::monitor {

void DrawTransparentBitmap(const QImage& bitmap, QPainter& target, int x, int y, int width, int height, QRgb)
{
    if (bitmap.isNull())
        return;
    DrawKeyedBitmap(bitmap, target, x, y, width, height, bitmap.pixel(0, 0));
}

void DrawTransparentBitmap(const QImage& bitmap, QImage& target, int x, int y, int width, int height, QRgb colour)
{
    QPainter painter(&target);
    DrawTransparentBitmap(bitmap, painter, x, y, width, height, colour);
}

} // namespace qor::monitor
