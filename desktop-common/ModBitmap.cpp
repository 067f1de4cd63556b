#include "ModBitmap.h"

#include <QPainter>

#include <cmath>

namespace qor {

QImage StretchBitmap(const QImage& bitmap, int width, int height)
{
    if (width <= 0 || height <= 0 || bitmap.isNull())
        return {};
    return bitmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void DrawZoomedBitmap(const QImage& bitmap, QPainter& target, double zoom)
{
    if (bitmap.isNull())
        return;
    const int width = int(std::nearbyint(bitmap.width() * zoom));
    const int height = int(std::nearbyint(bitmap.height() * zoom));
    const QImage scaled = StretchBitmap(bitmap, width, height);
    if (scaled.isNull())
        return;
    // Positions are device pixels whatever transform the caller has set, and
    // the caller gets its transform back.
    target.save();
    target.resetTransform();
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    target.drawImage(QPoint(0, 0), scaled);
    target.restore();
}

void DrawZoomedBitmap(const QImage& bitmap, QImage& target, double zoom)
{
    QPainter painter(&target);
    DrawZoomedBitmap(bitmap, painter, zoom);
}

QImage KeyedBitmap(const QImage& bitmap, int width, int height, QRgb keyColour)
{
    QImage icon = StretchBitmap(bitmap, width, height).convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull())
        return icon;
    // The mask comes from the stretched icon: key-coloured pixels become
    // fully transparent, every other pixel fully opaque, so that the one
    // write to the target either keeps or replaces each pixel.
    const QRgb key = keyColour & RGB_MASK;
    for (int row = 0; row < icon.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(icon.scanLine(row));
        for (int col = 0; col < icon.width(); ++col) {
            const QRgb p = line[col] & RGB_MASK;
            line[col] = p == key ? 0u : (p | 0xFF000000u);
        }
    }
    return icon;
}

void DrawKeyedBitmap(const QImage& bitmap, QPainter& target, int x, int y, int width, int height, QRgb keyColour)
{
    const QImage icon = KeyedBitmap(bitmap, width, height, keyColour);
    if (icon.isNull())
        return;
    target.save();
    target.resetTransform();
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    target.drawImage(QPoint(x, y), icon);
    target.restore();
}

void DrawTransparentBitmap(const QImage& bitmap, QPainter& target, int x, int y, int width, int height, QRgb /*colour*/)
{
    DrawKeyedBitmap(bitmap, target, x, y, width, height, kIconKeyColour);
}

void DrawTransparentBitmap(const QImage& bitmap, QImage& target, int x, int y, int width, int height, QRgb colour)
{
    QPainter painter(&target);
    DrawTransparentBitmap(bitmap, painter, x, y, width, height, colour);
}

} // namespace qor
