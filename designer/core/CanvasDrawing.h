#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

class QPainter;

namespace qor {
class DeviceImageLists;
}

namespace qor::designer {

class ModPublic;

// What the editing lays over the plan: the handles of the selected devices
// (one box per device), the dotted outlines of a move or resize, and the
// rubber band. Canvas pixels.
struct CanvasMarks {
    QList<QRectF> handleBoxes;
    QList<QRectF> outlines;
    std::optional<QRectF> rubberBand;
};

// The plan of the current zone as the canvas draws it: its background
// picture and colour, its size at the current zoom, the device icons (kept
// by picture and size, so a repaint stretches nothing again), and the part
// of it that the viewport shows (the scroll values). Points are canvas
// pixels; the canvas's top-left corner is 0, 0.
class CanvasDrawing
{
public:
    CanvasDrawing(const ModPublic& state, const DeviceImageLists* icons);

    // No background picture, no plan size.
    void clear();
    // The background picture (zone plan or project picture); an empty path
    // clears it. False when the file cannot be read: the canvas then shows
    // the back colour alone.
    bool loadBackPicture(const QString& path);
    void setBackColor(std::int32_t colour) { m_backColour = colour; }
    void setCanvasSize(double width, double height);
    // The canvas's size in pixels at the current zoom.
    QSize canvasSize() const;
    // The point lies on the plan.
    bool onPlan(const QPointF& p) const;

    // --- Scrolling ---
    void setViewportSize(const QSize& size);
    QSize viewportSize() const { return m_viewport; }
    // Scroll ranges from the canvas and viewport sizes, values kept inside.
    void fitScroll();
    // Scroll values kept inside their ranges.
    void setScroll(int h, int v);
    int hScroll() const { return m_hValue; }
    int vScroll() const { return m_vValue; }
    int hMaximum() const { return m_hMax; }
    int vMaximum() const { return m_vMax; }
    // Screen twips per pixel (1440 / logical dpi): the pan speed's unit.
    void setTwipsPerPixel(double tx, double ty);
    double twipsX() const { return m_tx; }
    double twipsY() const { return m_ty; }

    // --- Drawing ---
    // Paints what the viewport shows of the canvas (viewport pixels, the
    // region `exposed`): the plan, then the marks over it.
    void paint(QPainter& painter, const QRect& exposed, const CanvasMarks& marks);
    // The whole plan composed off-screen (background and devices, no
    // marks): what the canvas shows at scroll 0, 0.
    QImage composePlan();
    // Draws the plan part inside `clip` (canvas pixels) onto the painter,
    // whose origin is the canvas's top-left corner.
    void drawPlan(QPainter& painter, const QRect& clip);

private:
    QSize zoomedBackgroundSize() const;
    const QImage& iconImage(int imageId, int width, int height);
    static const QImage& handleImage();

    const ModPublic& m_state;
    const DeviceImageLists* m_icons = nullptr;

    QImage m_background; // as loaded
    QString m_backPath; // the file m_background was read from
    QDateTime m_backStamp;
    std::int32_t m_backColour = 0xFFFFFF;
    double m_canvasWidth = 0, m_canvasHeight = 0;
    QHash<quint64, QImage> m_iconCache;

    QSize m_viewport;
    int m_hValue = 0, m_vValue = 0, m_hMax = 0, m_vMax = 0;
    double m_tx = 15.0, m_ty = 15.0;
};

} // namespace qor::designer
