#pragma once

#include "CanvasDrawing.h"
#include "CanvasInput.h"
#include "CanvasMath.h"
#include "CanvasView.h"
#include "ClsDevice.h"
#include "ClsZone.h"
#include "ModLng.h"

#include <QMap>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace qor::designer {

class ModPublic;

// The editing of the current zone on the canvas: the selection with its
// handles, the outlines of a move or resize, the rubber band, and what the
// canvas's mouse, key and drop events do to them. Points are canvas pixels
// at the current zoom. The plan it edits is drawn by CanvasDrawing, whose
// size and scroll values it reads and whose scroll values a pan changes.
class CanvasEditor : public CanvasInput
{
public:
    // The tool chosen on the zoom toolbar; Select when no button is down.
    enum class Tool { Select, Move, ZoomIn, ZoomOut };
    // The icon's top-left corner lies this far left of and above a drop point.
    static constexpr double kDropOffset = 13.0;

    // States of a gesture.
    static constexpr int StatusIdle = 1; // idle or selecting
    static constexpr int StatusMoving = 2; // moving the selection
    static constexpr int StatusResizing = 3; // dragging a handle

    CanvasEditor(ModPublic& state, const ModLng& texts, CanvasDrawing& drawing);

    void setView(CanvasView* view) { m_view = view; }

    // --- Showing the zone ---
    // Shows the current zone: picture, colour, size at its zoom, status
    // text, and the scroll position that keeps the last pressed point under
    // the cursor. Does nothing without a current zone.
    void RefreshZone();
    // The zoom menu: the current zone at this factor (nothing without one).
    void zoomTo(float scaling);
    // Shows the plan again after a change of devices or selection.
    void DrawDevices();
    // Scroll ranges again after a change of the plan or viewport size.
    void ResizeControl();
    // Places (true) or removes (false) a device's handles: they follow the
    // selection marks, so both only show the canvas again.
    void ShowBorder(const ClsDevice& device, bool show);
    // Marks the project as modified (or not).
    void SetEdited(bool flag);
    void refresh();

    // --- Selection ---
    // Empties the current zone's selection; nothing without a current zone.
    void ClearAllBorder();
    // The rubber band from (m_DownX, m_DownY) to (x, y), or the click at
    // (x, y) when the points are equal; left button only.
    void SelectInRect(int button, int shift, double x, double y);
    // True: an outline per selected device at its place. False: every
    // selected device takes its outline's place and size, the outlines go.
    void DragOutline(bool start);

    // --- The canvas's own events ---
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
    // The handle under the point (the last placed one when handles overlap).
    std::optional<HandleHit> handleAt(const QPointF& p) const;
    // The top-left corner of a selected device's handle, or nothing when
    // the device has left the selection.
    std::optional<QPointF> handleCorner(const HandleHit& hit) const;

    // Ends a gesture whose release will not come: no outlines, no band,
    // nothing pressed, the idle state.
    void cancelGesture();

    // --- Tools ---
    void setTool(Tool tool) { m_tool = tool; }
    Tool tool() const { return m_tool; }
    void setHighZoomsOffered(bool offered) { m_highZooms = offered; }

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
    // What the canvas draws over the plan now.
    CanvasMarks marks() const;

private:
    ClsZone* zone() const;
    // Adds the device to the current zone's selection with the next index.
    void joinSelection(const DevicePtr& device);
    void moveOutlines(double x, double y);
    void deleteSelected();
    void arrowStep(int keyCode);

    ModPublic& m_state;
    const ModLng& m_texts;
    CanvasDrawing& m_drawing;
    CanvasView* m_view = nullptr;

    Tool m_tool = Tool::Select;
    bool m_highZooms = true;

    std::optional<QRectF> m_rubberBand;
    QMap<int, QRectF> m_outlines;
    // A press of the zoom tools: its release selects nothing.
    bool m_bZoomClick = false;
};

} // namespace qor::designer
