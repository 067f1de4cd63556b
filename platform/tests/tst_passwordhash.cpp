/*
 * Checks stored password forms. hashPassword makes a salted text that starts with PasswordHashTag,
 * followed by an iteration count and two more parts separated by '$'. verifyPassword matches a
 * typed password against such a hash, or exactly against clear text from older files.
 * storedPasswordForm hashes clear text once. A malformed hash matches nothing.
 */
#include "PasswordHash.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace qor;

namespace {
// Few iterations keep the tests quick; the stored count is what a check uses.
constexpr int TestIterations = 1000;
} // namespace

TEST(PasswordHash, HashCarriesTagAndVerifies)
{
    const QString stored = hashPassword(QStringLiteral("s3cret"), TestIterations);
    EXPECT_TRUE(stored.startsWith(QLatin1String(PasswordHashTag)));
    EXPECT_TRUE(isPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QLatin1String("s3cret")));
    EXPECT_LT(stored.toUtf8().size(), 255) << "fits the one-byte length of an archive string";
    EXPECT_TRUE(verifyPassword(QStringLiteral("s3cret"), stored));
    // Only the letter case differs, and the match is still refused.
    EXPECT_FALSE(verifyPassword(QStringLiteral("S3cret"), stored));
    EXPECT_FALSE(verifyPassword(QString(), stored));
}

TEST(PasswordHash, SaltMakesEveryHashDifferent)
{
    const QString a = hashPassword(QStringLiteral("same"), TestIterations);
    const QString b = hashPassword(QStringLiteral("same"), TestIterations);
    // A fresh salt on each call makes two hashes of the same password differ, yet each one
    // verifies.
    EXPECT_NE(a, b);
    EXPECT_TRUE(verifyPassword(QStringLiteral("same"), a));
    EXPECT_TRUE(verifyPassword(QStringLiteral("same"), b));
}

TEST(PasswordHash, EmptyAndNonAsciiPasswords)
{
    const QString empty = hashPassword(QString(), TestIterations);
    EXPECT_TRUE(verifyPassword(QString(), empty));
    // A single space is not the empty password.
    EXPECT_FALSE(verifyPassword(QStringLiteral(" "), empty));
    const QString wide = hashPassword(QStringLiteral("密码ü"), TestIterations);
    EXPECT_TRUE(verifyPassword(QStringLiteral("密码ü"), wide));
    // "u" without its umlaut is a different password.
    EXPECT_FALSE(verifyPassword(QStringLiteral("密码u"), wide));
}

TEST(PasswordHash, ClearTextOfOlderFilesStillMatches)
{
    EXPECT_FALSE(isPasswordHash(QStringLiteral("plain")));
    EXPECT_TRUE(verifyPassword(QStringLiteral("plain"), QStringLiteral("plain")));
    EXPECT_FALSE(verifyPassword(QStringLiteral("plain "), QStringLiteral("plain")));
    EXPECT_FALSE(verifyPassword(QStringLiteral("Plain"), QStringLiteral("plain")));
    // Empty clear text matches only an empty typed password.
    EXPECT_TRUE(verifyPassword(QString(), QString()));

    const QString upgraded = storedPasswordForm(QStringLiteral("plain"));
    EXPECT_TRUE(isPasswordHash(upgraded));
    EXPECT_TRUE(verifyPassword(QStringLiteral("plain"), upgraded));
    // A text already in hash form is returned unchanged.
    EXPECT_EQ(storedPasswordForm(upgraded), upgraded) << "a hash is not hashed again";
}

TEST(PasswordHash, MalformedHashesMatchNothing)
{
    const QString good = hashPassword(QStringLiteral("pw"), TestIterations);
    // sizeof counts the tag's terminating null, so subtracting 1 skips exactly the tag. The rest
    // splits into the count and two more parts.
    const QStringList parts = good.mid(qsizetype(sizeof(PasswordHashTag) - 1)).split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 3);
    const QString tag = QLatin1String(PasswordHashTag);
    // In order: the tag alone; one part missing; a count that is not a number; a count of 10; a
    // count of 2000000000; a second part that is not base64; a third part far shorter than the
    // real one; a fourth part.
    const QStringList bad = {
        tag,
        tag + QStringLiteral("1000$") + parts[1],
        tag + QStringLiteral("abc$") + parts[1] + QLatin1Char('$') + parts[2],
        tag + QStringLiteral("10$") + parts[1] + QLatin1Char('$') + parts[2],
        tag + QStringLiteral("2000000000$") + parts[1] + QLatin1Char('$') + parts[2],
        tag + parts[0] + QStringLiteral("$!!!$") + parts[2],
        tag + parts[0] + QLatin1Char('$') + parts[1] + QStringLiteral("$QUJD"),
        tag + parts[0] + QLatin1Char('$') + parts[1] + QLatin1Char('$') + parts[2] + QStringLiteral("$x"),
    };
    for (const QString& stored : bad) {
        EXPECT_FALSE(verifyPassword(QStringLiteral("pw"), stored)) << qPrintable(stored);
        // The stored text, typed as the password, must not match either, so a malformed hash is
        // never compared as clear text.
        EXPECT_FALSE(verifyPassword(stored, stored)) << qPrintable(stored);
    }
}

TEST(PasswordHash, ConstantTimeEquals)
{
    EXPECT_TRUE(constantTimeEquals(QByteArray("abc"), QByteArray("abc")));
    EXPECT_FALSE(constantTimeEquals(QByteArray("abc"), QByteArray("abd")));
    // Arrays of different lengths are unequal, even when one is a prefix of the other.
    EXPECT_FALSE(constantTimeEquals(QByteArray("abc"), QByteArray("ab")));
    EXPECT_TRUE(constantTimeEquals(QByteArray(), QByteArray()));
}
