#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace qor::facp {

// One frame of the serial protocol between the driver and a panel (see
// driver/PROTOCOL.md). On the line a frame is STX, the escaped body, ETX;
// the body is address, sequence, type, payload length, payload and the
// CRC-16 of everything before it.
struct LinkFrame {
    quint8 address = 0;
    quint8 sequence = 0;
    quint8 type = 0;
    QByteArray payload;

    bool operator==(const LinkFrame&) const = default;
};

namespace frame {
inline constexpr quint8 STX = 0x02;
inline constexpr quint8 ETX = 0x03;
inline constexpr quint8 DLE = 0x10;
inline constexpr quint8 ESCAPE_XOR = 0x20;
inline constexpr int MAX_PAYLOAD = 255;
inline constexpr int HEADER_BYTES = 4; // address, sequence, type, length
inline constexpr int CRC_BYTES = 2;

// Requests of the driver.
inline constexpr quint8 HELLO = 0x01;
inline constexpr quint8 POLL = 0x02;
inline constexpr quint8 RESET = 0x10;
inline constexpr quint8 MUTE = 0x11;
inline constexpr quint8 CLEAR = 0x12;
inline constexpr quint8 SET_TIME = 0x13;
inline constexpr quint8 SET_STATE = 0x14;
inline constexpr quint8 SET_DEVICE_STATE = 0x15;
inline constexpr quint8 COMMAND = 0x16;
// Replies of a panel.
inline constexpr quint8 ACK = 0x80;
inline constexpr quint8 NAK = 0x81;
// Every reply's payload begins with the request type (1) and the panel's
// session number (2): a panel picks a new session number each time it
// starts.
inline constexpr int REPLY_HEAD_BYTES = 3;
} // namespace frame

// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF).
quint16 crc16(const QByteArray& bytes);

// The frame as it goes on the line. A payload over MAX_PAYLOAD gives an
// empty array: such a frame cannot be sent.
QByteArray encodeFrame(const LinkFrame& frame);

// Big-endian numbers inside payloads.
void appendUint16(QByteArray& out, quint16 value);
void appendInt32(QByteArray& out, qint32 value);
quint16 readUint16(const QByteArray& in, qsizetype offset);
qint32 readInt32(const QByteArray& in, qsizetype offset);

} // namespace qor::facp
