#include "ZoomCursors.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

namespace qor::icongen {

QImage drawZoomCursor(bool zoomIn)
{
    QImage image(kCursorSize, kCursorSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // No smoothing: the same pixels on every machine.
    const QColor ink(0, 0, 0);
    const int c = kCursorHotSpot.x();
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(c + 7, c + 7, c + 13, c + 13);
    p.setPen(QPen(ink, 2));
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPoint(c, c), 9, 9);
    p.fillRect(c - 5, c - 1, 11, 3, ink);
    if (zoomIn)
        p.fillRect(c - 1, c - 5, 3, 11, ink);
    return image;
}

QByteArray cursorFile(const QImage& picture, QPoint hotSpot)
{
    // An icon file and a cursor file differ only in their type (1 or 2) and
    // in two fields of each directory entry, which a cursor uses for its hot
    // spot where an icon keeps its planes and bit count.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    if (!writer.write(picture) || bytes.size() < 6 + 16)
        return {};
    uchar* data = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian<quint16>(2, data + 2);
    qToLittleEndian<quint16>(quint16(hotSpot.x()), data + 6 + 4);
    qToLittleEndian<quint16>(quint16(hotSpot.y()), data + 6 + 6);
    return bytes;
}

} // namespace qor::icongen
