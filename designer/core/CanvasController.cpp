/*
 * Routes the canvas widget's pointer and key events to the editor and passes view changes to the
 * drawing, refreshing the view after each change. A PointerOwner records whether a handle or the
 * canvas took a press, so moves and the release reach that same target until the button is up.
 * dropPointer clears that record together with the editor's gesture whenever a release will not
 * arrive.
 */
#include "CanvasController.h"

#include <QPainter>

namespace qor::designer {

CanvasController::CanvasController(ModPublic& state, const ModLng& texts, const DeviceImageLists* icons)
    : m_state(state)
    , m_drawing(state, icons)
    , m_editor(state, texts, m_drawing)
{
}

void CanvasController::clearCanvas()
{
    // The owner is cleared first, so a later release cannot reach a gesture on a plan that has
    // been emptied.
    dropPointer();
    m_drawing.clear();
    m_editor.refresh();
}

void CanvasController::setBackColor(std::int32_t colour)
{
    m_drawing.setBackColor(colour);
    m_editor.refresh();
}

void CanvasController::setViewportSize(const QSize& size)
{
    m_drawing.setViewportSize(size);
    m_editor.refresh();
}

void CanvasController::setScroll(int h, int v)
{
    m_drawing.setScroll(h, v);
    m_editor.refresh();
}

void CanvasController::paint(QPainter& painter, const QRect& exposed)
{
    m_drawing.paint(painter, exposed, m_editor.marks());
}

void CanvasController::dropPointer()
{
    m_pointer.reset();
    m_editor.cancelGesture();
}

void CanvasController::pointerPress(int button, int heldButtons, int shift, const QPointF& p)
{
    // When the owner reports its hold lost for the buttons now down, the editor's gesture is
    // cancelled before this press is handled.
    if (m_pointer.lostBy(heldButtons, button))
        m_editor.cancelGesture();
    // Another button holds the pointer until it is up.
    if (m_pointer.held())
        return;
    if (const auto hit = m_editor.handleAt(p)) {
        // The editor gets the press relative to the handle's top-left corner, not as a canvas
        // point: a press at 105, 52 on a handle at 103, 50 arrives as 2, 2.
        if (const auto corner = m_editor.handleCorner(*hit)) {
            m_pointer.take(PointerOwner::Owner::Handle, button, *hit);
            m_editor.imgCon_MouseDown(hit->handle, p.x() - corner->x(), p.y() - corner->y());
            return;
        }
    }
    if (button != RightButton)
        m_pointer.take(PointerOwner::Owner::Canvas, button);
    m_editor.BGPic_MouseDown(button, shift, p.x(), p.y());
}

void CanvasController::pointerMove(int heldButtons, int shift, const QPointF& p)
{
    if (m_pointer.lostBy(heldButtons))
        m_editor.cancelGesture();
    switch (m_pointer.owner()) {
    case PointerOwner::Owner::Handle:
        // Measured from the handle's present place: it moves with its edge.
        if (const auto corner = m_editor.handleCorner(m_pointer.handle()))
            m_editor.imgCon_MouseMove(m_pointer.handle().handle, p.x() - corner->x(), p.y() - corner->y());
        return;
    case PointerOwner::Owner::Canvas:
        m_editor.BGPic_MouseMove(heldButtons, shift, p.x(), p.y());
        return;
    case PointerOwner::Owner::None:
        break;
    }
    // With nothing held, a move over a handle goes to the handle at offset 0, 0. The editor
    // ignores that unless it is resizing, so no device tip or rubber band updates under a handle.
    if (const auto hit = m_editor.handleAt(p)) {
        m_editor.imgCon_MouseMove(hit->handle, 0, 0);
        return;
    }
    m_editor.BGPic_MouseMove(heldButtons, shift, p.x(), p.y());
}

void CanvasController::pointerRelease(int button, int shift, const QPointF& p)
{
    // release reports which target held this button; for None the release reaches neither handler.
    switch (m_pointer.release(button)) {
    case PointerOwner::Owner::Handle:
        m_editor.imgCon_MouseUp();
        break;
    case PointerOwner::Owner::Canvas:
        m_editor.BGPic_MouseUp(button, shift, p.x(), p.y());
        break;
    case PointerOwner::Owner::None:
        break;
    }
}

void CanvasController::keyDown(int keyCode, int shift)
{
    // Delete drops only a held pointer; the key itself always goes on to the editor.
    if (keyCode == KeyDelete && m_pointer.held())
        dropPointer();
    m_editor.BGPic_KeyDown(keyCode, shift);
}

} // namespace qor::designer
