#pragma once

#include "ClsDevice.h"
#include "ClsZone.h"
#include "Collection.h"
#include "DeviceImageLists.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSet>

#include <memory>
#include <vector>

namespace qor::monitor {

// Composes the plan of one zone off-screen: the plan picture on the zone's
// background colour, then the device icons in their live state, with the
// device numbers under them at the larger zooms. The window shows the
// finished buffer in one piece, so it never shows a half-drawn plan.
class PlanPainter
{
public:
    // The icons and state pictures; the plan draws no icons without them.
    bool loadImages(const QString& dataFolder = QString());
    const DeviceImageLists& images() const { return m_images; }

    // Starts the plan of a zone: a buffer of the canvas size filled with the
    // zone's background colour and the plan picture scaled by `zoom` (a
    // missing or unreadable picture leaves the colour alone). The picture
    // of the zone shown is kept, decoded and scaled as far as the canvas
    // shows it, while its file is unchanged; a zone without a picture lets
    // it go.
    // A canvas larger than a buffer may be (plan::canvasFits) is refused:
    // no buffer is made, nothing of another zone is kept, and refusal()
    // says why (also written to the program's log output, once for each
    // plan and zoom).
    void setBackground(const ClsZone& zone, QSize canvas, double zoom);
    // A buffer of a new size keeps nothing of the old one; a size beyond
    // what a buffer may be leaves none.
    void resize(QSize canvas);
    // Why the plan shown has no buffer: empty unless its size was refused.
    const QString& refusal() const { return m_refusal; }
    // The plan picture kept for the zone shown, as decoded from its file
    // (as far as the plan reaches) and as scaled for the canvas; null when
    // none is kept.
    const QImage& picture() const { return m_picture; }
    const QImage& scaledPicture() const { return m_scaled; }

    // Paints every device of the zone over the buffer as it is: each at its
    // place on this plan scaled by the zoom, in the state of its record in
    // colDevices (found by its device key; a device without a record is not
    // drawn), with its state picture when `flash` is set; the device number
    // 2 pixels below the icon when `numbers` is set. The placement at the
    // zoom and an icon number of 0 (made 1) are written back into the zone's
    // records, where the hit test and the selection marks read them.
    // A device already drawn on this buffer with the same place, picture
    // and number is not drawn again (its pixels would not change), unless
    // a device before it in the zone that overlaps it was drawn again.
    void drawDevices(const ClsZone& zone, const Collection<std::shared_ptr<ClsDevice>>& colDevices, double zoom,
        bool flash, bool numbers);

    const QImage& buffer() const { return m_buffer; }

    // The state picture a device shows while flashing: 0 for its normal
    // icon, else the 1-based look (2 red, 4 yellow) of the last status bit
    // that applies in the order fire, action, fault, disabled.
    static int flashLook(const ClsDevice& device);

private:
    // The icon or state picture stretched to the size with its key colour
    // made transparent, made once per picture and size.
    const QImage& preparedIcon(int imageId, int look, QSize size);

    // What the buffer shows of one device: nothing drawn, or its picture
    // and number at a place.
    struct Drawn {
        QRect rect;
        int imageId = 0;
        int look = 0;
        bool number = false;
        QString deviceNumber;
        bool sameAs(const Drawn& o) const
        {
            return rect == o.rect && imageId == o.imageId && look == o.look && number == o.number
                && deviceNumber == o.deviceNumber;
        }
        QRect footprint; // the icon and its number
    };
    void forgetDrawn();
    // The top-left part of the plan picture of the file scaled by the zoom
    // that a canvas of the size shows, read when the file (or the plan's
    // size at zoom 1, beyond which nothing of it is kept) is not the one
    // last read; null when it cannot be read.
    const QImage& scaledPicture(const QString& path, QSize plan, double zoom, QSize canvas);
    void forgetPicture();
    // A device number drawn once in black on a clear picture, which the
    // buffer takes as any icon.
    const QImage& numberImage(const QString& number);

    DeviceImageLists m_images;
    QImage m_buffer;
    QHash<quint64, QImage> m_prepared;
    QHash<QString, QImage> m_numbers;
    // The devices as drawn on the buffer, by their position in the zone.
    const ClsZone* m_drawnZone = nullptr;
    std::vector<Drawn> m_drawn;
    // The plan picture last read and its scaled copy.
    QString m_picturePath;
    QDateTime m_pictureTime;
    qint64 m_pictureBytes = -1;
    QSize m_picturePlan;
    QSize m_pictureSize; // as in the file
    QImage m_picture; // as far as the plan shows it
    double m_scaledZoom = 0;
    QSize m_scaledCanvas;
    QImage m_scaled;
    QString m_refusal;
    QSet<QString> m_refusalsSaid;
};

} // namespace qor::monitor
