#pragma once

#include "ClsDevice.h"

#include <QPixmap>
#include <Qt>

class QMimeData;
class QWidget;

namespace qor::designer {

// Dragging a device from the designer's device list onto a plan. The drag
// carries the list row's device record in a MIME type of the designer's own;
// the canvas takes a drop only when it comes from this program's list, so a
// drag from another program (or a hand-made one with the same type) places
// nothing.
class DeviceDrag
{
public:
    static constexpr char MimeType[] = "application/x-qorgraphdef-device";

    // Data for a drag of the device (the caller owns it until a QDrag does).
    static QMimeData* mimeData(const DevicePtr& device);
    // The device of a drag made by mimeData(); null for any other data.
    static DevicePtr device(const QMimeData* data);
    // Starts the drag from the list with the device's icon and returns when
    // it ends. The canvas reports a placed device by its deviceDropped
    // signal: the list takes the row out there, not from the result.
    static Qt::DropAction start(QWidget* source, const DevicePtr& device, const QPixmap& icon = QPixmap());
};

} // namespace qor::designer
