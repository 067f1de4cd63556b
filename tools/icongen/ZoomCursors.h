#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>

// The designer's cursors for its Zoom + and Zoom - tools: a magnifying glass
// with a plus or a minus in its lens, 32 x 32 pixels with transparency,
// written as Windows cursor files (add.cur, sub.cur) with the lens's centre
// as the hot spot.
namespace qor::icongen {

inline constexpr int kCursorSize = 32;
inline constexpr QPoint kCursorHotSpot { 16, 16 };

QImage drawZoomCursor(bool zoomIn);

// The bytes of a cursor file holding one picture. Empty when Qt cannot
// write the icon format it is made from.
QByteArray cursorFile(const QImage& picture, QPoint hotSpot);

} // namespace qor::icongen
