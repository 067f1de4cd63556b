#include "PlanPainter.h"

#include "MessageIds.h"
#include "ModBitmap.h"
#include "ModProject.h"
#include "OleColour.h"
#include "PlanGeometry.h"
#include "Rounding.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace qor::monitor {

namespace {

// Panel type and device types whose fire is shown as a supervisory state.
constexpr int SupervisePanelType = 22;

bool isSuperviseDevice(const ClsDevice& device)
{
    return device.ControllerType == SupervisePanelType && device.DeviceTypeID > 40 && device.DeviceTypeID < 51;
}

// The top-left `visible` part of a picture of `size` stretched to `whole` by
// repeating or dropping whole pixels, made without the rest of the stretch.
// `picture` holds at least the part of the picture that this shows (its
// top-left part).
QImage StretchedPart(const QImage& picture, QSize size, QSize whole, QSize visible)
{
    const QSize part = whole.boundedTo(visible);
    if (picture.isNull() || whole.isEmpty() || part.isEmpty())
        return {};
    QImage source = picture;
    const QImage::Format format = source.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied) {
        source = source.convertToFormat(
            source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
    // Each target pixel takes the source pixel under its centre.
    const auto sourceIndex = [](int target, int targetExtent, int sourceExtent) {
        return int(
            std::min<qint64>((2 * qint64(target) + 1) * sourceExtent / (2 * qint64(targetExtent)), sourceExtent - 1));
    };
    std::vector<int> columns(std::size_t(part.width()));
    for (int x = 0; x < part.width(); ++x)
        columns[std::size_t(x)] = std::min(sourceIndex(x, whole.width(), size.width()), source.width() - 1);
    QImage out(part, source.format());
    if (out.isNull())
        return {};
    for (int y = 0; y < part.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(
            source.constScanLine(std::min(sourceIndex(y, whole.height(), size.height()), source.height() - 1)));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            to[x] = from[columns[std::size_t(x)]];
    }
    return out;
}

} // namespace

bool PlanPainter::loadImages(const QString& dataFolder)
{
    m_prepared.clear();
    forgetDrawn();
    return m_images.load(dataFolder);
}

void PlanPainter::forgetDrawn()
{
    m_drawnZone = nullptr;
    m_drawn.clear();
}

const QImage& PlanPainter::numberImage(const QString& number)
{
    // Numbers of other zones are drawn again when needed rather than kept
    // for every device of a large project.
    constexpr int MaxNumbers = 10000;
    auto it = m_numbers.find(number);
    if (it != m_numbers.end())
        return *it;
    if (m_numbers.size() >= MaxNumbers)
        m_numbers.clear();
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    QImage image(QSize(std::max(1, metrics.horizontalAdvance(number) + 2), std::max(1, metrics.height())),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(0, metrics.ascent()), number);
    painter.end();
    return *m_numbers.insert(number, image);
}

void PlanPainter::resize(QSize canvas)
{
    if (m_buffer.size() == canvas)
        return;
    forgetDrawn();
    m_buffer = canvas.isEmpty() || !plan::canvasFits(canvas) ? QImage() : QImage(canvas, QImage::Format_RGB32);
    if (!m_buffer.isNull())
        m_buffer.fill(Qt::white);
}

void PlanPainter::setBackground(const ClsZone& zone, QSize canvas, double zoom)
{
    forgetDrawn();
    if (!plan::canvasFits(canvas)) {
        m_buffer = QImage();
        forgetPicture();
        const QString why = QStringLiteral("The plan of zone \"%1\" is too large to draw: %2 x %3 pixels at zoom %4%.")
                                .arg(zone.name)
                                .arg(canvas.width())
                                .arg(canvas.height())
                                .arg(toInt32(zoom * 100));
        // Said once, not at every turn of the automatic zone cycling.
        if (!m_refusalsSaid.contains(why)) {
            m_refusalsSaid.insert(why);
            qWarning("%s", qPrintable(why));
        }
        m_refusal = why;
        return;
    }
    m_refusal.clear();
    if (m_buffer.size() != canvas)
        m_buffer = canvas.isEmpty() ? QImage() : QImage(canvas, QImage::Format_RGB32);
    if (zone.picpath.isEmpty())
        forgetPicture();
    if (m_buffer.isNull())
        return;
    const QImage& picture
        = zone.picpath.isEmpty() ? QImage() : scaledPicture(zone.picpath, QSize(zone.Width, zone.Height), zoom, canvas);
    // An opaque picture that covers the whole buffer leaves no colour seen.
    const bool covers = !picture.isNull() && !picture.hasAlphaChannel() && picture.width() >= canvas.width()
        && picture.height() >= canvas.height();
    if (!covers)
        m_buffer.fill(fromOleColour(zone.backcolor));
    if (picture.isNull())
        return;
    QPainter painter(&m_buffer);
    if (!picture.hasAlphaChannel())
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), picture);
}

void PlanPainter::forgetPicture()
{
    m_picturePath.clear();
    m_pictureTime = QDateTime();
    m_pictureBytes = -1;
    m_picturePlan = QSize();
    m_pictureSize = QSize();
    m_picture = QImage();
    m_scaled = QImage();
}

const QImage& PlanPainter::scaledPicture(const QString& path, QSize plan, double zoom, QSize canvas)
{
    // The file is read again when it is another one or has been rewritten
    // (a new project download writes the same names).
    const QFileInfo file(path);
    const QDateTime time = file.lastModified();
    const qint64 bytes = file.exists() ? file.size() : -1;
    if (path != m_picturePath || time != m_pictureTime || bytes != m_pictureBytes || plan != m_picturePlan) {
        m_picturePath = path;
        m_pictureTime = time;
        m_pictureBytes = bytes;
        m_picturePlan = plan;
        m_picture = bytes < 0 ? QImage() : QImage(path);
        m_pictureSize = m_picture.size();
        // No zoom shows more of the picture than the plan's own size: the
        // rest is not kept.
        if (!m_picture.isNull() && m_picture.size() != m_picture.size().boundedTo(plan))
            m_picture = m_picture.copy(QRect(QPoint(0, 0), m_picture.size().boundedTo(plan)));
        m_scaled = QImage();
    }
    if (!m_picture.isNull() && (m_scaled.isNull() || m_scaledZoom != zoom || m_scaledCanvas != canvas)) {
        // Only the part the canvas shows is scaled: the whole picture at a
        // larger zoom may be many times the size of the plan.
        const QSize whole(toInt32(m_pictureSize.width() * zoom), toInt32(m_pictureSize.height() * zoom));
        m_scaled = StretchedPart(m_picture, m_pictureSize, whole, canvas);
        m_scaledZoom = zoom;
        m_scaledCanvas = canvas;
    }
    return m_scaled;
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
        // The designer's rule with the key colour the client's own: the
        // composed icon's top-left pixel, whatever its colour.
        prepared = KeyedBitmap(source, size.width(), size.height(), source.pixel(0, 0))
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return *m_prepared.insert(key, prepared);
}

void PlanPainter::drawDevices(const ClsZone& zone, const Collection<std::shared_ptr<ClsDevice>>& colDevices,
    double zoom, bool flash, bool numbers)
{
    if (m_buffer.isNull())
        return;
    if (m_drawnZone != &zone) {
        forgetDrawn();
        m_drawnZone = &zone;
    }
    m_drawn.resize(std::size_t(zone.devices.Count()));
    QPainter painter(&m_buffer);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(Qt::black);
    // The places drawn again so far: a later device over one of them is
    // drawn again too, so the overlaps stay in the zone's order.
    std::vector<QRect> redrawn;
    std::size_t position = 0;
    for (const std::shared_ptr<ClsDevice>& placed : zone.devices) {
        Drawn& drawn = m_drawn[position++];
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
        // The number's top is 2 pixels below the icon.
        const QPoint numberAt(rect.left(), rect.top() + rect.height() + 2);
        Drawn now { rect, dev.ImageID, look, numbers, numbers ? dev.DeviceNumber : QString(), QRect() };
        if (now.sameAs(drawn)) {
            if (std::none_of(
                    redrawn.begin(), redrawn.end(), [&](const QRect& r) { return r.intersects(drawn.footprint); }))
                continue;
            now.footprint = drawn.footprint;
        } else {
            now.footprint = rect;
            if (numbers)
                now.footprint |= QRect(numberAt, numberImage(dev.DeviceNumber).size());
        }
        const QImage& icon = preparedIcon(dev.ImageID, look, rect.size());
        if (!icon.isNull())
            painter.drawImage(rect.topLeft(), icon);
        if (numbers)
            painter.drawImage(numberAt, numberImage(dev.DeviceNumber));
        redrawn.push_back(now.footprint);
        drawn = std::move(now);
    }
}

} // namespace qor::monitor
