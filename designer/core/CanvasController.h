#pragma once

#include "CanvasDrawing.h"
#include "CanvasEditor.h"
#include "CanvasInput.h"
#include "PointerOwner.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <cstdint>

class QPainter;

namespace qor {
class DeviceImageLists;
}

namespace qor::designer {

class CanvasView;
class ModPublic;
struct ModLng;

// The designer's editing canvas without its widget, made of three pieces:
// the drawing of the plan with its scroll position (CanvasDrawing), the
// editing of the current zone (CanvasEditor), and the ownership of the
// pointer between a press and its release (PointerOwner). The widget hands
// it the mouse, key and drop events in canvas points (viewport points plus
// the scroll values) and the main window the commands that show a zone.
class CanvasController : public CanvasInput
{
public:
    using Tool = CanvasEditor::Tool;

    CanvasController(ModPublic& state, const ModLng& texts, const DeviceImageLists* icons = nullptr);

    void setView(CanvasView* view) { m_editor.setView(view); }
    ModPublic& state() const { return m_state; }
    CanvasDrawing& drawing() { return m_drawing; }
    const CanvasDrawing& drawing() const { return m_drawing; }
    CanvasEditor& editor() { return m_editor; }
    const CanvasEditor& editor() const { return m_editor; }

    // --- What the main window shows on the canvas ---
    // No background picture, no plan size, no gesture.
    void clearCanvas();
    bool loadBackPicture(const QString& path) { return m_drawing.loadBackPicture(path); }
    void setBackColor(std::int32_t colour);
    void setCanvasSize(double width, double height) { m_drawing.setCanvasSize(width, height); }
    void ResizeControl() { m_editor.ResizeControl(); }
    void RefreshZone() { m_editor.RefreshZone(); }
    void DrawDevices() { m_editor.DrawDevices(); }
    void zoomTo(float scaling) { m_editor.zoomTo(scaling); }

    // --- Scrolling and drawing ---
    void setViewportSize(const QSize& size);
    // A scroll bar moved by the user; kept inside its range.
    void setScroll(int h, int v);
    // Paints what the viewport shows (viewport pixels, the region `exposed`).
    void paint(QPainter& painter, const QRect& exposed);
    QImage composePlan() { return m_drawing.composePlan(); }

    // --- Events (canvas points) ---
    // A handle lies over the canvas: a press on it goes to the handle, and
    // whatever got the press gets the moves and the release. A right press
    // on the canvas opens the canvas menu, which takes its release, so it
    // holds nothing. `heldButtons` are the buttons down with the event.
    void pointerPress(int button, int heldButtons, int shift, const QPointF& p);
    void pointerMove(int heldButtons, int shift, const QPointF& p);
    void pointerRelease(int button, int shift, const QPointF& p);
    // Delete ends a move or resize under way: its devices are gone.
    void keyDown(int keyCode, int shift);
    bool drop(const DevicePtr& listed, const QPointF& p) { return m_editor.BGPic_DragDrop(listed, p.x(), p.y()); }

private:
    // The one reset of a press whose release will not come.
    void dropPointer();

    ModPublic& m_state;
    CanvasDrawing m_drawing;
    CanvasEditor m_editor;
    PointerOwner m_pointer;
};

} // namespace qor::designer
