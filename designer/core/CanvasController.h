#pragma once

#include "CanvasMath.h"
#include "CanvasView.h"
#include "ClsDevice.h"
#include "ClsZone.h"
#include "ModLng.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPointF>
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

// The designer's editing canvas without its widget: the plan of the current
// zone at its zoom, the selection with its handles, outlines and rubber band,
// and what the mouse and the keyboard do to them. Points are canvas pixels
// at the current zoom (the canvas's top-left corner is 0, 0); the widget
// turns its viewport points into canvas points by adding the scroll values.
class CanvasController
{
public:
    // The tool chosen on the zoom toolbar; Select when no button is down.
    enum class Tool { Select, Move, ZoomIn, ZoomOut };
    // Mouse buttons and shift states as the handlers take them.
    static constexpr int LeftButton = 1;
    static constexpr int RightButton = 2;
    static constexpr int MiddleButton = 4;
    static constexpr int ShiftMask = 1;
    static constexpr int CtrlMask = 2;
    static constexpr int AltMask = 4;
    // Key codes.
    static constexpr int KeyLeft = 37;
    static constexpr int KeyUp = 38;
    static constexpr int KeyRight = 39;
    static constexpr int KeyDown = 40;
    static constexpr int KeyDelete = 46;
    // The icon's top-left corner lies this far left of and above a drop point.
    static constexpr double kDropOffset = 13.0;

    // States of a gesture.
    static constexpr int StatusIdle = 1; // idle or selecting
    static constexpr int StatusMoving = 2; // moving the selection
    static constexpr int StatusResizing = 3; // dragging a handle

    CanvasController(ModPublic& state, const ModLng& texts, const DeviceImageLists* icons = nullptr);

    void setView(CanvasView* view) { m_view = view; }
    ModPublic& state() const { return m_state; }

    // --- What the main window shows on the canvas ---
    // No background picture, no plan size; the devices of no zone.
    void clearCanvas();
    // The background picture (zone plan or project picture); an empty path
    // clears it. False when the file cannot be read: the canvas then shows
    // the back colour alone.
    bool loadBackPicture(const QString& path);
    void setBackColor(std::int32_t colour);
    void setCanvasSize(double width, double height);
    // The off-screen plan always has the canvas's size; nothing to do here.
    void SetBackFrame() { }
    // Scroll ranges from the canvas and viewport sizes, values kept inside.
    void ResizeControl();
    // Places (true) or removes (false) a device's handles: they follow the
    // selection marks, so both only show the canvas again.
    void ShowBorder(const ClsDevice& device, bool show);

    // Shows the current zone: picture, colour, size at its zoom, status
    // text, and the scroll position that keeps the last pressed point under
    // the cursor. Does nothing without a current zone.
    void RefreshZone();
    // Shows the plan again after a change of devices or selection.
    void DrawDevices();
    // Marks the project as modified (or not).
    void SetEdited(bool flag);

    // --- Selection ---
    // Empties the current zone's selection; nothing without a current zone.
    void ClearAllBorder();
    // The rubber band from (m_DownX, m_DownY) to (x, y), or the click at
    // (x, y) when the points are equal; left button only.
    void SelectInRect(int button, int shift, double x, double y);
    // True: an outline per selected device at its place. False: every
    // selected device takes its outline's place and size, the outlines go.
    void DragOutline(bool start);

    // --- The canvas's own events (canvas points) ---
    void BGPic_MouseDown(int button, int shift, double x, double y);
    void BGPic_MouseMove(int button, int shift, double x, double y);
    void BGPic_MouseUp(int button, int shift, double x, double y);
    void BGPic_KeyDown(int keyCode, int shift);
    // A device dragged from the device list dropped at (x, y). False when
    // nothing was placed (no current zone: the user is told; no device).
    bool BGPic_DragDrop(const DevicePtr& listed, double x, double y);
    // The device information pop-up for the canvas point.
    void ShowDeviceTip(double x, double y);

    // --- The handles' events (points inside the pressed handle) ---
    void imgCon_MouseDown(Handle handle, double x, double y);
    void imgCon_MouseMove(Handle handle, double x, double y);
    void imgCon_MouseUp();

    // --- Pointer routing for the widget (canvas points) ---
    // A handle lies over the canvas: a press on it goes to the handle, and
    // whatever got the press gets the moves and the release.
    void pointerPress(int button, int shift, const QPointF& p);
    void pointerMove(int buttons, int shift, const QPointF& p);
    void pointerRelease(int button, int shift, const QPointF& p);

    struct HandleHit {
        std::int16_t dotIndex = 0;
        Handle handle = Handle::Con11;
    };
    // The handle under the point (the last placed one when handles overlap).
    std::optional<HandleHit> handleAt(const QPointF& p) const;

    // --- Tools and zoom ---
    void setTool(Tool tool) { m_tool = tool; }
    Tool tool() const { return m_tool; }
    void setHighZoomsOffered(bool offered) { m_highZooms = offered; }
    // The zoom menu: the current zone at this factor (nothing without one).
    void zoomTo(float scaling);

    // --- Scrolling ---
    void setViewportSize(const QSize& size);
    QSize viewportSize() const { return m_viewport; }
    int hScroll() const { return m_hValue; }
    int vScroll() const { return m_vValue; }
    int hMaximum() const { return m_hMax; }
    int vMaximum() const { return m_vMax; }
    // A scroll bar moved by the user; kept inside its range.
    void setScroll(int h, int v);
    // Screen twips per pixel (1440 / logical dpi): the pan speed's unit.
    void setTwipsPerPixel(double tx, double ty);

    // --- Drawing ---
    // The canvas's size in pixels at the current zoom.
    QSize canvasSize() const;
    // Paints what the viewport shows of the canvas (viewport pixels, the
    // region `exposed`): the plan, then handles, outlines and rubber band.
    void paint(QPainter& painter, const QRect& exposed);
    // The whole plan composed off-screen (background and devices, no
    // handles): what the canvas shows at scroll 0, 0.
    QImage composePlan();
    // Draws the plan part inside `clip` (canvas pixels) onto the painter,
    // whose origin is the canvas's top-left corner.
    void drawPlan(QPainter& painter, const QRect& clip);

    // --- Gesture state ---
    int m_DrawStatus = StatusIdle;
    double m_DownX = 0, m_DownY = 0;
    bool m_bRubberBand = false;
    double m_MouseX = 0, m_MouseY = 0;
    double m_ViewX = 0, m_ViewY = 0;
    bool m_bPressed = false;
    DevicePtr m_TipDevice;

    // The rubber band (shpSelect) while it shows.
    std::optional<QRectF> rubberBand() const { return m_rubberBand; }
    // The outlines (shpBorder) by handle index while a move or resize runs.
    const QMap<int, QRectF>& outlines() const { return m_outlines; }
    // A selected device's box for its handles: its outline while a handle is
    // dragged, else its zoomed position and icon size.
    QRectF handleBox(const ClsDevice& device) const;
    // A device's icon on the canvas: zoomed position, icon size.
    QRectF iconRect(const ClsDevice& device) const;

private:
    ClsZone* zone() const;
    void refresh();
    // Adds the device to the current zone's selection with the next index.
    void joinSelection(const DevicePtr& device);
    void moveOutlines(double x, double y);
    bool returnsToList(const ClsDevice& device, const DeviceListFilter& filter) const;
    QSize zoomedBackgroundSize() const;
    const QImage& iconImage(int imageId, int width, int height);
    static const QImage& handleImage();

    ModPublic& m_state;
    const ModLng& m_texts;
    const DeviceImageLists* m_icons = nullptr;
    CanvasView* m_view = nullptr;

    Tool m_tool = Tool::Select;
    bool m_highZooms = true;
    double m_tx = 15.0, m_ty = 15.0;

    // The canvas.
    QImage m_background; // as loaded
    QString m_backPath; // the file m_background was read from
    QDateTime m_backStamp;
    std::int32_t m_backColour = 0xFFFFFF;
    double m_canvasWidth = 0, m_canvasHeight = 0;
    QSize m_viewport;
    int m_hValue = 0, m_vValue = 0, m_hMax = 0, m_vMax = 0;
    QHash<quint64, QImage> m_iconCache;

    std::optional<QRectF> m_rubberBand;
    QMap<int, QRectF> m_outlines;

    // Who got the press: the canvas, a handle, or nobody.
    enum class Capture { None, Canvas, Handle };
    Capture m_capture = Capture::None;
    int m_captureButton = 0;
    HandleHit m_pressedHandle;
    // A press of the zoom tools: its release selects nothing.
    bool m_bZoomClick = false;
};

} // namespace qor::designer
