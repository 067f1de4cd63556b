/*
 * Builds the line form of a frame. encodeFrame() writes the four header bytes, the payload and a
 * big-endian CRC-16 over them, then stuffs each STX, ETX or DLE as DLE followed by the byte XOR
 * 0x20, which FrameDecoder undoes. The integer helpers write and read the most significant byte
 * first.
 */
#include "LinkFrame.h"

namespace qor::facp {

quint16 crc16(const QByteArray& bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        // Bytes enter at the top of the register and shift out MSB-first, with no reflection and
        // no final XOR.
        crc ^= quint16(quint8(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray encodeFrame(const LinkFrame& frame)
{
    if (frame.payload.size() > frame::MAX_PAYLOAD)
        return {};
    QByteArray body;
    body.reserve(frame::HEADER_BYTES + frame.payload.size() + frame::CRC_BYTES);
    body.append(char(frame.address));
    body.append(char(frame.sequence));
    body.append(char(frame.type));
    // Fits one byte because of the size check above.
    body.append(char(quint8(frame.payload.size())));
    body.append(frame.payload);
    // The CRC covers the unescaped header and payload and is computed before stuffing.
    appendUint16(body, crc16(body));

    QByteArray out;
    // Worst case: every body byte escaped, plus STX and ETX.
    out.reserve(body.size() * 2 + 2);
    out.append(char(frame::STX));
    for (char c : body) {
        const quint8 b = quint8(c);
        // For example, a body byte 0x03 goes out as 0x10 0x23.
        if (b == frame::STX || b == frame::ETX || b == frame::DLE) {
            out.append(char(frame::DLE));
            out.append(char(b ^ frame::ESCAPE_XOR));
        } else {
            out.append(c);
        }
    }
    out.append(char(frame::ETX));
    return out;
}

void appendUint16(QByteArray& out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

void appendInt32(QByteArray& out, qint32 value)
{
    // Shifting the unsigned copy keeps negative values well defined; for example, -1 gives four
    // 0xFF bytes.
    const quint32 v = quint32(value);
    out.append(char(v >> 24));
    out.append(char((v >> 16) & 0xFF));
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

quint16 readUint16(const QByteArray& in, qsizetype offset)
{
    // The caller must make sure two bytes exist at offset.
    return quint16((quint8(in.at(offset)) << 8) | quint8(in.at(offset + 1)));
}

qint32 readInt32(const QByteArray& in, qsizetype offset)
{
    const quint32 v = (quint32(quint8(in.at(offset))) << 24) | (quint32(quint8(in.at(offset + 1))) << 16)
        | (quint32(quint8(in.at(offset + 2))) << 8) | quint32(quint8(in.at(offset + 3)));
    // Converts back to signed, so FF FF FF FF reads as -1.
    return qint32(v);
}

} // namespace qor::facp
