/*
 * Checks that MessageDecoder rebuilds CNetMessage values from a byte stream however the stream is
 * split. Bytes go in through Append, and Next hands out one finished message at a time or answers
 * NeedMore or Error. Once an error has been reported, it stays. The tests cut a message at every
 * offset, feed streams byte by byte and all at once, and feed inputs that break the count, block,
 * text and whole-message limits. They also check that the limits themselves pass, and two tests
 * watch ExaminedBytes and BufferedBytes to show that arriving parts do not make the decoder reread
 * earlier bytes.
 */
#include "CNetMessage.h"
#include "MessageDecoder.h"
#include "MessageIds.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <vector>

using namespace qor::proto;
using Result = MessageDecoder::Result;

namespace {
// Mixes shorts and texts in one device-state message, so a cut can fall inside a type byte, a
// scalar area, a length form or a text body.
CNetMessage deviceState()
{
    CNetMessage m(MSG_DEVICE_STATE);
    m.AddValue(short(3));
    m.AddValue(QStringLiteral("00101207"));
    m.AddValue(QStringLiteral("2026-12-14 09:00:00 Lobby east"));
    m.AddValue(short(0x10));
    m.AddValue(QStringLiteral("07-Smoke"));
    m.AddValue(QStringLiteral("001-Ground floor"));
    m.AddValue(QStringLiteral("001-012"));
    m.AddValue(short(0));
    return m;
}

// Takes messages until Next answers anything but Message. NeedMore and Error both just end the
// loop, so a caller sees an error only as missing messages. The same m is reused and copied into
// the vector each time.
std::vector<CNetMessage> drain(MessageDecoder& d)
{
    std::vector<CNetMessage> out;
    CNetMessage m;
    while (d.Next(m) == Result::Message)
        out.push_back(m);
    return out;
}
} // namespace

TEST(Decoder, EveryCutYieldsNeedMoreThenTheSameMessage)
{
    const CNetMessage original = deviceState();
    const QByteArray bytes = original.Encode();
    // cut runs from 0 to one short of the size, so the first part is never a whole message; at cut
    // 0 the first part appended is empty.
    for (int cut = 0; cut < bytes.size(); ++cut) {
        MessageDecoder d;
        d.Append(bytes.left(cut));
        CNetMessage m;
        ASSERT_EQ(d.Next(m), Result::NeedMore) << "cut at " << cut;
        d.Append(bytes.mid(cut));
        ASSERT_EQ(d.Next(m), Result::Message) << "cut at " << cut;
        EXPECT_EQ(m, original);
        // After the one message nothing is left, so a third Next must not produce a second
        // message.
        EXPECT_EQ(d.Next(m), Result::NeedMore);
    }
}

TEST(Decoder, ByteByByteAndCoalesced)
{
    QByteArray stream;
    std::vector<CNetMessage> sent;
    // The five status messages differ only in their values, so a lost or swapped message shows in
    // the comparison.
    for (int i = 0; i < 5; ++i) {
        CNetMessage m(MSG_SYSTEM_STATUS);
        m.AddValue(short(i));
        m.AddValue(short(SYSEVT_PANEL));
        m.AddValue(long(0x100 + i));
        sent.push_back(m);
        stream += m.Encode();
    }
    MessageDecoder single;
    std::vector<CNetMessage> got;
    // Each byte is its own Append, and the decoder is drained after every byte so a message is
    // taken as soon as its last byte arrives.
    for (char c : stream) {
        single.Append(&c, 1);
        for (const CNetMessage& m : drain(single))
            got.push_back(m);
    }
    EXPECT_EQ(got, sent);

    // A fresh decoder gets all five at once and must hand them out in order from one buffer.
    MessageDecoder whole;
    whole.Append(stream);
    EXPECT_EQ(drain(whole), sent);
}

struct BadInput {
    const char* name;
    QByteArray bytes;
};

class DecoderRefuses : public ::testing::TestWithParam<BadInput>
{
};

// Each named input is given whole, and the first Next must fail with a non-empty text. Appending a
// valid eight-byte message (id 1, no values) afterwards still gives Error, so the decoder does not
// recover once it has failed.
TEST_P(DecoderRefuses, OverLimitIsAnError)
{
    MessageDecoder d;
    d.Append(GetParam().bytes);
    CNetMessage m;
    EXPECT_EQ(d.Next(m), Result::Error);
    EXPECT_TRUE(d.HasError());
    EXPECT_FALSE(d.ErrorText().isEmpty());
    d.Append(CNetMessage(1).Encode());
    EXPECT_EQ(d.Next(m), Result::Error); // stays in error
}

// Each test name comes from its case's name field, which therefore holds only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Decoder, DecoderRefuses,
    ::testing::Values(BadInput { "negative_count", QByteArray::fromHex("01000000FFFFFFFF") },
        BadInput { "too_many_values", QByteArray::fromHex("0100000001040000") },
        BadInput { "negative_block", QByteArray::fromHex("01000000010000000BFFFFFFFF") },
        BadInput { "huge_block", QByteArray::fromHex("01000000010000000B01001000") },
        BadInput { "huge_string", QByteArray::fromHex("01000000010000000AFFFFFF01001000") },
        BadInput { "huge_wide_string", QByteArray::fromHex("01000000010000000AFFFEFFFFFFFF01000800") }),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// Exactly MAX_MESSAGE_VALUES values, and then a block of exactly MAX_VALUE_BYTES, must both pass,
// so both limits are inclusive. The second message goes through the same decoder, which also shows
// that the decoder carries on after handing out a message.
TEST(Decoder, LimitsThemselvesAreAccepted)
{
    CNetMessage m(2);
    for (int i = 0; i < MAX_MESSAGE_VALUES; ++i)
        m.AddValue(short(i));
    MessageDecoder d;
    d.Append(m.Encode());
    CNetMessage back;
    ASSERT_EQ(d.Next(back), Result::Message);
    EXPECT_EQ(back.GetCount(), MAX_MESSAGE_VALUES);

    CNetMessage big(2);
    big.AddValue(QByteArray(MAX_VALUE_BYTES, 'x'));
    d.Append(big.Encode());
    ASSERT_EQ(d.Next(back), Result::Message);
    EXPECT_EQ(back.ValueAt(0).Block().GetSize(), MAX_VALUE_BYTES);
}

// The value limit holds for a text in the UTF-8 form it is sent on in; a
// text that grows past it on the way would be refused by the next receiver.
TEST(Decoder, TextLimitCountsTheBytesTheTextIsSentOnIn)
{
    // Builds message 3 with one value of type 0x0A, the text type, whose length form and body the
    // caller supplies.
    const auto textMessage = [](const QByteArray& lengthForm, const QByteArray& body) {
        return QByteArray::fromHex("03000000"
                                   "01000000"
                                   "0A")
            + lengthForm + body;
    };
    // Writes the 32-bit length little-endian, whatever the host's byte order.
    const auto u32 = [](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&le), 4);
    };
    // Each bad byte becomes U+FFFD, 3 bytes; each UTF-16 euro sign 3 bytes.
    const int fits = MAX_VALUE_BYTES / 3;
    // 0xFF, then 0xFFFF, then a 32-bit length is the long length form; every body byte is 0xFF,
    // which is not valid UTF-8.
    const auto badBytes
        = [&](int n) { return textMessage(QByteArray::fromHex("FFFFFF") + u32(n), QByteArray(n, '\xFF')); };
    // The wide form is 0xFF and the 0xFFFE marker, then 0xFFFF and a 32-bit count of UTF-16 units.
    // Each unit AC 20 is U+20AC stored little-endian.
    const auto euros = [&](int n) {
        QByteArray body;
        for (int i = 0; i < n; ++i)
            body += QByteArray::fromHex("AC20");
        return textMessage(QByteArray::fromHex("FFFEFFFFFFFF") + u32(n), body);
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        Result expected;
    };
    // fits is MAX_VALUE_BYTES / 3 rounded down, so fits * 3 bytes stay within the limit while
    // (fits + 1) * 3 bytes pass it, whatever the remainder.
    const Case cases[] = {
        { "bad bytes that fit", badBytes(fits), Result::Message },
        { "one bad byte more", badBytes(fits + 1), Result::Error },
        { "UTF-16 that fits", euros(fits), Result::Message },
        { "one UTF-16 unit more", euros(fits + 1), Result::Error },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageDecoder d;
        d.Append(c.bytes);
        CNetMessage m;
        ASSERT_EQ(d.Next(m), c.expected);
        // An accepted text is encoded again and read by a fresh decoder, showing that its UTF-8
        // form stays within the limit when the message is sent on.
        if (c.expected == Result::Message) {
            MessageDecoder again;
            again.Append(m.Encode());
            CNetMessage back;
            ASSERT_EQ(again.Next(back), Result::Message);
            EXPECT_EQ(back, m);
        }
    }
}

TEST(Decoder, PartialMessageMayNotGrowWithoutBound)
{
    // Five values that each announce the largest block: the message would
    // pass the whole-message limit before it completes.
    QByteArray head = QByteArray::fromHex("0200000005000000");
    MessageDecoder d;
    d.Append(head);
    // Next is called after each block, and the loop ends early as soon as Next stops answering
    // NeedMore.
    QByteArray block = QByteArray::fromHex("0B00001000") + QByteArray(MAX_VALUE_BYTES, 'z');
    CNetMessage m;
    Result r = Result::NeedMore;
    for (int i = 0; i < 5 && r == Result::NeedMore; ++i) {
        d.Append(block);
        r = d.Next(m);
    }
    EXPECT_EQ(r, Result::Error);
}

TEST(Decoder, AMessageInSmallPartsIsReadInWorkInProportionToItsBytes)
{
    // Large texts first, then many small values: each part that arrives
    // must not make the decoder read the texts again.
    CNetMessage original(MSG_FILE_TRANSFER);
    // Each text is 16 characters short of the value limit and uses one UTF-8 byte per Latin-1
    // character, so each text stays within the limit.
    for (int i = 0; i < 3; ++i)
        original.AddValue(QString(MAX_VALUE_BYTES - 16, QLatin1Char('a' + i)));
    for (int i = 0; i < 1000; ++i)
        original.AddValue(short(i));
    const QByteArray bytes = original.Encode();
    ASSERT_LE(bytes.size(), MAX_MESSAGE_BYTES);

    struct Case {
        const char* name;
        qsizetype part;
    };
    for (const Case& c : { Case { "parts of 1000 bytes", 1000 }, Case { "parts of 3 bytes", 3 } }) {
        MessageDecoder d;
        CNetMessage m;
        std::vector<CNetMessage> got;
        // The large texts in one go, then the small values in small parts.
        const qsizetype smallFrom = bytes.size() - 1000 * 9;
        // A short value is a type byte plus an eight-byte area, 9 bytes, so the last 1000 * 9 =
        // 9000 bytes are the small values. Three-byte parts start only after the texts have been
        // appended in one piece, while thousand-byte parts cover the whole message from offset 0.
        if (c.part < 100)
            d.Append(bytes.left(smallFrom));
        for (qsizetype at = c.part < 100 ? smallFrom : 0; at < bytes.size(); at += c.part) {
            d.Append(bytes.mid(at, c.part));
            const Result r = d.Next(m);
            ASSERT_NE(r, Result::Error) << c.name << ": " << d.ErrorText().toStdString();
            if (r == Result::Message)
                got.push_back(m);
        }
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_TRUE(got[0] == original) << c.name;
        // ExaminedBytes of at most twice the size means each part costs work for its own bytes
        // rather than a rescan of what is buffered. BufferedBytes of 0 means the message was taken
        // whole with nothing left over.
        EXPECT_LE(d.ExaminedBytes(), 2 * bytes.size()) << c.name;
        EXPECT_EQ(d.BufferedBytes(), 0) << c.name;
    }
}

TEST(Decoder, TheMessageLimitHoldsHoweverTheBytesArrive)
{
    // Five values of a little under 1 MiB: over 4 MiB in all.
    CNetMessage big(MSG_FILE_TRANSFER);
    for (int i = 0; i < 5; ++i)
        big.AddValue(QByteArray(MAX_VALUE_BYTES - 100, 'z'));
    const QByteArray bytes = big.Encode();
    ASSERT_GT(bytes.size(), MAX_MESSAGE_BYTES);
    // The message is fed once whole and once in 64 KiB parts; either way Next must answer Error by
    // the last part.
    for (const qsizetype part : { bytes.size(), qsizetype(65536) }) {
        MessageDecoder d;
        CNetMessage m;
        Result r = Result::NeedMore;
        for (qsizetype at = 0; at < bytes.size() && r == Result::NeedMore; at += part) {
            d.Append(bytes.mid(at, part));
            r = d.Next(m);
        }
        EXPECT_EQ(r, Result::Error) << "parts of " << part;
        EXPECT_TRUE(d.HasError());
    }
}
