#pragma once

#include <QWidget>

namespace qor::monitor {

class FrmMainLogic;

// The visible part of the plan: the controller's composed buffer shown at
// the scroll position, with the selection marks over it. Mouse events go to
// the controller in plan pixels of the current zoom.
class PlanCanvas : public QWidget
{
public:
    PlanCanvas(FrmMainLogic& logic, QWidget* parent);

    // The point of the plan under a point of this widget.
    QPointF toPlan(const QPointF& local) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool onPlan(const QPointF& plan) const;

    FrmMainLogic& m_logic;
};

} // namespace qor::monitor
