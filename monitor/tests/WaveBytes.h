#pragma once

// Wave files built byte by byte for the tests of the wave reader.
#include <QByteArray>

namespace wavetest {

inline QByteArray le(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A chunk, padded to an even length; statedSize, when given, is the size
// its header claims instead of the body's.
inline QByteArray chunk(const QByteArray& id, const QByteArray& body, qint64 statedSize = -1)
{
    QByteArray out = id + le(quint32(statedSize < 0 ? body.size() : statedSize), 4) + body;
    if (body.size() % 2)
        out += char(0);
    return out;
}

inline QByteArray fmtChunk(int tag, int channels, int rate, int bits)
{
    const int frame = channels * bits / 8;
    return chunk("fmt ", le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * frame, 4) + le(frame, 2) + le(bits, 2));
}

inline QByteArray riff(const QByteArray& chunks)
{
    return "RIFF" + le(quint32(4 + chunks.size()), 4) + "WAVE" + chunks;
}

} // namespace wavetest
