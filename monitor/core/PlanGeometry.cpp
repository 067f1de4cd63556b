/*
 * Pure pixel arithmetic for the plan view and the main window's panes: zoom, canvas and device
 * rectangles, hit testing, scroll-bar layout, selection marks, tip and popup placement, drag steps
 * and splitter limits. Each function takes plain sizes and rectangles and returns new ones,
 * keeping no state, so the window can apply the results in any order.
 */
#include "PlanGeometry.h"

#include "ClsDevice.h"
#include "ClsZone.h"
#include "Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qor::monitor::plan {

double zoomFactor(int zoomIndex)
{
    // An index out of range is held to the ends: 1 gives 1.5, 5 gives 2.0, -1 gives 1.0.
    return 1.0 + 0.5 * std::clamp(zoomIndex, 0, MaxZoom);
}

QSize canvasSize(const ClsZone& zone, double zoom)
{
    // Rounds half to even and holds the side within 0 and the largest int, so a narrow plan gives
    // 0 rather than a negative width.
    const auto side = [](double scaled) {
        const double r = std::nearbyint(scaled);
        return int(std::clamp(r, 0.0, double(std::numeric_limits<int>::max())));
    };
    // Width 801 at zoom 1.5 gives 1201.5, rounded to 1202, less 4 gives 1198; the height is only
    // scaled and rounded.
    return QSize(side(std::nearbyint(double(zone.Width) * zoom) - 4), side(double(zone.Height) * zoom));
}

QRect scaledDeviceRect(const ClsDevice& device, double zoom)
{
    const int left = toInt16(device.LeftOld * zoom);
    const int top = toInt16(device.TopOld * zoom);
    // The cap applies after the 16-bit conversion, so a scaled size beyond that range throws
    // rather than being capped.
    const int width = std::min<int>(toInt16(device.WidthOld * zoom), MaxIconSize);
    const int height = std::min<int>(toInt16(device.HeightOld * zoom), MaxIconSize);
    return QRect(left, top, width, height);
}

std::shared_ptr<ClsDevice> hitTest(const ClsZone& zone, double x, double y)
{
    for (const std::shared_ptr<ClsDevice>& dev : zone.devices) {
        if (!dev)
            continue;
        // The sums in the records' 16-bit arithmetic, the comparisons exact.
        const auto right = std::int16_t(dev->Left + dev->Width);
        const auto bottom = std::int16_t(dev->Top + dev->Height);
        // Strict comparisons on both sides, so a point on any edge misses; the first match in the
        // zone's order wins.
        if (dev->Left < x && dev->Top < y && x < right && y < bottom)
            return dev;
    }
    return nullptr;
}

ScrollLayout scrollLayout(QSize frame, QSize canvas, int bar)
{
    const int cw = frame.width();
    const int ch = frame.height();
    const int W = canvas.width();
    const int H = canvas.height();

    // Each bar takes room from the other direction; two passes settle it.
    bool v = H > ch;
    bool h = W > cw;
    // Frame 100x100, canvas 95x105, bar 10: the vertical bar shows, which leaves 90 wide, so the
    // horizontal one shows too; the second pass confirms both.
    for (int pass = 0; pass < 2; ++pass) {
        v = H > ch - (h ? bar : 0);
        h = W > cw - (v ? bar : 0);
    }

    ScrollLayout out;
    out.vVisible = v;
    out.hVisible = h;
    out.cornerVisible = v && h;
    // Held at 0 so a frame thinner than the bar gives an empty viewport, not a negative one.
    const int viewW = std::max(cw - (v ? bar : 0), 0);
    const int viewH = std::max(ch - (h ? bar : 0), 0);
    out.viewport = QSize(viewW, viewH);
    if (v) {
        out.vRect = QRect(cw - bar, 0, bar, viewH);
        // With the example above: viewport 90x90, vMax 105-90=15, hMax 95-90=5.
        out.vMax = std::max(H - viewH, 0);
    }
    if (h) {
        out.hRect = QRect(0, ch - bar, viewW, bar);
        out.hMax = std::max(W - viewW, 0);
    }
    if (out.cornerVisible)
        out.cornerRect = QRect(viewW, viewH, bar, bar);
    return out;
}

std::array<QPointF, 8> markPositions(const QRect& device)
{
    const double L = device.left();
    const double T = device.top();
    const double W = device.width();
    const double H = device.height();
    // Corner marks sit 5 pixels outside the rectangle; the 2-pixel offset centres the middle marks
    // roughly on the edge's midpoint.
    return { QPointF(L - 5, T - 5), QPointF(L + W / 2 - 2, T - 5), QPointF(L + W, T - 5), QPointF(L - 5, T + H / 2 - 2),
        QPointF(L + W, T + H / 2 - 2), QPointF(L - 5, T + H), QPointF(L + W / 2 - 2, T + H), QPointF(L + W, T + H) };
}

QPoint tipPosition(const QRect& device, QPoint scroll, const QRect& frame, QSize viewport, QSize tip, int below)
{
    int left = device.left() + device.width() - scroll.x() + frame.left();
    int top = device.top() + device.height() - scroll.y() + frame.top() + below;
    if (left + tip.width() > frame.left() + viewport.width())
        left = left - tip.width() - device.width();
    if (top + tip.height() > frame.top() + viewport.height())
        top = top - tip.height() - device.height();
    return QPoint(left, top);
}

QPoint popupPosition(const QRect& area, QSize window, const QRect& screen, int gap, PopupCorner corner)
{
    int left = std::max(area.left() + area.width() - gap - window.width(), area.left());
    int top = corner == PopupCorner::TopRight
        ? area.top() + gap
        : std::max(area.top() + area.height() - gap - window.height(), area.top());
    if (!screen.isEmpty()) {
        // The inner min keeps the window's far edge on the screen and the outer max then wins, so
        // a window larger than the screen starts at its top-left.
        left = std::max(std::min(left, screen.left() + screen.width() - window.width()), screen.left());
        top = std::max(std::min(top, screen.top() + screen.height() - window.height()), screen.top());
    }
    return QPoint(left, top);
}

QSize popupSize(const QRect& area, QSize hint, QSize minimum, QSize frame, int below, int gap)
{
    const int width = area.width() - 2 * gap - frame.width();
    const int height = std::min(hint.height(), area.height() - 2 * gap - below - frame.height());
    // The hint limits only the height; the width always follows the column, and expandedTo lifts
    // either side to the minimum.
    return QSize(width, height).expandedTo(minimum);
}

int dragStep(double from, double to, int canvasExtent, int frameExtent)
{
    if (frameExtent <= 0)
        return 0;
    const double step
        = (to / PixelsPerDragUnit - from / PixelsPerDragUnit) * double(canvasExtent) / double(frameExtent) * 3.0;
    return toInt32(step);
}

QPoint scrollKeeping(QPointF point, QPointF inView)
{
    const auto value = [](double v) {
        // Rounded and held within the int range; no clamp to the bars' maxima here, clampScroll
        // does that.
        return int(std::clamp(
            std::nearbyint(v), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    };
    return QPoint(value(point.x() - inView.x()), value(point.y() - inView.y()));
}

int clampScroll(int value, int maximum)
{
    if (value < 0)
        return 0;
    if (value > maximum)
        return maximum;
    return value;
}

PaneLayout paneLayout(QSize client, int topHeight, int statusHeight, int treeWidth, int sideWidth, int sideLeast)
{
    const int height = std::max(client.height() - topHeight - statusHeight, 0);
    const int tree = std::max(treeWidth, 0);
    PaneLayout out;
    out.tree = QRect(0, topHeight, tree, height);
    out.band = QRect(tree, topHeight, SplitterWidth, height);
    const int planLeft = tree + SplitterWidth;
    const int room = std::max(client.width() - planLeft, 0);
    // The share grows to `sideLeast` when the windows need more than 40 percent.
    const int share = std::max(int(client.width() * MaxSideShare), sideLeast);
    // Client 1000 wide, tree 180, side 300: room 812, share 400, so side is min(300, 400, 612) =
    // 300 and the plan gets 512; the clamp gives 0 when room is under MinPlanWidth.
    const int side = std::clamp(std::min({ sideWidth, share, room - MinPlanWidth }), 0, room);
    out.plan = QRect(planLeft, topHeight, room - side, height);
    out.side = QRect(planLeft + room - side, topHeight, side, height);
    return out;
}

bool splitterMoveAccepted(int bandLeft, int delta, int windowWidth, int clientWidth)
{
    // Once the band is past a third of the window, every move is refused until the release brings
    // it back.
    if (bandLeft * 3 > windowWidth)
        return false;
    const int left = bandLeft + delta;
    return left >= 0 && left <= clientWidth;
}

int splitterReleaseLeft(int bandLeft, int windowWidth)
{
    // Integer division: a window 1000 wide allows at most 333.
    const int third = windowWidth / 3;
    return bandLeft > third ? third : bandLeft;
}

} // namespace qor::monitor::plan
