#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qor::designer {

class ClsZone;
struct ModLng;

// The eight resize handles around a selected device, named by row (1 top,
// 2 middle, 3 bottom) and column (1 left, 2 centre, 3 right); there is no
// middle-centre handle.
enum class Handle { Con11, Con12, Con13, Con21, Con23, Con31, Con32, Con33 };

// What a handle does: which edge of the outline its column and row move
// (-1 the left or top edge, +1 the right or bottom edge, 0 none).
struct HandleRule {
    Handle handle;
    int column;
    int row;
};

inline constexpr std::array<HandleRule, 8> kHandleRules { {
    { Handle::Con11, -1, -1 },
    { Handle::Con12, 0, -1 },
    { Handle::Con13, 1, -1 },
    { Handle::Con21, -1, 0 },
    { Handle::Con23, 1, 0 },
    { Handle::Con31, -1, 1 },
    { Handle::Con32, 0, 1 },
    { Handle::Con33, 1, 1 },
} };

const HandleRule& ruleOf(Handle handle);

// A handle of one selected device, found under the pointer.
struct HandleHit {
    std::int16_t dotIndex = 0; // the device's handle index in the selection
    Handle handle = Handle::Con11;
};

// A handle is a 5 x 5 pixel square; an outline never gets narrower or lower
// than 5 pixels.
inline constexpr double kHandleSize = 5.0;
inline constexpr double kMinOutlineSize = 5.0;

// Top-left corner of a handle around a box (a device's zoomed position and
// its icon size, or an outline): corners and sides just outside the box,
// the middle handles centred on its sides.
QPointF HandlePosition(Handle handle, const QRectF& box);
// The handle's square as drawn and hit: its corner rounded half to even.
QRectF HandleRect(Handle handle, const QRectF& box);

// One resize step of an outline by the pressed handle: its column moves the
// left or right edge by dx, its row the top or bottom edge by dy, and the
// opposite edges stay. A side that would fall under the minimum becomes the
// minimum with its left (top) edge where it was.
QRectF ResizeStep(Handle handle, QRectF outline, int dx, int dy);

// The zoom factor after one click of the zoom-in or zoom-out tool. The
// factors 2.5 and 3 are reached only while they are offered; a factor that
// is not one of the five stays.
float NextZoom(float scaling, bool zoomIn, bool highZoomsOffered = true);

// Pixels one arrow press moves a device at this zoom: the zoom rounded half
// to even, which is one plan pixel at zoom 1 once divided back.
int ArrowStep(float scaling);

// "Zone" & " " & name & " " & "Zoom" & ":" & percent & "%   ".
QString ZoneStatusText(const ModLng& texts, const ClsZone& zone);

// Scroll value that keeps the last pressed point under the cursor after
// the zoom went from oldScaling to scaling: mouse * s / o - view, not below
// 0, rounded half to even. Nothing when the factors give no number.
std::optional<int> ScrollAfterZoom(double mouse, double view, float scaling, float oldScaling);

// Scroll pixels of a pan step for a mouse movement of `delta` canvas pixels:
// delta / twipsPerPixel * 4, rounded half to even.
int PanStep(double delta, double twipsPerPixel);

// Where the device information pop-up goes, in viewport pixels: beside the
// device's bottom-right corner, flipped to the device's left when it would
// pass the viewport's right edge and above the device when it would pass the
// bottom. `device` is the icon's rectangle in viewport pixels, `viewport`
// the inner size left by the scroll bars.
QPointF TipPosition(const QRectF& device, const QSizeF& viewport, const QSizeF& popup);

} // namespace qor::designer
