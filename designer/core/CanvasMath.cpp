/*
 * Geometry and zoom helpers for the canvas editor; they keep no state and depend only on their
 * arguments. HandlePosition, HandleRect and ResizeStep all read a handle's column and row sides
 * from kHandleRules through ruleOf, which indexes the table by the enum's ordinal, so the table
 * must list the handles in declaration order. The other helpers turn zoom factors and pixel sizes
 * into scroll values, pan steps and pop-up positions.
 */
#include "CanvasMath.h"

#include "ClsZone.h"
#include "ModLng.h"
#include "Rounding.h"

#include <cmath>
#include <limits>

namespace qor::designer {

const HandleRule& ruleOf(Handle handle)
{
    return kHandleRules[std::size_t(handle)];
}

QPointF HandlePosition(Handle handle, const QRectF& box)
{
    const HandleRule& rule = ruleOf(handle);
    const auto along = [](int side, double start, double size) {
        if (side < 0)
            return start - kHandleSize;
        if (side > 0)
            return start + size;
        // A middle handle is centred on its side, 2 being about half the 5-pixel handle. Box left
        // 10, width 20: Con11's x is 5, Con13's is 30, Con12's is 18.
        return start + size / 2.0 - 2.0;
    };
    return { along(rule.column, box.left(), box.width()), along(rule.row, box.top(), box.height()) };
}

QRectF HandleRect(Handle handle, const QRectF& box)
{
    const QPointF p = HandlePosition(handle, box);
    return { double(nearest(p.x())), double(nearest(p.y())), kHandleSize, kHandleSize };
}

QRectF ResizeStep(Handle handle, QRectF outline, int dx, int dy)
{
    const HandleRule& rule = ruleOf(handle);
    double left = outline.left(), top = outline.top(), width = outline.width(), height = outline.height();
    // One rule for both directions: a leading edge moves the start and
    // shrinks the size, a trailing edge grows the size.
    const auto step = [](int side, double& start, double& size, int delta) {
        if (side < 0) {
            // Leading edge with width 20 and dx 3: left moves by 3 and width becomes 17. With
            // width 7 and dx 4 the width would be 3, so it becomes 5 and left stays put.
            if (size - delta >= kMinOutlineSize) {
                size -= delta;
                start += delta;
            } else {
                size = kMinOutlineSize;
            }
        } else if (side > 0) {
            size = size + delta >= kMinOutlineSize ? size + delta : kMinOutlineSize;
        }
    };
    step(rule.column, left, width, dx);
    step(rule.row, top, height, dy);
    return { left, top, width, height };
}

float NextZoom(float scaling, bool zoomIn, bool highZoomsOffered)
{
    if (zoomIn) {
        // Exact float comparisons work here because every listed factor is exactly representable.
        // Zooming in from 2 while high zooms are not offered returns 2.
        if (scaling == 1.0f)
            return 1.5f;
        if (scaling == 1.5f)
            return 2.0f;
        if (scaling == 2.0f)
            return highZoomsOffered ? 2.5f : 2.0f;
        if (scaling == 2.5f)
            return highZoomsOffered ? 3.0f : 2.5f;
        return scaling;
    }
    if (scaling == 1.5f)
        return 1.0f;
    if (scaling == 2.0f)
        return 1.5f;
    if (scaling == 2.5f)
        return highZoomsOffered ? 2.0f : 2.5f;
    if (scaling == 3.0f)
        return highZoomsOffered ? 2.5f : 3.0f;
    return scaling;
}

int ArrowStep(float scaling)
{
    return nearest(double(scaling));
}

QString ZoneStatusText(const ModLng& texts, const ClsZone& zone)
{
    return texts.mc_StrZone + QLatin1Char(' ') + zone.name + QLatin1Char(' ') + texts.mc_StrZoom + QLatin1Char(':')
        + QString::number(double(zone.scaling) * 100.0) + QStringLiteral("%   ");
}

std::optional<int> ScrollAfterZoom(double mouse, double view, float scaling, float oldScaling)
{
    const double s = double(scaling), o = double(oldScaling);
    // This equals s / o * mouse - view. Mouse 100, view 40, zoom 1 to 2: (200 - 40) / 1 = 160. An
    // old factor of 0 gives infinity or NaN, so nothing is returned.
    double h = (s * mouse - o * view) / o;
    if (!std::isfinite(h) || h > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    if (h < 0)
        h = 0;
    return nearest(h);
}

int PanStep(double delta, double twipsPerPixel)
{
    // Delta 3 with twipsPerPixel 15: 3 / 15 * 4 = 0.8, rounded to 1.
    return nearest(delta / twipsPerPixel * 4.0);
}

QPointF TipPosition(const QRectF& device, const QSizeF& viewport, const QSizeF& popup)
{
    double x = device.right();
    double y = device.bottom();
    // Device right 300, width 32, pop-up width 100, viewport width 350: 400 passes 350, so x = 300
    // - 100 - 32 = 168, which puts the pop-up's right edge on the icon's left.
    if (popup.width() + x > viewport.width())
        x = x - popup.width() - device.width();
    if (popup.height() + y > viewport.height())
        y = y - popup.height() - device.height();
    return { x, y };
}

} // namespace qor::designer
