#pragma once

#include "ClsDevice.h"
#include "ClsZone.h"
#include "Collection.h"
#include "DeviceImageLists.h"

#include <QDateTime>
#include <QHash>
#include <QImage>

#include <memory>
#include <vector>

namespace qor::monitor {

// Composes the part of one zone's plan that the view shows, off-screen: the
// plan picture on the zone's background colour, then the device icons in
// their live state, with the device numbers under them at the larger zooms.
// Only the view's part is drawn, so a plan of any size shows at any zoom in
// buffers the size of the view. The window shows the finished buffer in one
// piece, so it never shows a half-drawn plan.
class PlanPainter
{
public:
    // The icons and state pictures; the plan draws no icons without them.
    bool loadImages(const QString& dataFolder = QString());
    const DeviceImageLists& images() const { return m_images; }

    // Starts the plan of a zone on a canvas of the size (the whole plan
    // scaled by `zoom`): the zone's background colour and its plan picture
    // (a missing or unreadable picture leaves the colour alone). The
    // picture of the zone shown is kept decoded, as far as the plan reaches,
    // while its file is unchanged; a zone without a picture lets it go.
    // Nothing is drawn until the view is set.
    void setBackground(const ClsZone& zone, QSize canvas, double zoom);
    // The part of the canvas the view shows (held within the canvas). The
    // buffer is drawn again from the background when the part or the plan
    // changed: the devices on it are drawn by the next drawDevices. True
    // when it was drawn again.
    bool setView(const QRect& view);
    // The part of the canvas the buffer shows.
    const QRect& view() const { return m_view; }
    // The plan picture kept for the zone shown, as decoded from its file (as
    // far as the plan reaches, reduced to PlanPicture::Budget where it is
    // larger); null when none is kept.
    const QImage& picture() const { return m_picture; }

    // Paints every device of the zone that the view shows over the buffer
    // as it is: each at its place on this plan scaled by the zoom, in the
    // state of its record in colDevices (found by its device key; a device
    // without a record is not drawn), with its state picture when `flash`
    // is set; the device number 2 pixels below the icon when `numbers` is
    // set. The placement at the zoom and an icon number of 0 (made 1) are
    // written back into the zone's records of every device, shown or not,
    // where the hit test and the selection marks read them.
    // Only the devices whose place, picture or number changed are drawn
    // again: the background is put back under what they showed before and
    // show now, and every device over that ground is drawn again in the
    // zone's order, so nothing is drawn over itself.
    void drawDevices(const ClsZone& zone, const Collection<std::shared_ptr<ClsDevice>>& colDevices, double zoom,
        bool flash, bool numbers);

    // The view's part of the plan, its top-left pixel at view().topLeft()
    // of the canvas.
    const QImage& buffer() const { return m_buffer; }
    // The bytes of the pictures the painter holds: the two buffers, the
    // decoded plan picture, the prepared icons and numbers.
    qint64 heldBytes() const;

    // The state picture a device shows while flashing: 0 for its normal
    // icon, else the 1-based look (2 red, 4 yellow) of the last status bit
    // that applies in the order fire, action, fault, disabled.
    static int flashLook(const ClsDevice& device);

private:
    // The icon or state picture stretched to the size with its key colour
    // made transparent, made once per picture and size.
    const QImage& preparedIcon(int imageId, int look, QSize size);

    // What the buffer shows of one device: nothing drawn, or its picture
    // and number at a place (canvas pixels).
    struct Drawn {
        QRect rect;
        int imageId = 0;
        int look = 0;
        bool number = false;
        QString deviceNumber;
        QRect footprint; // the icon and its number; empty: nothing drawn
        bool sameAs(const Drawn& o) const
        {
            return rect == o.rect && imageId == o.imageId && look == o.look && number == o.number
                && deviceNumber == o.deviceNumber && footprint == o.footprint;
        }
    };
    void forgetDrawn();
    // The background of the view: the colour and the part of the plan
    // picture scaled by the zoom that the view shows.
    void paintBackground();
    // Reads the plan picture of the file when the file (or the plan's size
    // at zoom 1, beyond which nothing of it is kept) is not the one last
    // read; null when it cannot be read.
    void readPicture(const QString& path, QSize plan);
    void forgetPicture();
    // A device number drawn once in black on a clear picture, which the
    // buffer takes as any icon.
    const QImage& numberImage(const QString& number);

    DeviceImageLists m_images;
    // The plan started: its colour, canvas and zoom.
    QRgb m_colour = 0;
    QSize m_canvas;
    double m_zoom = 1.0;
    bool m_pictureShown = false;
    bool m_viewStale = true;
    bool m_backStale = true;
    QRect m_view;
    // The view's background, and the buffer: the background with the
    // devices over it.
    QImage m_back;
    QImage m_buffer;
    QHash<quint64, QImage> m_prepared;
    QHash<QString, QImage> m_numbers;
    // The devices as drawn on the buffer, by their position in the zone.
    const ClsZone* m_drawnZone = nullptr;
    std::vector<Drawn> m_drawn;
    // The plan picture last read.
    QString m_picturePath;
    QDateTime m_pictureTime;
    qint64 m_pictureBytes = -1;
    QSize m_picturePlan;
    QSize m_pictureCovers; // the file's top-left part the picture shows
    QImage m_picture; // as far as the plan shows it, within the budget
};

} // namespace qor::monitor
