/*
 * Checks CNetMessage's typed getters and its copies. Out-of-range indexes leave outputs alone, and
 * getters of another type report false but still copy from the eight-byte scalar area. Longs
 * travel as 32 bits, byte reads stop at the caller's maximum, and copies own their data.
 */
#include "CNetMessage.h"
#include "MessageDecoder.h"
#include "MessageIds.h"

#include <gtest/gtest.h>

using namespace qor::proto;

TEST(Message, ShortGetterSignExtends)
{
    CNetMessage m(5);
    // 0x8001 as a short is -32767, and after the round trip the getter must give the sign back.
    m.AddValue(short(0x8001));
    CNetMessage back;
    MessageDecoder d;
    d.Append(m.Encode());
    ASSERT_EQ(d.Next(back), MessageDecoder::Result::Message);
    short s = 0;
    back.GetValue(0, s);
    EXPECT_EQ(s, -32767);
}

TEST(Message, IndexOutOfRangeLeavesOutUnchanged)
{
    CNetMessage m(4);
    for (int i = 0; i < 5; ++i)
        m.AddValue(short(i));
    short s = 99;
    int n = 98;
    long l = 97;
    QString text = QStringLiteral("keep");
    char buf[2] = {'x', 'y'};
    // Five values give valid indexes 0 to 4; 5 and -1 are out of range, so every getter must leave
    // its output as it was.
    m.GetValue(5, s);
    m.GetValue(5, n);
    m.GetValue(-1, l);
    m.GetValue(5, text);
    m.GetValue(5, buf, 2);
    EXPECT_EQ(s, 99);
    EXPECT_EQ(n, 98);
    EXPECT_EQ(l, 97);
    EXPECT_EQ(text, QStringLiteral("keep"));
    EXPECT_EQ(buf[0], 'x');
    EXPECT_FALSE(m.IsValidIndex(5));
    EXPECT_TRUE(m.IsValidIndex(4));
}

TEST(Message, GettersReportTheirOwnTypeAndCopyTheScalarArea)
{
    CNetMessage m(7);
    m.AddValue(long(70000));
    m.AddValue(QStringLiteral("text"));
    const CMessageValue& v = m.ValueAt(0);
    short s = 0;
    int i = 0;
    long l = 0;
    QString str = QStringLiteral("x");
    // 70000 is 0x11170, so a short read gets the low half, 0x1170, and reports false because the
    // value is a long.
    EXPECT_FALSE(v.GetShort(s));
    EXPECT_EQ(s, short(70000 & 0xFFFF));
    EXPECT_FALSE(v.GetInt(i));
    EXPECT_EQ(i, 70000);
    EXPECT_TRUE(v.GetLong(l));
    EXPECT_EQ(l, 70000);
    // A failed string read still clears its output.
    EXPECT_FALSE(v.GetString(str));
    EXPECT_TRUE(str.isEmpty());
    EXPECT_FALSE(v.GetBytes(nullptr, 0));
    int fromText = 5;
    m.GetValue(1, fromText);
    EXPECT_EQ(fromText, 0); // a string's scalar area is zero
}

TEST(Message, LongIsThirtyTwoBitsOnTheWire)
{
    CNetMessage m(5);
    m.AddValue(long(-1));
    // After the type byte, -1 is sent as FF FF FF FF and four zero bytes, and reading it back
    // gives -1.
    EXPECT_EQ(m.Encode().mid(9), QByteArray::fromHex("FFFFFFFF00000000"));
    long back = 0;
    m.GetValue(0, back);
    EXPECT_EQ(back, -1);
}

TEST(Message, ByteGetterCopiesAtMostTheMaximum)
{
    CNetMessage m(2);
    m.AddValue(QByteArray("abcdef"));
    char buf[4] = {0, 0, 0, '!'};
    // Only 3 of the 6 bytes are copied, so buf[3] keeps '!'.
    m.GetValue(0, buf, 3);
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("abc!"));
    m.GetValue(0, nullptr, 3); // no buffer: nothing happens
}

TEST(Message, CopyIsDeep)
{
    CNetMessage a(2);
    a.AddValue(QByteArray("xyz"));
    CNetMessage b;
    b = a;
    EXPECT_EQ(a, b);
    // The messages are equal but their block pointers differ, so the assignment copied the data.
    EXPECT_NE(a.ValueAt(0).Block().GetData(), b.ValueAt(0).Block().GetData());
    CNetMessage c(b);
    EXPECT_EQ(c, a);
    EXPECT_EQ(c.GetId(), 2);
}

TEST(Message, DefaultValueIsEmptyString)
{
    CMessageValue v;
    EXPECT_EQ(v.Type(), VALUE_TYPE_STRING);
    EXPECT_TRUE(v.StringValue().isEmpty());
    EXPECT_EQ(CNetMessage().GetId(), 0);
}
