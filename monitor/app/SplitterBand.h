#pragma once

#include <QWidget>

class QLabel;

namespace qor::monitor {

class FrmMainLogic;

// The bar between the zone tree and the plan: dragging it widens or narrows
// the tree; the small button in its middle folds the tree away and back.
class SplitterBand : public QWidget
{
public:
    SplitterBand(FrmMainLogic& logic, QWidget* parent);

    // Colour and fold picture as the controller holds them.
    void refresh();
    QLabel* foldButton() const { return m_fold; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setPointer(int y);

    FrmMainLogic& m_logic;
    QLabel* m_fold;
};

} // namespace qor::monitor
