#include "PlanPainter.h"

#include "MessageIds.h"
#include "ModBitmap.h"
#include "ModProject.h"
#include "OleColour.h"
#include "PlanGeometry.h"

#include <QFontMetrics>
#include <QPainter>

#include <stdexcept>

namespace qor::monitor {

namespace {

// Panel type and device types whose fire is shown as a supervisory state.
constexpr int SupervisePanelType = 22;

bool isSuperviseDevice(const ClsDevice& device)
{
    return device.ControllerType == SupervisePanelType && device.DeviceTypeID > 40 && device.DeviceTypeID < 51;
}

} // namespace

bool PlanPainter::loadImages(const QString& dataFolder)
{
    m_prepared.clear();
    return m_images.load(dataFolder);
}

void PlanPainter::resize(QSize canvas)
{
    if (m_buffer.size() == canvas)
        return;
    m_buffer = canvas.isEmpty() ? QImage() : QImage(canvas, QImage::Format_RGB32);
    if (!m_buffer.isNull())
        m_buffer.fill(Qt::white);
}

void PlanPainter::setBackground(const ClsZone& zone, QSize canvas, double zoom)
{
    m_buffer = canvas.isEmpty() ? QImage() : QImage(canvas, QImage::Format_RGB32);
    if (m_buffer.isNull())
        return;
    m_buffer.fill(fromOleColour(zone.backcolor));
    if (zone.picpath.isEmpty())
        return;
    const QImage picture(zone.picpath);
    if (!picture.isNull())
        DrawZoomedBitmap(picture, m_buffer, zoom);
}

int PlanPainter::flashLook(const ClsDevice& device)
{
    using namespace qor::proto;
    int look = 0;
    if (device.stat & DEVICE_STATUS_FIRE)
        look = isSuperviseDevice(device) ? DeviceImageLists::Yellow : DeviceImageLists::Red;
    if (device.stat & DEVICE_STATUS_ACTION)
        look = DeviceImageLists::Yellow;
    if (device.stat & DEVICE_STATUS_FAULT)
        look = DeviceImageLists::Yellow;
    if (device.stat & DEVICE_STATUS_ISOLATED)
        look = DeviceImageLists::Yellow;
    return look;
}

const QImage& PlanPainter::preparedIcon(int imageId, int look, QSize size)
{
    const quint64 key = (quint64(quint16(imageId)) << 32) | (quint64(look & 0xFF) << 24)
        | (quint64(size.width() & 0xFFF) << 12) | quint64(size.height() & 0xFFF);
    // An icon number the lists do not hold is drawn as icon 1 rather than
    // left off the plan.
    if (imageId < 1 || imageId > DeviceImageLists::IconCount)
        return preparedIcon(1, look, size);
    auto it = m_prepared.find(key);
    if (it != m_prepared.end())
        return *it;
    const QImage source = look ? m_images.statePicture(imageId, DeviceImageLists::State(look)) : m_images.icon(imageId);
    QImage prepared;
    if (!source.isNull() && !size.isEmpty()) {
        // The key colour is the composed icon's own top-left pixel.
        const QRgb keyColour = source.pixel(0, 0) & RGB_MASK;
        prepared = StretchBitmap(source, size.width(), size.height()).convertToFormat(QImage::Format_ARGB32);
        for (int row = 0; row < prepared.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(prepared.scanLine(row));
            for (int col = 0; col < prepared.width(); ++col) {
                const QRgb p = line[col] & RGB_MASK;
                line[col] = p == keyColour ? 0u : (p | 0xFF000000u);
            }
        }
        prepared = prepared.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return *m_prepared.insert(key, prepared);
}

void PlanPainter::drawDevices(const ClsZone& zone, const Collection<std::shared_ptr<ClsDevice>>& colDevices,
    double zoom, bool flash, bool numbers)
{
    if (m_buffer.isNull())
        return;
    QPainter painter(&m_buffer);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    for (const std::shared_ptr<ClsDevice>& placed : zone.devices) {
        if (!placed)
            continue;
        // The live state is that of the record registered under the key.
        const QString key = DeviceKeyOf(placed->ControllerID, placed->DeviceNumber, placed->DeviceTypeID);
        if (!colDevices.Contains(key))
            continue;
        const ClsDevice& live = *colDevices.Item(key);
        // A device on two plans is drawn at its place on this plan, in the
        // state of the one record the events update.
        ClsDevice& dev = *placed;
        QRect rect;
        try {
            rect = plan::scaledDeviceRect(dev, zoom);
        } catch (const std::overflow_error&) {
            continue; // a placement the records cannot hold is left out
        }
        dev.Left = std::int16_t(rect.left());
        dev.Top = std::int16_t(rect.top());
        dev.Width = std::int16_t(rect.width());
        dev.Height = std::int16_t(rect.height());
        if (dev.ImageID == 0)
            dev.ImageID = 1;
        const int look = flash ? flashLook(live) : 0;
        const QImage& icon = preparedIcon(dev.ImageID, look, rect.size());
        if (!icon.isNull())
            painter.drawImage(rect.topLeft(), icon);
        if (numbers)
            painter.drawText(QPoint(rect.left(), rect.top() + rect.height() + 2 + metrics.ascent()), dev.DeviceNumber);
    }
}

} // namespace qor::monitor
