#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>

#include <array>
#include <memory>

namespace qor::monitor {

class ClsDevice;
class ClsZone;

// Geometry of the monitoring client's plan view and its panes, as pure
// functions: everything here is pixels. The window applies the results to
// its widgets; tests check them without a display.
namespace plan {

// Zoom factors by index 0 to MaxZoom: 1.0, 1.5, 2.0.
inline constexpr int MaxZoom = 2;
double zoomFactor(int zoomIndex);

// Icons grow with the zoom up to this size; positions scale without limit.
inline constexpr int MaxIconSize = 32;

// The plan canvas of a zone at the zoom factor: the scaled plan, 4 pixels
// narrower than the plan itself (never below 0). A side beyond what a widget
// coordinate holds stops there: the plan's 32-bit sides at the largest zoom
// pass it, and nothing placed on a plan lies that far.
QSize canvasSize(const ClsZone& zone, double zoom);

// A device's rectangle at the zoom: position and size of the stored (zoom 1)
// placement scaled and rounded half to even, the size capped at MaxIconSize.
// Throws std::overflow_error when a value leaves the records' 16-bit range.
QRect scaledDeviceRect(const ClsDevice& device, double zoom);

// The first device of the zone's list whose rectangle holds the point
// strictly inside (a point on an edge hits nothing), or null.
std::shared_ptr<ClsDevice> hitTest(const ClsZone& zone, double x, double y);

// The scroll bars and the corner piece of the plan area. `frame` is the
// plan area's inner size, `canvas` the plan's; `bar` the thickness of the
// bars. A bar shows when the plan does not fit the room the other bar leaves,
// so the last pixels of the plan can always be scrolled into view and no bar
// lies outside the frame.
struct ScrollLayout {
    bool vVisible = false;
    bool hVisible = false;
    bool cornerVisible = false;
    QRect vRect;
    QRect hRect;
    QRect cornerRect;
    int vMax = 0;
    int hMax = 0;
    // The visible part of the plan: the frame less the shown bars.
    QSize viewport;
};
ScrollLayout scrollLayout(QSize frame, QSize canvas, int bar);

// The top-left corners of the eight selection marks around a device
// rectangle, in the order 11, 12, 13, 21, 23, 31, 32, 33 (row, column).
// Half widths are kept, so odd sizes give half pixels.
inline constexpr int MarkSize = 7;
std::array<QPointF, 8> markPositions(const QRect& device);

// Where the device tip opens, in the coordinates of the plan area's parent:
// at the icon's bottom-right corner (plus `below` pixels down), moved to the
// icon's left or top side when it would pass the right or bottom edge of the
// visible plan. `frame` is the plan area's rectangle in the parent,
// `viewport` its part not covered by scroll bars, `scroll` the scroll
// values.
inline constexpr int TipGap = 22;
QPoint tipPosition(
    const QRect& device, QPoint scroll, const QRect& frame, QSize viewport, QSize tip, int below = TipGap);

// Where a window of the client opens in its column beside the plan (`area`,
// the column's rectangle): its right edge `gap` pixels inside the column's
// top-right (or bottom-right) corner, so the abnormal-state list at the top
// and the message log at the bottom keep off each other and off the plan; a
// window wider (taller) than the area starts at the area's left (top) edge.
// The window is kept on the screen's available area (`screen`; empty: no
// limit), the top-left winning where it does not fit. All in screen
// coordinates.
inline constexpr int PopupGap = 4;
enum class PopupCorner { TopRight, BottomRight };
QPoint popupPosition(const QRect& area, QSize window, const QRect& screen, int gap = PopupGap,
    PopupCorner corner = PopupCorner::TopRight);
// The size of a window standing in the column (`area`): the column's width
// less the gaps and what the window's frame adds (`frame`), so that the
// windows in it line up and fill it whatever their own widths; the height it
// asks for (`hint`) within the column less the gaps and the room taken
// below it (`below`, frame included). Never below its `minimum`.
QSize popupSize(const QRect& area, QSize hint, QSize minimum, QSize frame, int below = 0, int gap = PopupGap);

// One step of dragging the plan with the mouse: the pointer's motion scaled
// by how much larger the plan is than the frame (three times over, in the
// coarse units the drag has always moved by), rounded half to even. A frame
// of no size gives no step.
inline constexpr double PixelsPerDragUnit = 15.0;
int dragStep(double from, double to, int canvasExtent, int frameExtent);

// The scroll values that show the plan point `point` at `inView` from the
// view's top-left corner, rounded half to even (not held within the bars).
QPoint scrollKeeping(QPointF point, QPointF inView);

// A scroll value held within 0 and the bar's maximum.
int clampScroll(int value, int maximum);

// The panes of the main window: the top strip, the zone tree at the left, the
// splitter band right of it, the plan area and, at the client area's right
// edge, the column `sideWidth` wide where the client's own windows (the
// abnormal-state list, the message log) stand beside the plan rather than
// over it; all above the status bar. The column never takes the plan area
// below MinPlanWidth, nor more than MaxSideShare of the client's width
// unless its windows need more (`sideLeast`): on a narrow screen the plan
// keeps room to be read, on a wide one the column is what they ask.
inline constexpr int SplitterWidth = 8;
inline constexpr int MinPlanWidth = 200;
inline constexpr double MaxSideShare = 0.4;
// The tree pane's width at start: wide enough for zone names such as
// "Panel 3, zone 10" under the project's folder.
inline constexpr int DefaultTreeWidth = 180;
struct PaneLayout {
    QRect tree;
    QRect band;
    QRect plan;
    QRect side;
};
PaneLayout paneLayout(
    QSize client, int topHeight, int statusHeight, int treeWidth, int sideWidth = 0, int sideLeast = 0);

// Splitter dragging: whether a move of the band's left edge from `bandLeft`
// by `delta` is taken. No move is taken while the band lies beyond a third of
// the window's width, nor one that puts it left of 0 or past the client width.
bool splitterMoveAccepted(int bandLeft, int delta, int windowWidth, int clientWidth);
// The band's left edge when the drag ends: at most a third of the window.
int splitterReleaseLeft(int bandLeft, int windowWidth);

} // namespace plan
} // namespace qor::monitor
