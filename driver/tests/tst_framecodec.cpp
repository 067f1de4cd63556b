/*
 * Tests the serial link framing: the CRC-16, how encodeFrame turns a LinkFrame into
 * STX/ETX-delimited bytes with DLE escaping, and how FrameDecoder gets frames back from bytes that
 * arrive whole or in pieces. They also cover recovery from damaged frames and noise, and how
 * PanelEventRecord encodes and decodes records. Each test builds wire bytes with encodeFrame or by
 * hand and appends them to a fresh decoder. decodeAll then drains that decoder.
 */
#include "FrameDecoder.h"
#include "LinkFrame.h"
#include "PanelEventRecord.h"

#include <QString>
#include <gtest/gtest.h>

#include <vector>

using namespace qor::facp;

namespace {

// Calls next until it returns NeedMore, which is not recorded, and collects every other result in
// order. When frames is null, only the results are kept.
std::vector<FrameDecoder::Result> decodeAll(FrameDecoder& decoder, std::vector<LinkFrame>* frames)
{
    std::vector<FrameDecoder::Result> results;
    // The same LinkFrame is reused on every call and is copied out only when next reports Frame.
    LinkFrame f;
    for (;;) {
        const auto r = decoder.next(f);
        if (r == FrameDecoder::Result::NeedMore)
            return results;
        results.push_back(r);
        if (r == FrameDecoder::Result::Frame && frames)
            frames->push_back(f);
    }
}

} // namespace

TEST(FrameCodec, CrcMatchesTheStandardCheckValue)
{
    // CRC-16/CCITT-FALSE of "123456789" is 0x29B1.
    EXPECT_EQ(crc16(QByteArray("123456789")), 0x29B1);
    // With no input, the result is the CRC's initial value, 0xFFFF.
    EXPECT_EQ(crc16(QByteArray()), 0xFFFF);
}

TEST(FrameCodec, KnownFrameOnTheLine)
{
    // address 1, sequence 7, POLL, payload 00 05; CRC over 01 07 02 02 00 05.
    const LinkFrame f { 1, 7, frame::POLL, QByteArray("\x00\x05", 2) };
    // The CRC covers the unescaped address, sequence, type, length and payload, with no STX or
    // ETX.
    const QByteArray body = QByteArray("\x01\x07\x02\x02\x00\x05", 6);
    const quint16 crc = crc16(body);
    QByteArray expected;
    expected.append('\x02');
    expected.append('\x01');
    expected.append('\x07');
    expected.append("\x10\x22", 2); // the type 0x02 is STX and goes escaped
    expected.append("\x10\x22", 2); // and so does the length 2
    expected.append("\x00\x05", 2);
    // The CRC goes high byte first and is escaped like the body: a special byte b becomes DLE
    // followed by b XOR 0x20, so 0x02 becomes 10 22.
    for (quint8 b : { quint8(crc >> 8), quint8(crc & 0xFF) }) {
        if (b == 0x02 || b == 0x03 || b == 0x10) {
            expected.append('\x10');
            expected.append(char(b ^ 0x20));
        } else {
            expected.append(char(b));
        }
    }
    expected.append('\x03');
    EXPECT_EQ(encodeFrame(f).toHex(' '), expected.toHex(' '));
}

TEST(FrameCodec, RoundTripTable)
{
    QByteArray allBytes;
    for (int i = 0; i < 255; ++i)
        allBytes.append(char(i));
    const std::vector<LinkFrame> table = {
        { 1, 0, frame::HELLO, QByteArray("\x19\x00\x00\x01\xBD", 5) }, { 255, 255, frame::ACK, QByteArray() },
        { 2, 3, frame::NAK, QByteArray("\x02\x03", 2) }, // special bytes everywhere
        { 0x10, 0x10, frame::POLL, QByteArray("\x10\x10", 2) }, // DLE as address and sequence
        { 7, 9, frame::ACK, allBytes }, // longest payload, every byte value
    };
    for (const LinkFrame& f : table) {
        SCOPED_TRACE(f.payload.toHex().toStdString());
        const QByteArray wire = encodeFrame(f);
        ASSERT_FALSE(wire.isEmpty());
        // No STX or ETX may appear inside a frame.
        EXPECT_EQ(wire.count('\x02'), 1);
        EXPECT_EQ(wire.count('\x03'), 1);
        FrameDecoder whole;
        whole.append(wire);
        std::vector<LinkFrame> frames;
        EXPECT_EQ(decodeAll(whole, &frames), std::vector { FrameDecoder::Result::Frame });
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], f);

        // Byte by byte, as a slow line delivers it.
        FrameDecoder slow;
        frames.clear();
        // The frame can complete only on the final ETX, so frames collects results across the
        // calls.
        for (char c : wire) {
            slow.append(QByteArray(1, c));
            decodeAll(slow, &frames);
        }
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], f);
    }
    // encodeFrame refuses an oversized payload by returning an empty array instead of a shortened
    // frame.
    EXPECT_TRUE(encodeFrame({ 1, 1, frame::ACK, QByteArray(256, 'x') }).isEmpty());
}

TEST(FrameCodec, CorruptFramesAreReportedAndTheNextFrameSurvives)
{
    const LinkFrame good { 1, 2, frame::ACK, QByteArray("\x11", 1) };
    const QByteArray wire = encodeFrame(good);

    // XOR with 0x40 changes one byte and leaves the frame's length unchanged.
    auto flip = [&](qsizetype index) {
        QByteArray w = wire;
        w[index] = char(w.at(index) ^ 0x40);
        return w;
    };
    QByteArray badEscape = wire;
    // 0x41 XOR 0x20 is 0x61, which is not one of the three special bytes, so this escape is
    // invalid.
    badEscape.insert(2, "\x10\x41", 2);
    QByteArray wrongLength;
    {
        // Length byte says 1 while two payload bytes follow; CRC made to fit.
        QByteArray body("\x01\x05\x80\x01\x11\x12", 6);
        appendUint16(body, crc16(body));
        wrongLength = QByteArray(1, '\x02') + body + QByteArray(1, '\x03');
    }
    QByteArray tooShort("\x02\x01\x05\x03", 4);
    QByteArray tooLong = QByteArray(1, '\x02') + QByteArray(400, 'a') + QByteArray(1, '\x03');
    // Only the address and sequence are left before the ETX, with no type or length.
    QByteArray cutShort = wire.left(wire.size() - 3); // a new STX follows at once
    // The final ETX becomes DLE ETX, so the frame ends inside an escape and never sees an ETX.
    QByteArray escapeBeforeEnd = wire.left(wire.size() - 1) + QByteArray("\x10\x03", 2);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> table = {
        { "payload bit flipped", flip(5) },
        { "crc bit flipped", flip(wire.size() - 2) },
        { "bad escape", badEscape },
        { "length does not match", wrongLength },
        { "shorter than a header", tooShort },
        { "longer than any frame", tooLong },
        { "cut short by a new frame", cutShort },
        { "escape before ETX", escapeBeforeEnd },
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        FrameDecoder decoder;
        // A good frame follows each case, so exactly one Corrupt followed by one Frame shows the
        // decoder resynchronises on the next STX.
        decoder.append(c.bytes + wire);
        std::vector<LinkFrame> frames;
        const auto results = decodeAll(decoder, &frames);
        EXPECT_EQ(results, (std::vector { FrameDecoder::Result::Corrupt, FrameDecoder::Result::Frame }));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], good);
    }
}

TEST(FrameCodec, NoiseOutsideFramesIsSkipped)
{
    const LinkFrame good { 3, 4, frame::NAK, QByteArray("\x10\x05", 2) };
    FrameDecoder decoder;
    // The noise count of 9 is "noise" (5), then 03 and 10 (2), then FF and 03 between the frames
    // (2). Bytes outside frames are counted but never reported as Corrupt.
    decoder.append(QByteArray("noise\x03\x10", 7) + encodeFrame(good) + QByteArray("\xFF\x03", 2) + encodeFrame(good));
    std::vector<LinkFrame> frames;
    EXPECT_EQ(decodeAll(decoder, &frames), (std::vector { FrameDecoder::Result::Frame, FrameDecoder::Result::Frame }));
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(decoder.noiseBytes(), 9);
}

TEST(FrameCodec, EventRecords)
{
    PanelEventRecord r { 0xABCD, 200, 0x402, -5, QByteArray("00100112") };
    // A leading 0x00 byte checks that decode starts at the given offset, here 1.
    const QByteArray bytes = QByteArray("\x00", 1) + r.encode();
    const auto back = PanelEventRecord::decode(bytes, 1);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, r);

    // Texts are cut on a character boundary: 100 two-byte characters fit,
    // the 101st does not.
    PanelEventRecord longText { 1, 1, 6, 0, QString(101, QChar(0x00E9)).toUtf8() };
    const auto cut = PanelEventRecord::decode(longText.encode(), 0);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(QString::fromUtf8(cut->text), QString(100, QChar(0x00E9)));

    // Damaged records are refused: short, serial 0, text length beyond the end.
    EXPECT_FALSE(PanelEventRecord::decode(r.encode().left(5), 0));
    EXPECT_FALSE(PanelEventRecord::decode(PanelEventRecord { 0, 1, 1, 0, {} }.encode(), 0));
    QByteArray overlong = r.encode();
    // This writes 50 at byte 11, which is more than the 8 text bytes that follow.
    overlong[11] = char(50);
    EXPECT_FALSE(PanelEventRecord::decode(overlong, 0));
    // One extra byte after the record also fails, so the record must end exactly at the end of the
    // buffer.
    EXPECT_FALSE(PanelEventRecord::decode(r.encode() + "x", 0));
}
