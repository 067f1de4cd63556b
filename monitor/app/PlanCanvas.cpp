/*
 * Draws the controller's composed plan buffer and its selection marks at the scroll position, and
 * passes mouse events on to the controller in plan coordinates. toPlan adds the scroll values to a
 * widget point and paintEvent subtracts them, so a widget point and a plan point stay in step.
 * Presses off the plan are dropped, while moves and releases always reach the controller.
 */
#include "PlanCanvas.h"

#include "FrmMainLogic.h"
#include "MonitorState.h"

#include <QMouseEvent>
#include <QPainter>

namespace qor::monitor {

namespace {

// The mark: a 5 x 5 square of dark blue in a white frame.
void paintMark(QPainter& painter, const QPointF& at)
{
    const QRectF outer(at, QSizeF(plan::MarkSize, plan::MarkSize));
    painter.fillRect(outer, Qt::white);
    // Insetting the square by one pixel on every side leaves a one-pixel white frame around the
    // blue.
    painter.fillRect(outer.adjusted(1, 1, -1, -1), QColor(0, 0, 127));
}

// Turns a Qt button into the controller's button code; any other button gives 0.
int buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return FrmMainLogic::LeftButton;
    case Qt::RightButton:
        return FrmMainLogic::RightButton;
    case Qt::MiddleButton:
        return FrmMainLogic::MiddleButton;
    default:
        return 0;
    }
}

} // namespace

PlanCanvas::PlanCanvas(FrmMainLogic& logic, QWidget* parent)
    : QWidget(parent)
    , m_logic(logic)
{
    setObjectName(QStringLiteral("BGPic"));
    setMouseTracking(true);
    // paintEvent fills its whole rect itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QPointF PlanCanvas::toPlan(const QPointF& local) const
{
    // For example, with the scroll at (100, 40), the widget point (10, 5) is the plan point (110,
    // 45).
    return local + QPointF(m_logic.hValue(), m_logic.vValue());
}

bool PlanCanvas::onPlan(const QPointF& plan) const
{
    return plan.x() >= 0 && plan.y() >= 0 && plan.x() < m_logic.canvas().width()
        && plan.y() < m_logic.canvas().height();
}

void PlanCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QPoint offset(-m_logic.hValue(), -m_logic.vValue());
    const QImage& buffer = m_logic.painter().buffer();
    // The buffer is drawn only while there is a current zone; the view's top-left places it within
    // the plan.
    if (!buffer.isNull() && m_logic.state().curZone)
        painter.drawImage(m_logic.painter().view().topLeft() + offset, buffer);
    if (m_logic.marksVisible()) {
        for (const QPointF& mark : m_logic.marks())
            paintMark(painter, mark + QPointF(offset));
    }
}

void PlanCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = toPlan(event->position());
    // Only presses on the plan are passed on; moves below are passed on even off the plan.
    if (onPlan(p))
        m_logic.BGPic_MouseDown(buttonOf(event->button()), p.x(), p.y());
}

void PlanCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = toPlan(event->position());
    m_logic.BGPic_MouseMove(p.x(), p.y());
}

void PlanCanvas::mouseReleaseEvent(QMouseEvent*)
{
    // The release goes to the controller whatever the button and wherever the pointer is.
    m_logic.BGPic_MouseUp();
}

} // namespace qor::monitor
