#pragma once

#include "ClsDevice.h"

#include <QPointF>
#include <QRectF>
#include <QString>

namespace qor::designer {

// What the canvas controller needs of the canvas widget on screen. The
// widget implements it; tests use a fake.
class CanvasView
{
public:
    virtual ~CanvasView() = default;

    // The plan, the scroll ranges or positions, the handles, outlines or
    // rubber band changed: show them.
    virtual void refreshView() = 0;
    // The status bar's zone text (zone name and zoom).
    virtual void setStatusText(const QString& text) = 0;
    // A right press on the canvas at this canvas point: the canvas menu.
    virtual void openContextMenu(const QPointF& canvasPoint) = 0;
    // The pan cursor while the view is dragged with the move tool.
    virtual void setPanCursor(bool panning) = 0;
    // Shows the device information pop-up for the device whose icon lies at
    // `iconInViewport`, or hides it (device null).
    virtual void showDeviceTip(const ClsDevice* device, const QRectF& iconInViewport) = 0;
    // A device of the list was placed on the plan: its row leaves the list.
    virtual void deviceTakenFromList(const DevicePtr& listed) = 0;
    // The keyboard goes to the canvas.
    virtual void focusCanvas() = 0;
};

} // namespace qor::designer
