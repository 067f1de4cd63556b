#pragma once

#include <QImage>
#include <QRgb>

class QPainter;

// Drawing of plan pictures and device icons onto the off-screen plan. No
// smoothing anywhere: a stretched picture repeats or drops whole pixels.
namespace qor {

// The designer's transparent colour in device icons: red 128, green 128,
// blue 0 (the Windows colour value &H008080).
inline constexpr QRgb kIconKeyColour = qRgb(128, 128, 0);

// Paints the whole bitmap at (0, 0) of the target, both sides multiplied by
// the zoom and rounded half to even.
void DrawZoomedBitmap(const QImage& bitmap, QPainter& target, double zoom);
void DrawZoomedBitmap(const QImage& bitmap, QImage& target, double zoom);

// Paints the bitmap stretched to width x height at (x, y) of the target and
// leaves the target as it was wherever the stretched bitmap has the key
// colour kIconKeyColour. `colour` is not used: the key colour is fixed.
void DrawTransparentBitmap(const QImage& bitmap, QPainter& target, int x, int y, int width, int height, QRgb colour);
void DrawTransparentBitmap(const QImage& bitmap, QImage& target, int x, int y, int width, int height, QRgb colour);

// The same with a key colour of the caller's choosing.
void DrawKeyedBitmap(const QImage& bitmap, QPainter& target, int x, int y, int width, int height, QRgb keyColour);

// The bitmap stretched to width x height with the key colour made fully
// transparent and every other pixel fully opaque: what DrawKeyedBitmap puts
// on the target, for a caller that draws the same icon many times.
QImage KeyedBitmap(const QImage& bitmap, int width, int height, QRgb keyColour);

// The bitmap stretched to width x height by repeating or dropping pixels.
QImage StretchBitmap(const QImage& bitmap, int width, int height);

} // namespace qor
