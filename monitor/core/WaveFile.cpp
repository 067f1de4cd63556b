/*
 * Reads a RIFF/WAVE file of integer PCM by walking its chunks. The "fmt " chunk sets the channels,
 * the rate and the sample width. The first "data" chunk after it supplies the samples, trimmed to
 * whole frames. Anything malformed, out of range or out of order gives no result. read opens only
 * a regular file no larger than MaxFileBytes.
 */
#include "WaveFile.h"

#include "RegularFile.h"

#include <QFile>
#include <QtEndian>

namespace qor::monitor {

namespace {

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

constexpr quint16 IntegerPcm = 1;
constexpr qint64 ChunkHeaderBytes = 8;
constexpr qint64 FormatBytes = 16;

} // namespace

std::optional<WaveFile> WaveFile::parse(const QByteArray& bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;

    std::optional<WaveFile> format;
    // Sizes are counted in 64 bits: a chunk may claim up to 4 GiB.
    const qint64 end = bytes.size();
    qint64 at = 12;
    // Each chunk is an 8-byte header (a four-byte id, then a little-endian size) followed by its
    // body. A body claimed past the end of the bytes rejects the file.
    while (at + ChunkHeaderBytes <= end) {
        const char* header = bytes.constData() + at;
        const qint64 size = le32(header + 4);
        const qint64 body = at + ChunkHeaderBytes;
        if (size > end - body)
            return std::nullopt;
        const char* p = bytes.constData() + body;
        if (QByteArrayView(header, 4) == "fmt ") {
            if (size < FormatBytes || le16(p) != IntegerPcm)
                return std::nullopt;
            WaveFile f;
            f.m_channels = le16(p + 2);
            const quint32 rate = le32(p + 4);
            f.m_bitsPerSample = le16(p + 14);
            if (f.m_channels < 1 || f.m_channels > MaxChannels || rate == 0 || rate > quint32(MaxSampleRate)
                || (f.m_bitsPerSample != 8 && f.m_bitsPerSample != 16 && f.m_bitsPerSample != 32))
                return std::nullopt;
            f.m_sampleRate = int(rate);
            format = f;
        } else if (QByteArrayView(header, 4) == "data") {
            if (!format)
                return std::nullopt;
            // Half a frame at the end is left out.
            const qint64 whole = size - size % format->bytesPerFrame();
            if (whole <= 0)
                return std::nullopt;
            format->m_samples = bytes.mid(body, whole);
            return format;
        }
        at = body + size + (size & 1); // chunks are padded to an even length
    }
    return std::nullopt;
}

std::optional<WaveFile> WaveFile::read(const QString& path)
{
    QFile file;
    if (openRegularFile(path, file, QIODevice::ReadOnly) != RegularFileRead::Read || file.size() > MaxFileBytes)
        return std::nullopt;
    return parse(file.read(MaxFileBytes));
}

} // namespace qor::monitor
