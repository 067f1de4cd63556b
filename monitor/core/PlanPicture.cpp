#include "PlanPicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qor::monitor {

namespace {

constexpr qint64 BytesPerPixel = 4;

// What a band of rows read at a time may take decoded: an eighth of the
// budget (16 MB of the client's).
qint64 bandBytes(qint64 budget)
{
    return std::max<qint64>(budget / 8, 1);
}

qint64 bytesFor(QSize size)
{
    return size.isEmpty() ? 0 : qint64(size.width()) * size.height() * BytesPerPixel;
}

// The source pixel under the centre of a target pixel, for a source of
// `sourceExtent` pixels stretched to `targetExtent`.
int sourceIndex(int target, int targetExtent, int sourceExtent)
{
    return int(std::min<qint64>(
        (2 * qint64(target) + 1) * sourceExtent / (2 * qint64(targetExtent)), qint64(sourceExtent) - 1));
}

// The source column under the centre of each of `count` target columns
// from `first` on, for a source of `sourceExtent` columns stretched to
// `targetExtent`, counted in groups of `group` source columns.
std::vector<int> sampledColumns(int first, int count, int targetExtent, int sourceExtent, int group = 1)
{
    std::vector<int> columns(std::size_t(std::max(count, 0)));
    for (int x = 0; x < count; ++x)
        columns[std::size_t(x)] = sourceIndex(first + x, targetExtent, sourceExtent) / group;
    return columns;
}

// The largest size of the same proportions as `size` whose pixels fit the
// budget (the size itself when it fits).
QSize fitting(QSize size, qint64 budget)
{
    if (size.isEmpty() || bytesFor(size) <= budget)
        return size;
    const double scale = std::sqrt(double(budget) / double(bytesFor(size)));
    const qint64 pixels = std::max<qint64>(budget / BytesPerPixel, 1);
    // A side that would round to nothing is one pixel; the other then
    // takes what the budget leaves.
    const int width = int(std::clamp<qint64>(qint64(size.width() * scale), 1, std::min<qint64>(size.width(), pixels)));
    const int height
        = int(std::clamp<qint64>(std::min<qint64>(qint64(size.height() * scale), pixels / width), 1, size.height()));
    return QSize(width, height);
}

// The picture in one of the two formats the plan draws from.
void normalise(QImage& image)
{
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (!image.isNull() && image.format() != format)
        image.convertTo(format);
}

// Brings a decoded band of rows into the format of the picture it fills,
// the picture made at the first band; false when it cannot be made.
bool takeBand(QImage& band, QImage& out, QSize target)
{
    normalise(band);
    if (out.isNull()) {
        out = QImage(target, band.format());
        return !out.isNull();
    }
    if (band.format() != out.format())
        band.convertTo(out.format());
    return true;
}

// Row `y` of the picture takes the pixels of the band's row at its columns.
void sampleRow(const QImage& band, int bandRow, QImage& out, int y, const std::vector<int>& columns)
{
    const auto* from = reinterpret_cast<const QRgb*>(band.constScanLine(bandRow));
    auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (std::size_t x = 0; x < columns.size(); ++x)
        to[x] = from[columns[x]];
}

// An uncompressed BMP file read in bands of the rows a picture of `target`
// pixels sampled from the file's top-left part `covers` takes, each band
// decoded by the image reader's own BMP code as a small file of its own
// (the file's headers and palette with the band's height, then the band's
// rows). Only the band and the result are held, whatever the file's size.
// Null when the file is not such a BMP or cannot be read.
QImage readBmpRows(QFile& file, QSize covers, QSize target, qint64 budget)
{
    constexpr int FileHeader = 14;
    constexpr int InfoHeader = 40; // BITMAPINFOHEADER; later versions extend it
    constexpr qint64 MaxHeaders = 64 * 1024; // headers, colour masks and palette
    constexpr qint64 MaxRowBytes = 64 * 1024 * 1024;
    if (!file.seek(0))
        return {};
    const QByteArray head = file.read(FileHeader + InfoHeader);
    if (head.size() < FileHeader + InfoHeader || !head.startsWith("BM"))
        return {};
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
    const qint64 dataOffset = u32(10);
    const quint32 infoSize = u32(14);
    const qint64 width = qint32(u32(18));
    const qint64 height = qint32(u32(22));
    const int bits = u16(28);
    const quint32 compression = u32(30);
    constexpr quint32 Uncompressed = 0;
    constexpr quint32 BitFields = 3;
    if (infoSize < quint32(InfoHeader) || dataOffset < FileHeader + qint64(infoSize) || dataOffset > MaxHeaders
        || width <= 0 || height == 0 || (compression != Uncompressed && compression != BitFields)
        || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return {};
    const qint64 rows = std::abs(height);
    const bool topDown = height < 0;
    const qint64 stride = (width * bits + 31) / 32 * 4;
    if (stride > MaxRowBytes || width < covers.width() || rows < covers.height()
        || dataOffset + stride * rows > file.size())
        return {};
    if (!file.seek(0))
        return {};
    QByteArray headers = file.read(dataOffset);
    if (headers.size() != dataOffset)
        return {};

    const int bandRows = int(std::clamp<qint64>(bandBytes(budget) / std::max(stride, width * BytesPerPixel), 1, 256));
    const std::vector<int> columns = sampledColumns(0, target.width(), target.width(), covers.width());
    QImage out;
    QByteArray band;
    for (int first = 0; first < target.height(); first += bandRows) {
        const int count = std::min(bandRows, target.height() - first);
        // The band's rows bottom-up, as a BMP of positive height keeps them.
        band.resize(0);
        band.append(headers);
        qToLittleEndian<quint32>(quint32(dataOffset + stride * count), band.data() + 2);
        qToLittleEndian<qint32>(count, band.data() + 22);
        qToLittleEndian<quint32>(quint32(stride * count), band.data() + 34);
        band.resize(qsizetype(dataOffset + stride * count));
        for (int k = 0; k < count; ++k) {
            const qint64 row = sourceIndex(first + k, target.height(), covers.height());
            const qint64 inFile = topDown ? row : rows - 1 - row;
            char* to = band.data() + dataOffset + stride * (count - 1 - k);
            if (!file.seek(dataOffset + stride * inFile) || file.read(to, stride) != stride)
                return {};
        }
        QBuffer device(&band);
        QImageReader reader(&device, "bmp");
        QImage rowsRead = reader.read();
        if (rowsRead.isNull() || rowsRead.height() != count || rowsRead.width() < covers.width())
            return {};
        if (!takeBand(rowsRead, out, target))
            return {};
        for (int k = 0; k < count; ++k)
            sampleRow(rowsRead, k, out, first + k, columns);
    }
    return out;
}

// A JPEG file. A part that fits the budget is decoded alone. A larger one
// is decoded in bands of rows, each at the smallest of the reader's own
// reductions (a half, a quarter, an eighth: each pixel the average of its
// square) that still holds at least the pixels of the reduced picture, and
// the reduced picture takes the pixels it needs from each band: only a band
// and the result are held. The part is cut to a multiple of that reduction
// (a few pixels at its far edges go); `covers` is set to the part shown.
QImage readJpeg(const QString& path, QSize fileSize, QSize& covers, qint64 budget)
{
    if (bytesFor(covers) <= budget) {
        QImageReader reader(path, "jpeg");
        if (covers != fileSize)
            reader.setClipRect(QRect(QPoint(0, 0), covers));
        return reader.read();
    }
    const QSize target = fitting(covers, budget);
    int reduction = 1;
    while (reduction < 8 && covers.width() / (2 * reduction) >= target.width()
        && covers.height() / (2 * reduction) >= target.height())
        reduction *= 2;
    const QSize part(covers.width() / reduction * reduction, covers.height() / reduction * reduction);
    covers = part;
    const int bandRows = reduction
        * int(std::clamp<qint64>(
            bandBytes(budget) / (qint64(part.width() / reduction) * BytesPerPixel), 1, part.height()));
    const std::vector<int> columns = sampledColumns(0, target.width(), target.width(), part.width(), reduction);
    QImage out;
    for (int y = 0; y < target.height();) {
        const int first = sourceIndex(y, target.height(), part.height()) / reduction * reduction;
        const int rows = std::min(bandRows, part.height() - first);
        QImageReader reader(path, "jpeg");
        reader.setClipRect(QRect(0, first, part.width(), rows));
        if (reduction > 1)
            reader.setScaledSize(QSize(part.width() / reduction, rows / reduction));
        QImage band = reader.read();
        if (band.isNull() || band.width() < part.width() / reduction || band.height() < rows / reduction)
            return {};
        if (!takeBand(band, out, target))
            return {};
        for (; y < target.height(); ++y) {
            const int row = sourceIndex(y, target.height(), part.height());
            if (row >= first + rows)
                break;
            sampleRow(band, (row - first) / reduction, out, y, columns);
        }
    }
    return out;
}

// Any other format: decoded whole (at a reduced scale where the reader
// can and the whole passes the budget), then cut to the part. A reader that
// does not tell the size beforehand sets it.
QImage readWhole(QImageReader& reader, QSize& fileSize, QSize& covers, qint64 budget)
{
    if (fileSize.isValid()) {
        const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        if (bytesFor(fileSize) > budget && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(fitting(fileSize, budget));
        else if (limit > 0 && bytesFor(fileSize) > limit)
            return {};
    }
    QImage whole = reader.read();
    if (whole.isNull())
        return {};
    if (!fileSize.isValid()) {
        fileSize = whole.size();
        covers = covers.boundedTo(fileSize);
    }
    normalise(whole);
    // The part of the decoded picture that the plan reaches.
    QSize kept = covers;
    if (whole.size() != fileSize) {
        kept = QSize(int(qint64(covers.width()) * whole.width() / fileSize.width()),
            int(qint64(covers.height()) * whole.height() / fileSize.height()))
                   .expandedTo(QSize(1, 1))
                   .boundedTo(whole.size());
    }
    if (kept != whole.size())
        whole = whole.copy(QRect(QPoint(0, 0), kept));
    if (bytesFor(kept) > budget) {
        const QSize fit = fitting(kept, budget);
        whole = PlanPicture::stretchedPart(whole, fit, QRect(QPoint(0, 0), fit));
    }
    return whole;
}

} // namespace

PlanPicture PlanPicture::read(const QString& path, QSize plan, qint64 budget)
{
    PlanPicture out;
    const QFileInfo info(path);
    if (!info.isFile())
        return out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QImageReader reader(&file);
    const QByteArray format = reader.format();
    QSize fileSize = reader.size();
    // The reader tells a BMP whose rows are stored top-down as of negative
    // height.
    if (format == "bmp" && fileSize.height() < 0)
        fileSize.setHeight(-fileSize.height());
    QSize covers = fileSize.isValid() ? fileSize.boundedTo(plan) : plan;
    if (covers.isEmpty())
        return out;
    QImage image;
    if (format == "bmp" && fileSize.isValid()) {
        const QSize target = fitting(covers, budget);
        // A BMP the reader decodes whole at no more than the budget is read
        // so; a larger one, or one cut to the plan, by its rows.
        if (covers != fileSize || target != covers)
            image = readBmpRows(file, covers, target, budget);
        if (image.isNull() && file.seek(0)) {
            QImageReader whole(&file, "bmp");
            image = readWhole(whole, fileSize, covers, budget);
        }
    } else if (format == "jpeg" && fileSize.isValid()) {
        image = readJpeg(path, fileSize, covers, budget);
    } else {
        image = readWhole(reader, fileSize, covers, budget);
    }
    normalise(image);
    if (image.isNull() || bytesFor(image.size()) > budget)
        return out;
    out.image = image;
    out.fileSize = fileSize;
    out.covers = covers;
    return out;
}

QImage PlanPicture::stretchedPart(const QImage& picture, QSize whole, const QRect& part)
{
    const QRect shown = part.intersected(QRect(QPoint(0, 0), whole));
    if (picture.isNull() || shown.isEmpty())
        return {};
    QImage source = picture;
    normalise(source);
    // At the picture's own size the part is the picture's pixels as they are.
    if (whole == source.size())
        return source.copy(shown);
    const std::vector<int> columns = sampledColumns(shown.left(), shown.width(), whole.width(), source.width());
    QImage out(shown.size(), source.format());
    if (out.isNull())
        return {};
    for (int y = 0; y < shown.height(); ++y)
        sampleRow(source, sourceIndex(shown.top() + y, whole.height(), source.height()), out, y, columns);
    return out;
}

} // namespace qor::monitor
