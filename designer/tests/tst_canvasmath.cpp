/*
 * Pins down the designer's canvas helpers with table-driven tests. The helpers covered are zoom
 * and arrow steps, where the resize handles sit around an icon and how each reshapes it, the
 * scroll offset that keeps a point in place after zooming, wheel pan steps, the zone status line
 * and where a tip popup lands. Every helper is a free function taking plain values, so no fixture
 * or shared state is needed. SCOPED_TRACE or a streamed value labels the failing row.
 */
#include "CanvasMath.h"
#include "ClsZone.h"
#include "ModLng.h"

#include <gtest/gtest.h>

using namespace qor::designer;

TEST(CanvasMath, ZoomSteps)
{
    struct Row {
        float before, inShown, inHidden, outShown, outHidden;
    };
    const Row rows[] = {
        { 1.0f, 1.5f, 1.5f, 1.0f, 1.0f }, { 1.5f, 2.0f, 2.0f, 1.0f, 1.0f }, { 2.0f, 2.5f, 2.0f, 1.5f, 1.5f },
        { 2.5f, 3.0f, 2.5f, 2.0f, 2.5f }, { 3.0f, 3.0f, 3.0f, 2.5f, 3.0f },
        { 1.25f, 1.25f, 1.25f, 1.25f, 1.25f }, // a factor of no step stays
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        EXPECT_EQ(NextZoom(r.before, true, true), r.inShown);
        EXPECT_EQ(NextZoom(r.before, true, false), r.inHidden);
        EXPECT_EQ(NextZoom(r.before, false, true), r.outShown);
        EXPECT_EQ(NextZoom(r.before, false, false), r.outHidden);
    }
}

// Half to even means 1.5 and 2.5 both give 2, so the arrow step at zoom 2.5 equals the one at 2.0.
TEST(CanvasMath, ArrowStepIsTheZoomRoundedHalfToEven)
{
    const std::pair<float, int> rows[] = { { 1.0f, 1 }, { 1.5f, 2 }, { 2.0f, 2 }, { 2.5f, 2 }, { 3.0f, 3 } };
    for (const auto& [zoom, step] : rows)
        EXPECT_EQ(ArrowStep(zoom), step) << zoom;
}

// Each handle is a 5-pixel square. Its column starts 5 left of the icon, at left + width/2 - 2, or
// at the right edge, and its row follows the same rule downward. For 16 x 16 at (100, 50) that
// gives x of 95, 106 and 116 and y of 45, 56 and 66.
TEST(CanvasMath, HandlePositionsAroundAnIcon)
{
    struct Row {
        Handle handle;
        double left, top;
    };
    // A 16 x 16 icon at (100, 50).
    const Row square[] = {
        { Handle::Con11, 95, 45 },
        { Handle::Con12, 106, 45 },
        { Handle::Con13, 116, 45 },
        { Handle::Con21, 95, 56 },
        { Handle::Con23, 116, 56 },
        { Handle::Con31, 95, 66 },
        { Handle::Con32, 106, 66 },
        { Handle::Con33, 116, 66 },
    };
    for (const Row& r : square) {
        SCOPED_TRACE(int(r.handle));
        EXPECT_EQ(HandlePosition(r.handle, QRectF(100, 50, 16, 16)), QPointF(r.left, r.top));
    }
    // Odd sizes halve exactly; the drawn square rounds half to even.
    EXPECT_EQ(HandlePosition(Handle::Con12, QRectF(100, 50, 15, 15)), QPointF(105.5, 45));
    EXPECT_EQ(HandleRect(Handle::Con12, QRectF(100, 50, 15, 15)), QRectF(106, 45, 5, 5));
    // Width 17 puts the middle at 100 + 8.5 - 2 = 106.5, which rounds to 106; the bottom row
    // starts at the bottom edge, 50 + 15 = 65.
    EXPECT_EQ(HandleRect(Handle::Con32, QRectF(100, 50, 17, 15)), QRectF(106, 65, 5, 5));
}

// The dragged edges move by dx and dy while the opposite edges stay, so the top-left handle at
// (-4, -6) gives left 96 and width 20. A side never drops below 5. A drag past that leaves the
// side at 5 with the dragged edge where it was, while a drag landing exactly on 5 still moves it
// (left 100 + 11 = 111).
TEST(CanvasMath, ResizeStepOfEachHandle)
{
    struct Row {
        const char* name;
        Handle handle;
        QRectF before;
        int dx, dy;
        QRectF after;
    };
    const QRectF icon(100, 50, 16, 16);
    const Row rows[] = {
        { "bottom-right grows right and down", Handle::Con33, icon, 10, 4, QRectF(100, 50, 26, 20) },
        { "top-left keeps the bottom-right corner", Handle::Con11, icon, -4, -6, QRectF(96, 44, 20, 22) },
        { "top-right", Handle::Con13, icon, 3, 2, QRectF(100, 52, 19, 14) },
        { "bottom-left", Handle::Con31, icon, 2, 3, QRectF(102, 50, 14, 19) },
        { "top-centre never changes the width", Handle::Con12, icon, 7, -3, QRectF(100, 47, 16, 19) },
        { "bottom-centre never changes the width", Handle::Con32, icon, -9, 5, QRectF(100, 50, 16, 21) },
        { "middle-left never changes the height", Handle::Con21, icon, -2, 8, QRectF(98, 50, 18, 16) },
        { "middle-right never changes the height", Handle::Con23, icon, 2, -8, QRectF(100, 50, 18, 16) },
        { "left edge past the minimum stops at 5, left edge kept", Handle::Con21, icon, 12, 0, QRectF(100, 50, 5, 16) },
        { "left edge exactly to the minimum", Handle::Con21, icon, 11, 0, QRectF(111, 50, 5, 16) },
        { "right edge past the minimum", Handle::Con23, icon, -30, 0, QRectF(100, 50, 5, 16) },
        { "top edge past the minimum", Handle::Con12, icon, 0, 40, QRectF(100, 50, 16, 5) },
        { "bottom edge past the minimum", Handle::Con32, icon, 0, -12, QRectF(100, 50, 16, 5) },
        { "a held outline widens again", Handle::Con21, QRectF(100, 50, 5, 16), -3, 0, QRectF(97, 50, 8, 16) },
        { "no movement, no change", Handle::Con33, icon, 0, 0, icon },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ResizeStep(r.handle, r.before, r.dx, r.dy), r.after);
    }
}

// The expected values follow point × new factor / old factor − viewport offset, rounded half to
// even and held at 0 or above.
TEST(CanvasMath, ScrollAfterZoomKeepsThePressedPoint)
{
    // The point 100 pixels right of the canvas origin shown 60 pixels from
    // the viewport's left edge, zoom 1 to 1.5: 150 - 60.
    EXPECT_EQ(ScrollAfterZoom(100, 60, 1.5f, 1.0f), 90);
    // Same factor: the scroll position of the press comes back.
    EXPECT_EQ(ScrollAfterZoom(100, 60, 2.0f, 2.0f), 40);
    // Zooming out near the origin would go below 0.
    EXPECT_EQ(ScrollAfterZoom(30, 60, 1.0f, 2.0f), 0);
    // 2.5 rounds to the even 2.
    EXPECT_EQ(ScrollAfterZoom(5, 10, 2.5f, 1.0f), 2);
    // An old factor of 0 leaves nothing to scale by, so no scroll position comes back.
    EXPECT_FALSE(ScrollAfterZoom(10, 0, 1.0f, 0.0f).has_value());
}

// The rows agree with delta × 4 / 15 rounded to the nearest whole number: 2 gives 0.53 and so 1, 1
// gives 0.27 and so 0, and 30 gives 8.
TEST(CanvasMath, PanStepAtFifteenTwipsPerPixel)
{
    const std::pair<double, int> rows[] = { { 15, 4 }, { -15, -4 }, { 0, 0 }, { 1, 0 }, { 2, 1 }, { 30, 8 } };
    for (const auto& [delta, step] : rows)
        EXPECT_EQ(PanStep(delta, 15.0), step) << delta;
}

// The expected line is "Zone", the zone's name, "Zoom:" and the scaling as a whole percent, ending
// in three spaces.
TEST(CanvasMath, ZoneStatusText)
{
    const ModLng texts = ModLng::english();
    ClsZone zone;
    zone.name = "Hall";
    const std::pair<float, const char*> rows[]
        = { { 1.0f, "Zone Hall Zoom:100%   " }, { 1.5f, "Zone Hall Zoom:150%   " }, { 2.0f, "Zone Hall Zoom:200%   " },
              { 2.5f, "Zone Hall Zoom:250%   " }, { 3.0f, "Zone Hall Zoom:300%   " } };
    for (const auto& [zoom, text] : rows) {
        zone.scaling = zoom;
        EXPECT_EQ(ZoneStatusText(texts, zone), text);
    }
}

// The popup opens at the icon's bottom-right corner. If its width of 100 would pass the 400-wide
// viewport, it moves to the icon's left (300 − 100 = 200). If its height of 80 would pass 300, it
// moves above the icon (220 − 80 = 140). Ending exactly on an edge, 300 + 100 = 400, still counts
// as fitting.
TEST(CanvasMath, TipBesideTheIconAndFlippedAtTheEdges)
{
    const QSizeF viewport(400, 300), popup(100, 80);
    struct Row {
        const char* name;
        QRectF icon;
        QPointF at;
    };
    const Row rows[] = {
        { "bottom-right corner", QRectF(50, 40, 16, 16), QPointF(66, 56) },
        { "near the right edge: on the left", QRectF(300, 40, 16, 16), QPointF(200, 56) },
        { "near the bottom: above", QRectF(50, 220, 16, 16), QPointF(66, 140) },
        { "both", QRectF(300, 220, 16, 16), QPointF(200, 140) },
        { "just fitting", QRectF(284, 204, 16, 16), QPointF(300, 220) },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TipPosition(r.icon, viewport, popup), r.at);
    }
}
