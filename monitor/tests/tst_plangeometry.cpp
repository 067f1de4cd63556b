/*
 * Checks the pure geometry helpers in the plan namespace: the canvas size for a zone and zoom,
 * scaled device rectangles, hit testing, scroll bars, selection marks, tip and window placement,
 * window sizes in the side column, drag steps, and the pane and splitter layout. Each test holds a
 * table of inputs and expected results and loops over it, streaming a label so a failing row can
 * be told apart. The placed helper builds the devices, and no state is shared between tests.
 */
#include "ClsDevice.h"
#include "ClsZone.h"
#include "PlanGeometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace qor::monitor;

namespace {

// Sets the current and the Old placement fields to the same values, so the device sits at the
// given rectangle whichever set the geometry reads; the values are narrowed to int16.
std::shared_ptr<ClsDevice> placed(int left, int top, int width, int height)
{
    auto dev = std::make_shared<ClsDevice>();
    dev->LeftOld = dev->Left = std::int16_t(left);
    dev->TopOld = dev->Top = std::int16_t(top);
    dev->WidthOld = dev->Width = std::int16_t(width);
    dev->HeightOld = dev->Height = std::int16_t(height);
    return dev;
}

} // namespace

// The expected width is the zoomed width less 4, rounded half to even, and neither side goes below
// 0 or past the int maximum: 800 at zoom 1.5 gives 1200 − 4 = 1196 wide and 900 tall.
TEST(PlanGeometry, CanvasIsTheScaledPlanFourPixelsNarrower)
{
    struct {
        int width, height, zoomIndex;
        QSize expected;
    } cases[] = {
        { 800, 600, 0, QSize(796, 600) },
        { 800, 600, 1, QSize(1196, 900) },
        { 800, 600, 2, QSize(1596, 1200) },
        { 3, 5, 1, QSize(0, 8) }, // 4.5 -> 4 (half to even) less 4; 7.5 -> 8
        { 0, 0, 0, QSize(0, 0) },
        { 20000, 20000, 2, QSize(39996, 40000) },
        // The loader's largest plan: the sides stop at the largest widget
        // coordinate rather than overflow.
        { 2147483647, 2147483647, 0, QSize(2147483643, 2147483647) },
        { 2147483647, 2147483647, 2, QSize(2147483647, 2147483647) },
        { -5, -5, 1, QSize(0, 0) },
    };
    // A fresh zone for each row keeps one row's size out of the next.
    for (const auto& c : cases) {
        ClsZone zone;
        zone.Width = c.width;
        zone.Height = c.height;
        EXPECT_EQ(plan::canvasSize(zone, plan::zoomFactor(c.zoomIndex)), c.expected) << c.width << "@" << c.zoomIndex;
    }
    // The canvas table relies on zoom indexes 0, 1 and 2 meaning 1.0, 1.5 and 2.0.
    EXPECT_DOUBLE_EQ(plan::zoomFactor(0), 1.0);
    EXPECT_DOUBLE_EQ(plan::zoomFactor(1), 1.5);
    EXPECT_DOUBLE_EQ(plan::zoomFactor(2), 2.0);
}

// Position and size are both multiplied by the zoom and rounded half to even, but the size is
// capped at 32: 16 × 2 = 32 stays, and 32 × 2 is held at 32.
TEST(PlanGeometry, DevicesScaleRoundingHalfToEvenAndIconsStopAt32)
{
    struct {
        int left, top, width, height;
        double zoom;
        QRect expected;
    } cases[] = {
        { 5, 3, 16, 16, 1.5, QRect(8, 4, 24, 24) }, // 7.5 -> 8, 4.5 -> 4
        { 5, 3, 16, 16, 2.0, QRect(10, 6, 32, 32) },
        { 100, 50, 32, 32, 2.0, QRect(200, 100, 32, 32) }, // position scales, size stays
        { 100, 50, 32, 20, 1.0, QRect(100, 50, 32, 20) },
        { 7, 9, 15, 15, 1.5, QRect(10, 14, 22, 22) }, // 10.5 -> 10, 13.5 -> 14, 22.5 -> 22
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan::scaledDeviceRect(*placed(c.left, c.top, c.width, c.height), c.zoom), c.expected) << c.left;
    // 20000 × 2 = 40000 does not fit in an int16, and the test expects an exception rather than a
    // wrapped coordinate.
    EXPECT_THROW(plan::scaledDeviceRect(*placed(20000, 0, 16, 16), 2.0), std::overflow_error);
}

// A point exactly on a device's left or top coordinate misses, and so does one at left + width or
// top + height (152 = 120 + 32, 92 = 60 + 32).
TEST(PlanGeometry, HitTestIsStrictlyInsideAndTheEarlierDeviceWins)
{
    ClsZone zone;
    const auto first = placed(100, 50, 32, 32);
    const auto second = placed(120, 60, 32, 32); // overlaps the first
    // The order of Add decides which device is reported where the two overlap.
    zone.devices.Add(first);
    zone.devices.Add(second);
    struct {
        double x, y;
        std::shared_ptr<ClsDevice> expected;
    } cases[] = {
        { 101, 51, first },
        { 125, 70, first }, // the overlap
        { 140, 85, second },
        { 100, 60, nullptr }, // left edge
        { 110, 50, nullptr }, // top edge
        { 152, 70, nullptr }, // the second's right edge
        { 140, 92, nullptr }, // the second's bottom edge
        { 100.5, 50.5, first },
        { 10, 10, nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan::hitTest(zone, c.x, c.y), c.expected) << c.x << "," << c.y;
}

// With a bar of 16 in a 700 × 500 frame, the viewport is 684 × 484 when both bars show, so vMax =
// 600 − 484. With only one bar, the other side keeps the frame's full extent: wider only gives
// hMax = 1000 − 700.
TEST(PlanGeometry, ScrollBarsShowWhereThePlanDoesNotFitAndReachItsLastPixels)
{
    const int bar = 16;
    struct {
        const char* name;
        QSize frame, canvas;
        bool v, h;
        int vMax, hMax;
    } cases[] = {
        { "both", QSize(700, 500), QSize(800, 600), true, true, 600 - 484, 800 - 684 },
        { "fits", QSize(700, 500), QSize(600, 400), false, false, 0, 0 },
        { "taller only", QSize(700, 500), QSize(600, 900), true, false, 400, 0 },
        { "wider only", QSize(700, 500), QSize(1000, 400), false, true, 0, 300 },
        // The vertical bar takes room, so a plan as wide as the frame needs
        // the horizontal bar as well.
        { "exactly as wide, taller", QSize(700, 500), QSize(700, 900), true, true, 900 - 484, 700 - 684 },
        { "exactly as tall, wider", QSize(700, 500), QSize(900, 500), true, true, 500 - 484, 900 - 684 },
        { "exact fit", QSize(700, 500), QSize(700, 500), false, false, 0, 0 },
    };
    for (const auto& c : cases) {
        const plan::ScrollLayout s = plan::scrollLayout(c.frame, c.canvas, bar);
        EXPECT_EQ(s.vVisible, c.v) << c.name;
        EXPECT_EQ(s.hVisible, c.h) << c.name;
        // The corner square shows only when both bars do.
        EXPECT_EQ(s.cornerVisible, c.v && c.h) << c.name;
        EXPECT_EQ(s.vMax, c.vMax) << c.name;
        EXPECT_EQ(s.hMax, c.hMax) << c.name;
        // Every bar lies wholly inside the frame, and the viewport plus the
        // maximum reaches the plan's last pixel.
        const QRect frame(QPoint(0, 0), c.frame);
        // vMax is the canvas height less the viewport height, so scrolling fully down shows the
        // last row.
        if (s.vVisible) {
            EXPECT_TRUE(frame.contains(s.vRect)) << c.name;
            EXPECT_EQ(s.viewport.height() + s.vMax, c.canvas.height()) << c.name;
        }
        if (s.hVisible) {
            EXPECT_TRUE(frame.contains(s.hRect)) << c.name;
            EXPECT_EQ(s.viewport.width() + s.hMax, c.canvas.width()) << c.name;
        }
        if (s.cornerVisible) {
            // The corner is the bar-by-bar square at the frame's bottom-right.
            EXPECT_EQ(s.cornerRect, QRect(c.frame.width() - bar, c.frame.height() - bar, bar, bar)) << c.name;
        }
    }
}

// The marks are ordered top row left to right, the middle left and right, then the bottom row.
// They lie 5 outside the left and top, at left + width and top + height on the far sides, and at
// left + width / 2 − 2 in the middle: 100 − 5 = 95, 100 + 32 = 132, 100 + 16 − 2 = 114.
TEST(PlanGeometry, MarksSurroundTheDevice)
{
    const auto marks = plan::markPositions(QRect(100, 50, 32, 32));
    const QPointF expected[]
        = { { 95, 45 }, { 114, 45 }, { 132, 45 }, { 95, 64 }, { 132, 64 }, { 95, 82 }, { 114, 82 }, { 132, 82 } };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(marks[std::size_t(i)], expected[i]) << i;
    // An odd size gives half pixels.
    EXPECT_EQ(plan::markPositions(QRect(0, 0, 15, 15))[1], QPointF(5.5, -5));
}

// The tip's top-left is the frame's origin plus the icon's bottom-right, less the scroll, plus 22
// downward. Where the tip would pass the viewport, it moves left or up by its own size and the
// icon's: 532 + 150 > 584, so x = 532 − 150 − 32.
TEST(PlanGeometry, TipOpensAtTheIconsCornerAndFlipsAtTheVisibleEdges)
{
    const QRect frame(200, 100, 600, 400); // the plan area in the window
    // The flip is judged against the visible viewport, not against the frame.
    const QSize viewport(584, 384); // less both bars
    const QSize tip(150, 120);
    struct {
        const char* name;
        QRect device;
        QPoint scroll;
        QPoint expected;
    } cases[] = {
        { "beside", QRect(100, 50, 32, 32), QPoint(0, 0), QPoint(200 + 132, 100 + 82 + 22) },
        { "scrolled", QRect(100, 50, 32, 32), QPoint(40, 30), QPoint(200 + 92, 100 + 52 + 22) },
        { "right edge", QRect(500, 50, 32, 32), QPoint(0, 0), QPoint(200 + 532 - 150 - 32, 100 + 82 + 22) },
        { "bottom edge", QRect(100, 300, 32, 32), QPoint(0, 0), QPoint(200 + 132, 100 + 332 + 22 - 120 - 32) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan::tipPosition(c.device, c.scroll, frame, viewport, tip), c.expected) << c.name;
}

// The window's right edge sits 4 inside the plan's right(), 1259 − 4 − 443 + 1, and its top sits 4
// below the plan's top. A window wider than the plan starts at the plan's left. The screen then
// clamps the position, 1280 − 443 or 1024 − 450, and shows the top-left when the window is larger.
// A null screen rect leaves the plan's result unclamped.
TEST(PlanGeometry, ListWindowOpensInItsColumnsTopRightCornerAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect plan(300, 80, 960, 900); // right edge at x 1259
    const struct {
        const char* name;
        QRect plan;
        QSize window;
        QRect screen;
        QPoint expected;
    } cases[] = {
        { "fits: top-right corner, 4 px inside", plan, QSize(443, 450), screen, QPoint(1259 - 4 - 443 + 1, 84) },
        { "wider than the plan: from its left edge", QRect(300, 80, 200, 900), QSize(443, 450), screen,
            QPoint(300, 84) },
        { "plan past the screen's right edge", QRect(1000, 80, 960, 900), QSize(443, 450), screen,
            QPoint(1280 - 443, 84) },
        { "plan near the screen's bottom", QRect(300, 800, 960, 900), QSize(443, 450), screen,
            QPoint(1259 - 4 - 443 + 1, 1024 - 450) },
        { "window larger than the screen: its top-left shows", plan, QSize(1400, 1100), screen, QPoint(0, 0) },
        { "no screen known: the plan alone decides", QRect(1000, 80, 960, 900), QSize(443, 450), QRect(),
            QPoint(1000 + 960 - 4 - 443, 84) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan::popupPosition(c.plan, c.window, c.screen), c.expected) << c.name;
}

// With the bottom-right corner the y is bottom − 4 − height + 1 = 979 − 4 − 260 + 1. A window
// taller than the plan starts at the plan's top, and one past the screen is clamped to 1024 − 260.
TEST(PlanGeometry, MessageLogOpensInItsColumnsBottomRightCorner)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect plan(300, 80, 960, 900); // right edge at x 1259, bottom at y 979
    const struct {
        const char* name;
        QRect plan;
        QSize window;
        QPoint expected;
    } cases[] = {
        { "fits: bottom-right corner, 4 px inside", plan, QSize(450, 260),
            QPoint(1259 - 4 - 450 + 1, 979 - 4 - 260 + 1) },
        { "taller than the plan: from its top edge", QRect(300, 80, 960, 200), QSize(450, 260),
            QPoint(1259 - 4 - 450 + 1, 80) },
        { "plan past the screen's bottom", QRect(300, 500, 960, 900), QSize(450, 260),
            QPoint(1259 - 4 - 450 + 1, 1024 - 260) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            plan::popupPosition(c.plan, c.window, screen, plan::PopupGap, plan::PopupCorner::BottomRight), c.expected)
            << c.name;
}

// Every window in the column is as wide as the column allows, narrower
// ones too (the log under the wider list used to leave a gap on its left),
// and as tall as it asks within the room the windows below it leave.
TEST(PlanGeometry, WindowsInTheColumnFillItsWidth)
{
    // The width is the column less 4 on each side and less the frame's width. The height is the
    // hint, capped by the column height less 8, the room below and the frame's height: 900 − 8 −
    // 300 − 20. The minimum overrides both, even past the column.
    const QRect column(1100, 80, 480, 900); // 480 wide: 472 inside the gaps
    const struct {
        const char* name;
        QSize hint, minimum, frame;
        int below;
        QSize expected;
    } cases[] = {
        { "the widest window: its own width", QSize(472, 400), QSize(), QSize(0, 0), 0, QSize(472, 400) },
        { "a narrower window: the column's width", QSize(300, 260), QSize(), QSize(0, 0), 0, QSize(472, 260) },
        { "a wider window: the column's width", QSize(900, 260), QSize(), QSize(0, 0), 0, QSize(472, 260) },
        { "a frame: the width less the frame's", QSize(300, 260), QSize(), QSize(10, 30), 0, QSize(462, 260) },
        { "taller than the room left above the log", QSize(472, 800), QSize(), QSize(0, 20), 300,
            QSize(472, 900 - 8 - 300 - 20) },
        { "never below its minimum", QSize(100, 100), QSize(500, 120), QSize(0, 0), 0, QSize(500, 120) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan::popupSize(column, c.hint, c.minimum, c.frame, c.below), c.expected) << c.name;
}

// The step is (to − from) / 15 × plan / frame × 3, rounded half to even: 30 / 15 × 2 × 3 = 12 and
// 7.5 / 15 × 3 = 1.5 → 2. A zero frame extent gives 0 instead of dividing.
TEST(PlanGeometry, DragStepFollowsThePointerScaledByThePlanAndFrame)
{
    // 30 pixels of motion on a plan twice the frame's size: 30 / 15 * 2 * 3.
    EXPECT_EQ(plan::dragStep(100, 130, 1400, 700), 12);
    EXPECT_EQ(plan::dragStep(130, 100, 1400, 700), -12);
    EXPECT_EQ(plan::dragStep(0, 2.5, 700, 700), 0); // 0.5 -> 0
    EXPECT_EQ(plan::dragStep(0, 7.5, 700, 700), 2); // 1.5 -> 2
    EXPECT_EQ(plan::dragStep(0, 50, 700, 0), 0) << "a frame of no size gives no step";
    // Scroll values are held between 0 and the maximum.
    EXPECT_EQ(plan::clampScroll(-3, 100), 0);
    EXPECT_EQ(plan::clampScroll(130, 100), 100);
    EXPECT_EQ(plan::clampScroll(40, 100), 40);
}

// The tree fills from the top offset 96 to the bottom, 700 − 96 = 604, and is 133 wide; the band
// follows it and the plan starts after the band. Sides that cannot fit come out as 0, not
// negative.
TEST(PlanGeometry, PanesFillTheClientAreaAndTheSplitterLimits)
{
    const plan::PaneLayout layout = plan::paneLayout(QSize(1000, 700), 96, 0, 133);
    EXPECT_EQ(layout.tree, QRect(0, 96, 133, 604));
    EXPECT_EQ(layout.band, QRect(133, 96, plan::SplitterWidth, 604));
    EXPECT_EQ(layout.plan.left(), 133 + plan::SplitterWidth);
    EXPECT_EQ(layout.plan.right(), 999) << "the plan area ends at the client's right edge";
    const plan::PaneLayout tiny = plan::paneLayout(QSize(50, 40), 96, 0, 133);
    EXPECT_EQ(tiny.tree.height(), 0);
    EXPECT_EQ(tiny.plan.width(), 0);

    // The column of the client's own windows at the right, beside the plan,
    // never leaving the plan less than its least width, and no wider than
    // 40 % of the client unless its windows need more.
    const struct {
        int side, least;
        QRect plan, column;
    } columns[] = {
        { 0, 0, QRect(141, 96, 859, 604), QRect(1000, 96, 0, 604) },
        { 459, 0, QRect(141, 96, 459, 604), QRect(600, 96, 400, 604) },
        { 459, 459, QRect(141, 96, 400, 604), QRect(541, 96, 459, 604) },
        { 380, 0, QRect(141, 96, 479, 604), QRect(620, 96, 380, 604) },
        { 900, 300, QRect(141, 96, 459, 604), QRect(600, 96, 400, 604) },
        { 900, 900, QRect(141, 96, plan::MinPlanWidth, 604), QRect(341, 96, 659, 604) },
    };
    for (const auto& c : columns) {
        const plan::PaneLayout beside = plan::paneLayout(QSize(1000, 700), 96, 0, 133, c.side, c.least);
        EXPECT_EQ(beside.plan, c.plan) << c.side << " " << c.least;
        EXPECT_EQ(beside.side, c.column) << c.side << " " << c.least;
        // The plan and the column must never overlap, whatever the request.
        EXPECT_FALSE(beside.plan.intersects(beside.side)) << c.side;
    }
    // With a client only 250 wide, 250 − 141 leaves the plan under its least width already, so the
    // column gets nothing.
    EXPECT_EQ(plan::paneLayout(QSize(250, 700), 96, 0, 133, 300).side.width(), 0) << "no room: no column";

    // The rows imply that a move is taken when the new left stays at or above 0, the band starts
    // no further than a third of 1020 (340), and the new left stays within the client width of
    // 1000.
    struct {
        int bandLeft, delta;
        bool accepted;
    } moves[] = {
        { 133, -20, true }, { 10, -11, false }, // below 0
        { 10, -10, true }, { 330, 20, true }, // crosses the third: still taken
        { 350, 5, false }, // beyond the third: refused either way
        { 350, -5, false }, { 300, 800, false }, // past the client width
    };
    for (const auto& m : moves)
        EXPECT_EQ(plan::splitterMoveAccepted(m.bandLeft, m.delta, 1020, 1000), m.accepted) << m.bandLeft << m.delta;
    // On release the left is held at a third of 1020: 350 becomes 340, and 200 is kept.
    EXPECT_EQ(plan::splitterReleaseLeft(350, 1020), 340);
    EXPECT_EQ(plan::splitterReleaseLeft(200, 1020), 200);
}
