#pragma once

#include "ClsDevice.h"
#include "ClsZone.h"
#include "Collection.h"
#include "DeviceImageLists.h"

#include <QHash>
#include <QImage>

#include <memory>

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
    // missing or unreadable picture leaves the colour alone).
    void setBackground(const ClsZone& zone, QSize canvas, double zoom);
    // A buffer of a new size keeps nothing of the old one.
    void resize(QSize canvas);

    // Paints every device of the zone over the buffer as it is: each at its
    // place on this plan scaled by the zoom, in the state of its record in
    // colDevices (found by its device key; a device without a record is not
    // drawn), with its state picture when `flash` is set; the device number
    // 2 pixels below the icon when `numbers` is set. The placement at the
    // zoom and an icon number of 0 (made 1) are written back into the zone's
    // records, where the hit test and the selection marks read them.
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

    DeviceImageLists m_images;
    QImage m_buffer;
    QHash<quint64, QImage> m_prepared;
};

} // namespace qor::monitor
