/*
 * Tests cutUtf8, which shortens UTF-8 bytes to at most a byte count without splitting a character,
 * and cutToBuffer, which fits text into a buffer of n bytes, keeping at most n - 1 of them.
 */
#include "TextCut.h"

#include <gtest/gtest.h>

using namespace qor;

TEST(TextCut, Utf8Cuts)
{
    const QByteArray text = QStringLiteral("a\u00e9\u706b").toUtf8(); // 1 + 2 + 3 bytes
    struct {
        qsizetype max;
        QByteArray expected;
    } cases[] = {
        {0, ""}, {1, "a"}, {2, "a"}, {3, "a\xc3\xa9"}, {5, "a\xc3\xa9"}, {6, text}, {100, text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutUtf8(text, c.max), c.expected) << c.max;
}

TEST(TextCut, BufferHoldsNMinusOneBytes)
{
    EXPECT_EQ(cutToBuffer(QStringLiteral("abcdef"), 4), QStringLiteral("abc"));
    EXPECT_EQ(cutToBuffer(QStringLiteral("abc"), 4), QStringLiteral("abc"));
    // Each of these characters takes 3 bytes, so a 6-byte buffer holds 5 bytes and keeps only the
    // first character.
    EXPECT_EQ(cutToBuffer(QStringLiteral("\u706b\u706b"), 6), QStringLiteral("\u706b"));
}
