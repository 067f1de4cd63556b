/*
 * Draws the current zone's plan: the back colour, the background picture stretched to the zone's
 * zoom, and each device's icon. It then lays the editor's handles, outlines and rubber band over
 * the plan, shifted by the scroll offset. The background is cached by path and file time, and
 * icons are cached by image id and size, so repaints and zoom steps neither reread nor restretch
 * anything unchanged. Scroll values are clamped into ranges worked out from the canvas and
 * viewport sizes. setCanvasSize leaves those ranges as they were until fitScroll runs.
 */
#include "CanvasDrawing.h"

#include "CanvasMath.h"
#include "DeviceImageLists.h"
#include "ModBitmap.h"
#include "ModPublic.h"
#include "OleColour.h"
#include "Rounding.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qor::designer {

CanvasDrawing::CanvasDrawing(const ModPublic& state, const DeviceImageLists* icons)
    : m_state(state)
    , m_icons(icons)
{
}

void CanvasDrawing::clear()
{
    // fitScroll runs after the size is zeroed, so both ranges become 0 and the scroll returns to
    // 0, 0.
    m_background = QImage();
    m_backPath.clear();
    m_canvasWidth = 0;
    m_canvasHeight = 0;
    fitScroll();
}

bool CanvasDrawing::loadBackPicture(const QString& path)
{
    // The cached path is cleared together with the image, so a later load of the same path reads
    // the file again.
    if (path.isEmpty()) {
        m_background = QImage();
        m_backPath.clear();
        return true;
    }
    // Every zoom step shows the zone again: the same unchanged file is not
    // read again.
    const QFileInfo file(path);
    const QDateTime stamp = file.lastModified();
    // The image stays cached only while both its path and its modification time match; a file
    // rewritten on disk is read again.
    if (!m_background.isNull() && path == m_backPath && stamp == m_backStamp)
        return true;
    // Cleared before the read, so a failed read leaves no path paired with the null image.
    m_backPath.clear();
    m_background = QImage(path);
    if (m_background.isNull())
        return false;
    m_background = m_background.convertToFormat(QImage::Format_RGB32);
    m_backPath = path;
    m_backStamp = stamp;
    return true;
}

void CanvasDrawing::setCanvasSize(double width, double height)
{
    // Sizes stay as doubles and are rounded only in canvasSize. The scroll ranges stay as they
    // were until fitScroll runs.
    m_canvasWidth = width;
    m_canvasHeight = height;
}

QSize CanvasDrawing::canvasSize() const
{
    // Rounded to the nearest pixel and never negative: a width of 99.6 gives 100, and -3 gives 0.
    return { std::max(0, nearest(m_canvasWidth)), std::max(0, nearest(m_canvasHeight)) };
}

bool CanvasDrawing::onPlan(const QPointF& p) const
{
    const QSize plan = canvasSize();
    // Half-open: a point whose x equals the width lies off the plan.
    return p.x() >= 0 && p.y() >= 0 && p.x() < plan.width() && p.y() < plan.height();
}

void CanvasDrawing::setViewportSize(const QSize& size)
{
    m_viewport = size;
    fitScroll();
}

void CanvasDrawing::fitScroll()
{
    const QSize canvas = canvasSize();
    // The range is the part of the canvas the viewport cannot show. A 1200-wide canvas in an
    // 800-wide viewport gives hMax 400, and a canvas narrower than the viewport gives 0.
    m_hMax = std::max(0, canvas.width() - m_viewport.width());
    m_vMax = std::max(0, canvas.height() - m_viewport.height());
    // The present values are clamped again into the new ranges.
    setScroll(m_hValue, m_vValue);
}

void CanvasDrawing::setScroll(int h, int v)
{
    m_hValue = std::clamp(h, 0, m_hMax);
    m_vValue = std::clamp(v, 0, m_vMax);
}

void CanvasDrawing::setTwipsPerPixel(double tx, double ty)
{
    // Values of zero or below leave the previous value in place, which is 15 at first.
    if (tx > 0)
        m_tx = tx;
    if (ty > 0)
        m_ty = ty;
}

QSize CanvasDrawing::zoomedBackgroundSize() const
{
    const ClsZone* z = m_state.curZone.get();
    // Without a current zone the picture is sized at 1.0.
    const double zoom = z ? double(z->scaling) : 1.0;
    return { nearest(m_background.width() * zoom), nearest(m_background.height() * zoom) };
}

const QImage& CanvasDrawing::iconImage(int imageId, int width, int height)
{
    // Each part is cut to 16 bits: the id sits in bits 32-47, the width in 16-31 and the height in
    // 0-15. For example, id 3 at 32 x 32 gives 0x0000000300200020.
    const quint64 key = (quint64(quint16(imageId)) << 32) | (quint64(quint16(width)) << 16) | quint64(quint16(height));
    auto it = m_iconCache.find(key);
    if (it != m_iconCache.end())
        return *it;
    QImage source;
    if (m_icons) {
        // Icon 1 stands for 0 and for a number the image list does not hold.
        source = m_icons->icon(imageId == 0 ? 1 : imageId);
        if (source.isNull())
            source = m_icons->icon(1);
    }
    if (source.isNull()) {
        // Without the icon files a device is still seen: a framed grey box.
        QImage box(width, height, QImage::Format_ARGB32_Premultiplied);
        box.fill(qRgb(192, 192, 192));
        QPainter p(&box);
        p.setPen(Qt::black);
        p.drawRect(0, 0, width - 1, height - 1);
        p.end();
        // The grey box is cached like a real icon, so it is built once for each size.
        return *m_iconCache.insert(key, box);
    }
    // Converted to premultiplied ARGB, so the cache holds one format for both icons and fallback
    // boxes.
    QImage keyed
        = KeyedBitmap(source, width, height, kIconKeyColour).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return *m_iconCache.insert(key, keyed);
}

const QImage& CanvasDrawing::handleImage()
{
    // A one-pixel white frame around a navy square, 7 x 7, shown at 5 x 5.
    static const QImage image = [] {
        QImage source(7, 7, QImage::Format_RGB32);
        source.fill(Qt::white);
        for (int y = 1; y < 6; ++y)
            for (int x = 1; x < 6; ++x)
                source.setPixel(x, y, qRgb(0, 0, 127));
        // Built once for the whole process.
        return StretchBitmap(source, int(kHandleSize), int(kHandleSize));
    }();
    return image;
}

void CanvasDrawing::drawPlan(QPainter& painter, const QRect& clip)
{
    // Only the part of clip that lies on the plan is painted; the area beyond the canvas is left
    // untouched.
    const QRect area = clip & QRect(QPoint(0, 0), canvasSize());
    if (area.isEmpty())
        return;
    painter.fillRect(area, fromOleColour(m_backColour));
    if (!m_background.isNull()) {
        // Stretched without smoothing, and only where the plan is drawn: a
        // zoomed picture is never made whole.
        const QSize zoomed = zoomedBackgroundSize();
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // At zoom 1 only the overlapping source rectangle is copied to its own place. Otherwise
        // the whole picture is drawn into the zoomed rectangle, and the clip keeps the painting to
        // the area.
        if (zoomed == m_background.size())
            painter.drawImage(area.topLeft(), m_background, area & m_background.rect());
        else
            painter.drawImage(QRect(QPoint(0, 0), zoomed), m_background);
        painter.restore();
    }
    const ClsZone* z = m_state.curZone.get();
    if (!z)
        return;
    // In collection order: a later device lies over an earlier one.
    for (const DevicePtr& d : z->devices) {
        // A device whose width or height is zero or negative has no icon to draw.
        if (d->Width <= 0 || d->Height <= 0)
            continue;
        const QRect r(nearest(d->Left(z)), nearest(d->Top(z)), d->Width, d->Height);
        // Devices outside the area are skipped before any icon lookup, so an unseen device adds
        // nothing to the cache.
        if (!r.intersects(area))
            continue;
        painter.drawImage(r.topLeft(), iconImage(d->ImageID, d->Width, d->Height));
    }
}

QImage CanvasDrawing::composePlan()
{
    const QSize size = canvasSize();
    // An empty plan gives a null image.
    if (size.isEmpty())
        return {};
    QImage plan(size, QImage::Format_RGB32);
    // The clip is the whole plan, so the back-colour fill in drawPlan covers every pixel of the
    // new image.
    QPainter painter(&plan);
    drawPlan(painter, plan.rect());
    return plan;
}

void CanvasDrawing::paint(QPainter& painter, const QRect& exposed, const CanvasMarks& marks)
{
    // Exposed viewport pixels become canvas pixels when the scroll is added: with scroll 400, 0,
    // viewport x 10 is canvas x 410.
    const QRect clip = exposed.translated(m_hValue, m_vValue) & QRect(QPoint(0, 0), canvasSize());
    if (clip.isEmpty())
        return;
    painter.save();
    // From here on everything is drawn in canvas pixels.
    painter.translate(-m_hValue, -m_vValue);
    painter.setClipRect(clip);
    drawPlan(painter, clip);
    for (const QRectF& box : marks.handleBoxes) {
        // Each selected device gets one handle image for each rule in kHandleRules, placed around
        // its box by HandleRect.
        for (const HandleRule& rule : kHandleRules)
            painter.drawImage(HandleRect(rule.handle, box).topLeft(), handleImage());
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // Each rectangle is shrunk by one pixel so that the one-pixel line of a w-wide box covers
    // columns 0 to w-1, its own pixels.
    for (const QRectF& outline : marks.outlines)
        painter.drawRect(outline.adjusted(0, 0, -1, -1));
    if (marks.rubberBand) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(marks.rubberBand->adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

} // namespace qor::designer
