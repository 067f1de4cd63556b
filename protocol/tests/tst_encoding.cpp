/*
 * Pins the wire form that CNetMessage::Encode writes and checks that MessageDecoder reads it back.
 * The tests show a four-byte little-endian id and value count. After that, each value is a type
 * byte followed by an eight-byte scalar area, a text with a length form, or a block with a
 * four-byte length. Texts are counted in UTF-8 bytes on the way out, and the decoder also reads a
 * wide UTF-16 form, replacing broken surrogate halves and keeping a leading U+FEFF.
 */
#include "CArchive.h"
#include "CNetMessage.h"
#include "MessageDecoder.h"
#include "MessageIds.h"

#include <gtest/gtest.h>

using namespace qor::proto;

namespace {
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// Decodes bytes that must hold exactly one message. EXPECT rather than ASSERT lets the calling
// test go on and compare whatever m holds. A BufferedBytes of 0 shows no bytes were left over.
CNetMessage decodeOne(const QByteArray& bytes)
{
    MessageDecoder d;
    d.Append(bytes);
    CNetMessage m;
    EXPECT_EQ(d.Next(m), MessageDecoder::Result::Message);
    EXPECT_EQ(d.BufferedBytes(), 0);
    return m;
}
} // namespace

TEST(Encoding, ServerPingWithTick1000)
{
    CNetMessage ping(MSG_SYS_SERVER_PING);
    ping.AddValue(1000L);
    // 1000 is 0x3E8, so after type byte 07 the long's area is E8 03 followed by six zero bytes.
    EXPECT_EQ(ping.Encode(),
        hex("FDFFFFFF"
            "01000000"
            "07"
            "E803000000000000"));
}

TEST(Encoding, MessageWithoutValuesIsEightBytes)
{
    CNetMessage m(MSG_SYS_SERVER_STOP);
    // The id is followed by a count of zero, and no value bytes follow.
    EXPECT_EQ(m.Encode(), hex("FFFFFFFF00000000"));
    EXPECT_EQ(decodeOne(m.Encode()), m);
}

TEST(Encoding, ScalarsFillTheEightByteArea)
{
    CNetMessage m(4);
    m.AddValue(short(-2));
    m.AddValue(int(0x01020304));
    // -2 as a short is 0xFFFE, written FE FF and then zero-filled, not sign-extended, across the
    // eight-byte area. 0x01020304 goes out little-endian as 04 03 02 01.
    EXPECT_EQ(m.Encode(),
        hex("04000000"
            "02000000"
            "03"
            "FEFF000000000000"
            "05"
            "0403020100000000"));
}

// A text length, and the length-form bytes expected right after the type byte.
struct StringCase {
    int length;
    QByteArray prefix;
};

class StringLengths : public ::testing::TestWithParam<StringCase>
{
};

TEST_P(StringLengths, LengthFormAndRoundTrip)
{
    const StringCase c = GetParam();
    const QString text(c.length, QLatin1Char('a'));
    CNetMessage m(3);
    m.AddValue(text);
    const QByteArray bytes = m.Encode();
    // The size is 8 header bytes, 1 type byte, the length form and one UTF-8 byte per 'a', so the
    // length form starts at offset 9.
    ASSERT_EQ(bytes.size(), 8 + 1 + c.prefix.size() + c.length);
    EXPECT_EQ(bytes.mid(9, c.prefix.size()), c.prefix);
    QString back;
    decodeOne(bytes).GetValue(0, back);
    EXPECT_EQ(back, text);
}

// Below 255 the length is one byte, and from 255 to 65533 it is 0xFF then a 16-bit length. From
// 65534 it is 0xFF, 0xFFFF, then a 32-bit length, so 70000 = 0x11170 is written 70 11 01 00.
INSTANTIATE_TEST_SUITE_P(Encoding, StringLengths,
    ::testing::Values(StringCase { 0, hex("00") }, StringCase { 254, hex("FE") }, StringCase { 255, hex("FFFF00") },
        StringCase { 65533, hex("FFFDFF") }, StringCase { 65534, hex("FFFFFFFEFF0000") },
        StringCase { 70000, hex("FFFFFF70110100") }),
    [](const ::testing::TestParamInfo<StringCase>& info) { return "length_" + std::to_string(info.param.length); });

TEST(Encoding, StringLengthCountsUtf8Bytes)
{
    CNetMessage m(3);
    m.AddValue(QStringLiteral("火警")); // two characters, six bytes
    const QByteArray bytes = m.Encode();
    // After type 0x0A comes a length of 6: the UTF-8 bytes, not the two characters.
    EXPECT_EQ(bytes.mid(8), hex("0A06") + QStringLiteral("火警").toUtf8());
}

TEST(Encoding, WideStringMarkerIsReadAsText)
{
    // 0xFF 0xFFFE, then a one-byte length of 2 characters, then UTF-16LE.
    const QByteArray bytes = hex("03000000"
                                 "01000000"
                                 "0A"
                                 "FFFEFF"
                                 "02"
                                 "41004200");
    QString text;
    decodeOne(bytes).GetValue(0, text);
    EXPECT_EQ(text, QStringLiteral("AB"));
}

TEST(Encoding, WideStringWithHalfASurrogatePairIsMadeValid)
{
    // A lone high half, a whole pair (U+1F525) and a lone low half.
    const QByteArray bytes = hex("03000000"
                                 "01000000"
                                 "0A"
                                 "FFFEFF"
                                 "05"
                                 "3DD8"
                                 "4100"
                                 "3DD825DD"
                                 "25DD");
    const CNetMessage m = decodeOne(bytes);
    QString text;
    m.GetValue(0, text);
    EXPECT_EQ(text, QString(QChar(0xFFFD)) + QStringLiteral("A\U0001F525") + QChar(0xFFFD));
    // Sent on, it arrives as the same text.
    EXPECT_EQ(decodeOne(m.Encode()), m);
}

TEST(Encoding, TextStartingWithZeroWidthNoBreakSpaceKeepsIt)
{
    // U+FEFF first, as UTF-8 (a byte-order mark to some readers) and in the
    // wide form: the text that arrives is the text that was sent.
    const QString text = QString(QChar(0xFEFF)) + QStringLiteral("A");
    // In the UTF-8 case the length is 4 bytes for EF BB BF 41, and in the wide case it is 2 units,
    // FEFF and 0041. Decoding must not drop the leading U+FEFF, and re-encoding must keep it.
    for (const QByteArray& bytes : { hex("03000000"
                                         "01000000"
                                         "0A"
                                         "04"
                                         "EFBBBF41"),
             hex("03000000"
                 "01000000"
                 "0A"
                 "FFFEFF"
                 "02"
                 "FFFE4100") }) {
        const CNetMessage m = decodeOne(bytes);
        QString got;
        m.GetValue(0, got);
        EXPECT_EQ(got, text) << bytes.toHex().toStdString();
        EXPECT_EQ(decodeOne(m.Encode()), m) << bytes.toHex().toStdString();
    }
}

TEST(Encoding, ZeroByteBlock)
{
    CNetMessage m(2);
    // A null pointer with size zero gives a valid empty block: type 0x0B and a four-byte length of
    // zero, which decodes with a null data pointer.
    m.AddValue(static_cast<const void*>(nullptr), 0);
    const QByteArray bytes = m.Encode();
    EXPECT_EQ(bytes,
        hex("02000000"
            "01000000"
            "0B"
            "00000000"));
    const CNetMessage back = decodeOne(bytes);
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.ValueAt(0).Type(), VALUE_TYPE_BYTES);
    EXPECT_EQ(back.ValueAt(0).Block().GetSize(), 0);
    EXPECT_EQ(back.ValueAt(0).Block().GetData(), nullptr);
}

TEST(Encoding, ByteBlockRoundTrip)
{
    // The 40960 bytes are i * 7 cut to a char, so the block holds varied values rather than one
    // repeated byte.
    QByteArray data(40960, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    CNetMessage m(MSG_FILE_TRANSFER);
    m.AddValue(QStringLiteral("a.bmp"));
    m.AddValue(QStringLiteral("FileData"));
    m.AddValue(long(data.size()));
    m.AddValue(data);
    const CNetMessage back = decodeOne(m.Encode());
    EXPECT_EQ(back, m);
    QByteArray out;
    back.GetValue(3, out);
    EXPECT_EQ(out, data);
}

TEST(Encoding, UnknownTypeCodeCarriesEightBytes)
{
    // Type 9 has no other use in the tests, yet the decoder still takes its eight bytes. The
    // following long (type 07, value 5) proves this by reading back correctly, and re-encoding
    // gives the same bytes.
    const QByteArray bytes = hex("05000000"
                                 "02000000"
                                 "09"
                                 "0102030405060708"
                                 "07"
                                 "0500000000000000");
    const CNetMessage m = decodeOne(bytes);
    ASSERT_EQ(m.GetCount(), 2);
    EXPECT_EQ(m.ValueAt(0).Type(), 9);
    long v = 0;
    m.GetValue(1, v);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(m.Encode(), bytes);
}
