/*
 * Turns Qt mouse, key and drag events into the controller's button codes, modifier masks and
 * canvas coordinates, and answers the view calls the controller makes back: repaint, scroll bar
 * updates, status text, context menu, device tip and focus. Canvas coordinates are viewport
 * coordinates plus the scroll offsets held by the controller's drawing. The scroll bars only
 * mirror those offsets through syncScrollBars, while scrollContentsBy feeds the user's scrolling
 * back, and m_syncing stops the two from feeding each other. The constructor registers the canvas
 * as the controller's view, and the destructor removes it again.
 */
#include "DesignerCanvas.h"

#include "DeviceDrag.h"
#include "FrmDevice.h"
#include "ModPublic.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace qor::designer {

namespace {

// Maps one Qt button to the controller's code. Any other button gives 0, which the press and
// release handlers ignore.
int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return CanvasInput::LeftButton;
    case Qt::RightButton:
        return CanvasInput::RightButton;
    case Qt::MiddleButton:
        return CanvasInput::MiddleButton;
    default:
        return 0;
    }
}

// Combines the held buttons into one code; for example, left and right held together give
// LeftButton | RightButton.
int buttonsCode(Qt::MouseButtons buttons)
{
    int code = 0;
    for (const Qt::MouseButton b : { Qt::LeftButton, Qt::RightButton, Qt::MiddleButton }) {
        if (buttons & b)
            code |= buttonCode(b);
    }
    return code;
}

// Builds the controller's modifier mask from Shift, Ctrl and Alt.
int shiftCode(Qt::KeyboardModifiers modifiers)
{
    int code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= CanvasInput::ShiftMask;
    if (modifiers & Qt::ControlModifier)
        code |= CanvasInput::CtrlMask;
    if (modifiers & Qt::AltModifier)
        code |= CanvasInput::AltMask;
    return code;
}

// Chooses a resize cursor for a handle: Con11 and Con33 share one diagonal, Con13 and Con31 the
// other, Con12 and Con32 are vertical, and every other handle is horizontal.
Qt::CursorShape handleCursor(Handle handle)
{
    switch (handle) {
    case Handle::Con11:
    case Handle::Con33:
        return Qt::SizeFDiagCursor;
    case Handle::Con13:
    case Handle::Con31:
        return Qt::SizeBDiagCursor;
    case Handle::Con12:
    case Handle::Con32:
        return Qt::SizeVerCursor;
    default:
        return Qt::SizeHorCursor;
    }
}

} // namespace

DesignerCanvas::DesignerCanvas(ModPublic& state, const ModLng& texts, const DeviceImageLists* icons, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_texts(texts)
    , m_controller(state, texts, icons)
{
    m_controller.setView(this);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Twips per pixel is 1440 divided by the logical DPI, with 96 used when Qt reports none; at 96
    // DPI that gives 15.
    const double dpiX = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double dpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
    m_controller.drawing().setTwipsPerPixel(1440.0 / dpiX, 1440.0 / dpiY);
}

DesignerCanvas::~DesignerCanvas()
{
    m_controller.setView(nullptr);
}

void DesignerCanvas::setTool(CanvasController::Tool tool, const QCursor& cursor)
{
    m_controller.editor().setTool(tool);
    m_toolCursor = cursor;
    viewport()->setCursor(cursor);
}

// Converts viewport to canvas coordinates by adding the scroll offsets; with hScroll 100, viewport
// x 10 is canvas x 110. viewportPoint does the reverse and rounds to whole pixels.
QPointF DesignerCanvas::canvasPoint(const QPointF& p) const
{
    return { p.x() + m_controller.drawing().hScroll(), p.y() + m_controller.drawing().vScroll() };
}

QPoint DesignerCanvas::viewportPoint(const QPointF& p) const
{
    return QPointF(p.x() - m_controller.drawing().hScroll(), p.y() - m_controller.drawing().vScroll()).toPoint();
}

// --- CanvasView ---

void DesignerCanvas::refreshView()
{
    syncScrollBars();
    viewport()->update();
}

// Changing a bar's range or value can call scrollContentsBy, which ignores the call while
// m_syncing is set, so the controller is not fed back its own offsets. Page steps stay at least 1
// for a zero-size viewport.
void DesignerCanvas::syncScrollBars()
{
    if (m_syncing)
        return;
    m_syncing = true;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, m_controller.drawing().hMaximum());
    h->setPageStep(std::max(1, viewport()->width()));
    h->setValue(m_controller.drawing().hScroll());
    v->setRange(0, m_controller.drawing().vMaximum());
    v->setPageStep(std::max(1, viewport()->height()));
    v->setValue(m_controller.drawing().vScroll());
    m_syncing = false;
}

void DesignerCanvas::setStatusText(const QString& text)
{
    emit statusTextChanged(text);
}

void DesignerCanvas::openContextMenu(const QPointF& point)
{
    emit contextMenuRequested(viewport()->mapToGlobal(viewportPoint(point)));
}

void DesignerCanvas::setPanCursor(bool panning)
{
    viewport()->setCursor(panning ? QCursor(Qt::SizeAllCursor) : m_toolCursor);
}

// A null device hides the tip. The tip window is made on first use and shown without activating,
// so keyboard focus stays on the canvas. TipPosition places it within the viewport, and the result
// is mapped to global coordinates.
void DesignerCanvas::showDeviceTip(const ClsDevice* device, const QRectF& icon)
{
    if (!device) {
        hideDeviceTip();
        return;
    }
    if (!m_tip) {
        m_tip = new FrmDevice(m_texts, this);
        m_tip->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    m_tip->setDevice(*device);
    m_tip->adjustSize();
    const QPointF at = TipPosition(icon, viewport()->size(), m_tip->size());
    m_tip->move(viewport()->mapToGlobal(at.toPoint()));
    m_tip->show();
}

void DesignerCanvas::hideDeviceTip()
{
    if (m_tip)
        m_tip->hide();
    // The editor's m_TipDevice is cleared along with hiding the window.
    m_controller.editor().m_TipDevice.reset();
}

void DesignerCanvas::deviceTakenFromList(const DevicePtr& listed)
{
    emit deviceDropped(listed);
}

void DesignerCanvas::focusCanvas()
{
    setFocus(Qt::OtherFocusReason);
}

// --- Events ---

void DesignerCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // Around a canvas smaller than the viewport lies the container.
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    m_controller.paint(painter, event->rect());
}

void DesignerCanvas::resizeEvent(QResizeEvent* event)
{
    // The base class runs first; the size passed on is then read from the viewport.
    QAbstractScrollArea::resizeEvent(event);
    m_controller.setViewportSize(viewport()->size());
}

// User scrolling reaches the controller here. The pixel deltas are unused; the controller takes
// the bars' current values.
void DesignerCanvas::scrollContentsBy(int, int)
{
    if (m_syncing)
        return;
    m_controller.setScroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

bool DesignerCanvas::takesDrop(const QPointF& canvasPoint) const
{
    // Without a zone a drop anywhere is answered: the user is told to
    // choose or create one.
    return !m_controller.state().curZone || m_controller.drawing().onPlan(canvasPoint);
}

void DesignerCanvas::mousePressEvent(QMouseEvent* event)
{
    // Focus is taken first, so Delete and the arrow keys reach the canvas after a click.
    setFocus(Qt::MouseFocusReason);
    const int button = buttonCode(event->button());
    const QPointF p = canvasPoint(event->position());
    // Beside a plan smaller than the view there is no canvas to press on.
    if (button == 0 || !m_controller.drawing().onPlan(p))
        return;
    m_controller.pointerPress(button, buttonsCode(event->buttons()), shiftCode(event->modifiers()), p);
}

void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second press like the first: the forms runtime reports both.
    mousePressEvent(event);
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = canvasPoint(event->position());
    m_controller.pointerMove(buttonsCode(event->buttons()), shiftCode(event->modifiers()), p);
    // The hover cursor is set only when no button is held, so it does not replace the cursor of a
    // drag in progress.
    if (event->buttons() == Qt::NoButton)
        updateHoverCursor(p);
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    const int button = buttonCode(event->button());
    if (button == 0)
        return;
    // Unlike a press, a release is passed on wherever it happens, including off the plan.
    m_controller.pointerRelease(button, shiftCode(event->modifiers()), canvasPoint(event->position()));
}

void DesignerCanvas::updateHoverCursor(const QPointF& p)
{
    // Over a handle, the cursor shows the resize direction; elsewhere it returns to the current
    // tool's cursor.
    if (const auto hit = m_controller.editor().handleAt(p))
        viewport()->setCursor(handleCursor(hit->handle));
    else
        viewport()->setCursor(m_toolCursor);
}

void DesignerCanvas::keyPressEvent(QKeyEvent* event)
{
    // Only Delete and the arrow keys are handled; any other key is ignored and so goes on to the
    // parent widget.
    int code = 0;
    switch (event->key()) {
    case Qt::Key_Delete:
        code = CanvasInput::KeyDelete;
        break;
    case Qt::Key_Left:
        code = CanvasInput::KeyLeft;
        break;
    case Qt::Key_Up:
        code = CanvasInput::KeyUp;
        break;
    case Qt::Key_Right:
        code = CanvasInput::KeyRight;
        break;
    case Qt::Key_Down:
        code = CanvasInput::KeyDown;
        break;
    default:
        event->ignore();
        return;
    }
    m_controller.keyDown(code, shiftCode(event->modifiers()));
    event->accept();
}

void DesignerCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering accepts any device payload, whatever the point; dragMoveEvent then decides point by
    // point through takesDrop.
    if (DeviceDrag::device(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignerCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (DeviceDrag::device(event->mimeData()) && takesDrop(canvasPoint(event->position())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignerCanvas::dropEvent(QDropEvent* event)
{
    const DevicePtr device = DeviceDrag::device(event->mimeData());
    const QPointF p = canvasPoint(event->position());
    if (!device || !takesDrop(p)) {
        event->ignore();
        return;
    }
    // A drop the controller turns down is ignored; an accepted one is reported as a move, and
    // focus returns to the canvas.
    if (m_controller.drop(device, p)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        setFocus(Qt::OtherFocusReason);
    } else {
        event->ignore();
    }
}

} // namespace qor::designer
