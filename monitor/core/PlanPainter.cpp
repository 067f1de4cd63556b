#include "PlanPainter.h"

#include "MessageIds.h"
#include "ModBitmap.h"
#include "ModProject.h"
#include "OleColour.h"
#include "PlanGeometry.h"
#include "PlanPicture.h"
#include "Rounding.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstring>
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

qint64 bytesOf(const QImage& image)
{
    return image.isNull() ? 0 : image.sizeInBytes();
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

void PlanPainter::setBackground(const ClsZone& zone, QSize canvas, double zoom)
{
    forgetDrawn();
    const QRgb colour = fromOleColour(zone.backcolor).rgb();
    const QString path = m_picturePath;
    const QDateTime time = m_pictureTime;
    if (zone.picpath.isEmpty())
        forgetPicture();
    else
        readPicture(zone.picpath, QSize(zone.Width, zone.Height));
    // The background of the view is kept while nothing it shows changed (the
    // same zone shown again, a flash of the zone list).
    m_backStale = m_backStale || colour != m_colour || canvas != m_canvas || zoom != m_zoom || path != m_picturePath
        || time != m_pictureTime || m_picture.isNull() == m_pictureShown;
    m_colour = colour;
    m_canvas = canvas;
    m_zoom = zoom;
    m_pictureShown = !m_picture.isNull();
    m_viewStale = true;
}

bool PlanPainter::setView(const QRect& view)
{
    const QRect shown = view.intersected(QRect(QPoint(0, 0), m_canvas));
    if (!m_viewStale && shown == m_view)
        return false;
    m_viewStale = false;
    forgetDrawn();
    if (m_backStale || shown != m_view || m_back.size() != shown.size()) {
        m_view = shown;
        if (m_back.size() != shown.size())
            m_back = shown.isEmpty() ? QImage() : QImage(shown.size(), QImage::Format_RGB32);
        paintBackground();
        m_backStale = false;
    }
    // The buffer starts as the background, in the memory it already has.
    if (m_buffer.size() != m_back.size() || m_buffer.isNull() != m_back.isNull())
        m_buffer = m_back.copy();
    else if (!m_back.isNull())
        std::memcpy(m_buffer.bits(), m_back.constBits(), std::size_t(m_back.sizeInBytes()));
    return true;
}

void PlanPainter::paintBackground()
{
    if (m_back.isNull())
        return;
    // The kept picture shows the part of the file the plan reaches (at a
    // reduced scale when it was larger than the budget), stretched by the
    // zoom.
    const QSize whole = m_picture.isNull()
        ? QSize()
        : QSize(toInt32(m_pictureCovers.width() * m_zoom), toInt32(m_pictureCovers.height() * m_zoom));
    const QRect shown = m_view.intersected(QRect(QPoint(0, 0), whole));
    // An opaque picture that covers the whole view leaves no colour seen.
    const bool opaque = !m_picture.isNull() && !m_picture.hasAlphaChannel();
    if (!opaque || shown.size() != m_back.size())
        m_back.fill(m_colour);
    if (shown.isEmpty())
        return;
    const QImage part = PlanPicture::stretchedPart(m_picture, whole, shown);
    QPainter painter(&m_back);
    if (opaque)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(shown.topLeft() - m_view.topLeft(), part);
}

void PlanPainter::forgetPicture()
{
    m_picturePath.clear();
    m_pictureTime = QDateTime();
    m_pictureBytes = -1;
    m_picturePlan = QSize();
    m_pictureCovers = QSize();
    m_picture = QImage();
}

void PlanPainter::readPicture(const QString& path, QSize plan)
{
    // The file is read again when it is another one or has been rewritten
    // (a new project download writes the same names).
    const QFileInfo file(path);
    const QDateTime time = file.lastModified();
    const qint64 bytes = file.isFile() ? file.size() : -1;
    if (path == m_picturePath && time == m_pictureTime && bytes == m_pictureBytes && plan == m_picturePlan)
        return;
    m_picturePath = path;
    m_pictureTime = time;
    m_pictureBytes = bytes;
    m_picturePlan = plan;
    // The picture goes before the next one is read, so that the two are
    // never held at once.
    m_picture = QImage();
    // No zoom shows more of the picture than the plan's own size: the rest
    // is not kept, and a picture larger than the budget is kept reduced.
    PlanPicture read = bytes < 0 ? PlanPicture() : PlanPicture::read(path, plan);
    m_picture = std::move(read.image);
    m_pictureCovers = read.covers;
}

qint64 PlanPainter::heldBytes() const
{
    qint64 bytes = bytesOf(m_back) + bytesOf(m_buffer) + bytesOf(m_picture);
    for (const QImage& icon : m_prepared)
        bytes += bytesOf(icon);
    for (const QImage& number : m_numbers)
        bytes += bytesOf(number);
    return bytes;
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
    if (m_drawnZone != &zone) {
        // Devices of another zone drawn on the buffer go with the zone.
        if (m_drawnZone && !m_buffer.isNull())
            m_buffer = m_back.copy();
        forgetDrawn();
        m_drawnZone = &zone;
    }
    const std::size_t count = std::size_t(zone.devices.Count());
    m_drawn.resize(count);
    // What each device shows now; the records take their placement at the
    // zoom whether the view shows them or not.
    std::vector<Drawn> now(count);
    std::size_t position = 0;
    for (const std::shared_ptr<ClsDevice>& placed : zone.devices) {
        Drawn& next = now[position++];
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
        QRect footprint = rect;
        // The number's top is 2 pixels below the icon.
        if (numbers)
            footprint
                |= QRect(QPoint(rect.left(), rect.top() + rect.height() + 2), numberImage(dev.DeviceNumber).size());
        if (!footprint.intersects(m_view))
            continue;
        next = Drawn { rect, dev.ImageID, flash ? flashLook(live) : 0, numbers, numbers ? dev.DeviceNumber : QString(),
            footprint };
    }
    if (m_buffer.isNull()) {
        m_drawn = std::move(now);
        return;
    }

    // The ground to put back: what changed devices showed and show now,
    // grown by every device over it (drawn again whole, so its own ground
    // goes back too) until no other device reaches it. Devices are found by
    // the cells of a coarse grid over the view that their footprints touch.
    constexpr int Cell = 64;
    const QPoint origin = m_view.topLeft();
    const int columns = (m_view.width() + Cell - 1) / Cell;
    const int rows = (m_view.height() + Cell - 1) / Cell;
    const auto cellsOf = [&](const QRect& r, auto&& visit) {
        const QRect in = r.translated(-origin).intersected(QRect(QPoint(0, 0), m_view.size()));
        if (in.isEmpty())
            return;
        for (int row = in.top() / Cell; row <= in.bottom() / Cell; ++row)
            for (int column = in.left() / Cell; column <= in.right() / Cell; ++column)
                visit(row * columns + column);
    };
    // A buffer that shows no device yet is all ground.
    const bool bare = std::all_of(m_drawn.begin(), m_drawn.end(), [](const Drawn& d) { return d.footprint.isEmpty(); });
    std::vector<QRect> ground;
    std::vector<char> redraw(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (now[i].sameAs(m_drawn[i]))
            continue;
        if (!m_drawn[i].footprint.isEmpty())
            ground.push_back(m_drawn[i].footprint);
        if (!now[i].footprint.isEmpty()) {
            ground.push_back(now[i].footprint);
            redraw[i] = 1;
        }
    }
    if (ground.empty())
        return;
    if (bare)
        ground.clear();
    std::vector<std::vector<std::size_t>> cells(ground.empty() ? 0 : std::size_t(columns) * std::size_t(rows));
    for (std::size_t i = 0; i < count && !cells.empty(); ++i) {
        if (!now[i].footprint.isEmpty())
            cellsOf(now[i].footprint, [&](int cell) { cells[std::size_t(cell)].push_back(i); });
    }
    for (std::size_t next = 0; next < ground.size(); ++next) {
        const QRect area = ground[next];
        cellsOf(area, [&](int cell) {
            for (const std::size_t i : cells[std::size_t(cell)]) {
                if (!redraw[i] && now[i].footprint.intersects(area)) {
                    redraw[i] = 1;
                    ground.push_back(now[i].footprint);
                }
            }
        });
    }

    QPainter painter(&m_buffer);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& area : ground) {
        const QRect in = area.intersected(m_view).translated(-origin);
        painter.drawImage(in.topLeft(), m_back, in);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (std::size_t i = 0; i < count; ++i) {
        if (!redraw[i])
            continue;
        const Drawn& d = now[i];
        const QImage& icon = preparedIcon(d.imageId, d.look, d.rect.size());
        if (!icon.isNull())
            painter.drawImage(d.rect.topLeft() - origin, icon);
        if (d.number)
            painter.drawImage(
                QPoint(d.rect.left(), d.rect.top() + d.rect.height() + 2) - origin, numberImage(d.deviceNumber));
    }
    m_drawn = std::move(now);
}

} // namespace qor::monitor
