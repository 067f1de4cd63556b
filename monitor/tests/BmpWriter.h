#pragma once

// Writes an uncompressed 24- or 32-bit BMP file row by row, so that a test
// can make a picture larger than the image reader would ever hold (or
// write), and one whose rows are stored top-down, which Qt never writes.

#include <QFile>
#include <QString>
#include <QtEndian>
#include <QtGui/qrgb.h>

#include <functional>

namespace qortest {

inline bool writeBmp(const QString& path, int width, int height, const std::function<QRgb(int x, int y)>& pixel,
    int bits = 24, bool topDown = false)
{
    QFile file(path);
    if ((bits != 24 && bits != 32) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 stride = (qint64(width) * bits + 31) / 32 * 4;
    QByteArray head(54, '\0');
    head[0] = 'B';
    head[1] = 'M';
    qToLittleEndian<quint32>(quint32(54 + stride * height), head.data() + 2);
    qToLittleEndian<quint32>(54, head.data() + 10);
    qToLittleEndian<quint32>(40, head.data() + 14);
    qToLittleEndian<qint32>(width, head.data() + 18);
    qToLittleEndian<qint32>(topDown ? -height : height, head.data() + 22);
    qToLittleEndian<quint16>(1, head.data() + 26);
    qToLittleEndian<quint16>(quint16(bits), head.data() + 28);
    qToLittleEndian<quint32>(quint32(stride * height), head.data() + 34);
    if (file.write(head) != head.size())
        return false;
    QByteArray row(qsizetype(stride), '\0');
    for (int i = 0; i < height; ++i) {
        const int y = topDown ? i : height - 1 - i;
        char* at = row.data();
        for (int x = 0; x < width; ++x) {
            const QRgb c = pixel(x, y);
            *at++ = char(qBlue(c));
            *at++ = char(qGreen(c));
            *at++ = char(qRed(c));
            if (bits == 32)
                *at++ = char(0);
        }
        if (file.write(row) != row.size())
            return false;
    }
    return true;
}

} // namespace qortest
