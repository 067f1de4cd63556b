#pragma once

#include "CanvasController.h"
#include "CanvasView.h"

#include <QAbstractScrollArea>
#include <QCursor>

namespace qor::designer {

class FrmDevice;

// The designer's editing canvas on screen: paints the plan of the current
// zone with the handles, outlines and rubber band, scrolls it, and hands
// every mouse, key and drop event to its controller, which does the work.
//
// The main window hosts it: it forwards the canvas calls of its
// DesignerView (clearCanvas, loadBackPicture, setBackColor, setCanvasSize,
// ResizeControl, ShowBorder) to controller(), shows a zone with
// controller().RefreshZone(), chooses the tool with setTool(), zooms with
// controller().zoomTo(), deletes with controller().keyDown(46), and listens
// to the signals below.
class DesignerCanvas : public QAbstractScrollArea, public CanvasView
{
    Q_OBJECT
public:
    DesignerCanvas(
        ModPublic& state, const ModLng& texts, const DeviceImageLists* icons = nullptr, QWidget* parent = nullptr);
    ~DesignerCanvas() override;

    CanvasController& controller() { return m_controller; }

    // The tool of the zoom toolbar and the cursor the canvas shows for it.
    void setTool(CanvasController::Tool tool, const QCursor& cursor = QCursor());

    // The device information pop-up (made on first use) and its hiding, for
    // the switch of the canvas menu.
    FrmDevice* deviceTip() const { return m_tip; }
    void hideDeviceTip();

    // A canvas point for a point of the viewport, and back.
    QPointF canvasPoint(const QPointF& viewportPoint) const;
    QPoint viewportPoint(const QPointF& canvasPoint) const;

    // CanvasView
    void refreshView() override;
    void setStatusText(const QString& text) override;
    void openContextMenu(const QPointF& canvasPoint) override;
    void setPanCursor(bool panning) override;
    void showDeviceTip(const ClsDevice* device, const QRectF& iconInViewport) override;
    void deviceTakenFromList(const DevicePtr& listed) override;
    void focusCanvas() override;

signals:
    // The zone and zoom text of the status bar.
    void statusTextChanged(const QString& text);
    // A right press on the plan: the canvas menu goes at this screen point.
    void contextMenuRequested(const QPoint& globalPos);
    // A device of the list is now on the plan: take its row out of the list.
    void deviceDropped(const qor::designer::DevicePtr& listed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void syncScrollBars();
    bool takesDrop(const QPointF& canvasPoint) const;
    void updateHoverCursor(const QPointF& canvasPoint);

    const ModLng& m_texts;
    CanvasController m_controller;
    QCursor m_toolCursor;
    FrmDevice* m_tip = nullptr;
    bool m_syncing = false;
};

} // namespace qor::designer
