/*
 * Tests of two drawing helpers. DrawZoomedBitmap scales an image onto a target by a factor and
 * repeats each pixel. DrawTransparentBitmap stretches or shrinks an icon into a rectangle and
 * skips pixels of kIconKeyColour. Each test paints onto a plain white or red RGB32 image and
 * compares every pixel with the source pixel that should land there. The tests that pass a
 * QPainter also check that its transform is unchanged after the call.
 */
#include "ModBitmap.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace qor;

namespace {
QImage filled(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// A 16 x 16 icon: each pixel a colour of its own, the left column key colour.
QImage patternIcon()
{
    // A distinct colour per pixel lets a test tell which source pixel reached which target pixel;
    // column 0 gives a known strip to see through.
    QImage img(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.setPixel(x, y, x == 0 ? kIconKeyColour : qRgb(x * 10, y * 10, 200));
    return img;
}

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
} // namespace

TEST(DrawZoomedBitmap, SizeRoundsHalfToEven)
{
    QImage target = filled(200, 200, kWhite);
    DrawZoomedBitmap(filled(101, 75, kRed), target, 1.5);
    // 151.5 -> 152 wide, 112.5 -> 112 high.
    EXPECT_EQ(target.pixel(151, 111), kRed);
    // One past each edge is checked as well, so a size off by one in either direction fails.
    EXPECT_EQ(target.pixel(152, 111), kWhite);
    EXPECT_EQ(target.pixel(151, 112), kWhite);
    EXPECT_EQ(target.pixel(0, 0), kRed);
}

TEST(DrawZoomedBitmap, ReplicatesPixelsAndKeepsCallersTransform)
{
    QImage target = filled(64, 64, kWhite);
    QPainter painter(&target);
    // The painter's scale of 3 must not enlarge the result: the checks below expect exactly 32 x
    // 32 pixels at factor 2, with white at x = 32.
    painter.scale(3, 3);
    const QTransform before = painter.transform();
    const QImage icon = patternIcon();
    DrawZoomedBitmap(icon, painter, 2.0);
    EXPECT_EQ(painter.transform(), before);
    painter.end();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(target.pixel(x, y), icon.pixel(x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(target.pixel(32, 0), kWhite);
}

TEST(DrawTransparentBitmap, KeyColourLeavesTargetUntouched)
{
    QImage target = filled(40, 40, kWhite);
    target.setPixel(5, 7, kRed); // under the key-coloured column of the icon
    const QImage icon = patternIcon();
    // A 32 x 32 rectangle at (5, 6) doubles the 16 x 16 icon, so target (x, y) shows source ((x -
    // 5) / 2, (y - 6) / 2).
    DrawTransparentBitmap(icon, target, 5, 6, 32, 32, 0xFFFFFF);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 37 && y >= 6 && y < 38;
            const int sx = (x - 5) / 2, sy = (y - 6) / 2;
            QRgb expected = kWhite;
            // Source column 0 is key-coloured, so target columns 5 and 6 keep the background,
            // including the red marker at (5, 7).
            if (x == 5 && y == 7)
                expected = kRed;
            else if (inside && sx != 0)
                expected = icon.pixel(sx, sy);
            ASSERT_EQ(target.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(DrawTransparentBitmap, ReducesAndHandlesAllKeyOrNoKey)
{
    // Reduced to 8 x 8: every other pixel of the icon.
    QImage target = filled(8, 8, kWhite);
    // The shrunk result is compared with StretchBitmap's own reduction, with key-coloured pixels
    // expected to stay white.
    DrawTransparentBitmap(patternIcon(), target, 0, 0, 8, 8, 0);
    const QImage reduced = StretchBitmap(patternIcon(), 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(target.pixel(x, y), reduced.pixel(x, y) == kIconKeyColour ? kWhite : reduced.pixel(x, y));

    QImage untouched = filled(20, 20, kRed);
    // An icon made only of the key colour must leave the target exactly as it was.
    DrawTransparentBitmap(filled(16, 16, kIconKeyColour), untouched, 2, 2, 16, 16, 0);
    EXPECT_EQ(untouched, filled(20, 20, kRed));

    QImage opaque = filled(20, 20, kRed);
    // No key pixels: a 4 x 4 black icon stretched to 10 x 5 at (2, 3) must cover exactly x 2..11
    // and y 3..7.
    DrawTransparentBitmap(filled(4, 4, 0xFF000000), opaque, 2, 3, 10, 5, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(opaque.pixel(x, y), (x >= 2 && x < 12 && y >= 3 && y < 8) ? 0xFF000000 : kRed);
}

TEST(DrawTransparentBitmap, IgnoresPaintersTransform)
{
    QImage target = filled(20, 20, kWhite);
    QPainter painter(&target);
    // Although the painter is translated by 5, the red icon must land at (1, 1), not at (6, 6).
    painter.translate(5, 5);
    const QTransform before = painter.transform();
    DrawTransparentBitmap(filled(2, 2, kRed), painter, 1, 1, 2, 2, 0);
    EXPECT_EQ(painter.transform(), before);
    painter.end();
    EXPECT_EQ(target.pixel(1, 1), kRed);
    EXPECT_EQ(target.pixel(6, 6), kWhite);
}
