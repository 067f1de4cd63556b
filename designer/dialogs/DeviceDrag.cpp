#include "DeviceDrag.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

namespace qor::designer {

namespace {
// Only a drag made in this process has this class; a drop from elsewhere
// arrives as plain QMimeData whatever type it claims.
class DeviceMimeData : public QMimeData
{
public:
    explicit DeviceMimeData(DevicePtr device)
        : m_device(std::move(device))
    {
        setData(QString::fromLatin1(DeviceDrag::MimeType), m_device->DeviceNumber.toUtf8());
    }
    const DevicePtr& device() const { return m_device; }

private:
    DevicePtr m_device;
};
} // namespace

QMimeData* DeviceDrag::mimeData(const DevicePtr& device)
{
    if (!device)
        return nullptr;
    return new DeviceMimeData(device);
}

DevicePtr DeviceDrag::device(const QMimeData* data)
{
    const auto* own = dynamic_cast<const DeviceMimeData*>(data);
    if (!own || !own->hasFormat(QString::fromLatin1(MimeType)))
        return nullptr;
    return own->device();
}

Qt::DropAction DeviceDrag::start(QWidget* source, const DevicePtr& device, const QPixmap& icon)
{
    if (!source || !device)
        return Qt::IgnoreAction;
    auto* drag = new QDrag(source);
    drag->setMimeData(mimeData(device));
    if (!icon.isNull()) {
        drag->setPixmap(icon);
        drag->setHotSpot(QPoint(icon.width() / 2, icon.height() / 2));
    }
    return drag->exec(Qt::MoveAction);
}

} // namespace qor::designer
