/*
 * Tests Collection's 1-based positions, keys matched without case, inserts before a position or a
 * key, removal, copying, and the error code each misuse throws. The items helper reads the
 * collection through its iterator. The errorCode helper runs a call and returns the
 * CollectionError code it throws.
 */
#include "Collection.h"

#include <gtest/gtest.h>

using qor::Collection;
using qor::CollectionError;

namespace {
QStringList items(const Collection<QString>& c)
{
    QStringList out;
    for (const QString& s : c)
        out << s;
    return out;
}

// Returns 0 when the call throws nothing, so an expected error code fails visibly if the call
// succeeds; other exception types are not caught.
int errorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CollectionError& e) {
        return e.code();
    }
    return 0;
}
} // namespace

TEST(Collection, KeepsOrderAndCountsFromOne)
{
    Collection<QString> c;
    c.Add("a", "key1");
    c.Add("b");
    c.Add("c", "key3");
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Item(1), "a");
    EXPECT_EQ(c.Item(3), "c");
    EXPECT_EQ(c.Item("key3"), "c");
    EXPECT_EQ(c.indexOf("key3"), 3);
    EXPECT_EQ(items(c), QStringList({ "a", "b", "c" }));
}

TEST(Collection, InsertsBeforePositionOrKey)
{
    Collection<QString> c;
    c.Add("a", "ka");
    c.Add("c", "kc");
    // Inserts at position 2, before "c". The later inserts before 1 and before key "kc" then shift
    // "kc" from 3 to 5.
    c.AddBefore("b", 2, "kb");
    c.AddBefore("first", 1);
    c.AddBefore("before-c", QStringLiteral("kc"), "kx");
    EXPECT_EQ(items(c), QStringList({ "first", "a", "b", "before-c", "c" }));
    EXPECT_EQ(c.indexOf("kc"), 5);
    EXPECT_EQ(c.Item("kb"), "b");
}

TEST(Collection, KeysMatchWithoutCase)
{
    Collection<int> c;
    c.Add(7, "Key12");
    EXPECT_EQ(c.Item("KEY12"), 7);
    EXPECT_TRUE(c.Contains("key12"));
    // A key differing only in case counts as a duplicate, and the failed Add leaves the count at
    // 1.
    EXPECT_EQ(errorCode([&] { c.Add(8, "kEy12"); }), CollectionError::DuplicateKey);
    EXPECT_EQ(c.Count(), 1);
}

TEST(Collection, Errors)
{
    Collection<int> c;
    c.Add(1, "k1");
    EXPECT_EQ(errorCode([&] { c.Item("missing"); }), CollectionError::InvalidKey);
    EXPECT_EQ(errorCode([&] { c.Item(""); }), CollectionError::InvalidKey);
    EXPECT_EQ(errorCode([&] { c.Remove("missing"); }), CollectionError::InvalidKey);
    EXPECT_EQ(errorCode([&] { c.Item(0); }), CollectionError::OutOfRange);
    EXPECT_EQ(errorCode([&] { c.Item(2); }), CollectionError::OutOfRange);
    // Position 3 lies beyond the single item, so nothing is inserted.
    EXPECT_EQ(errorCode([&] { c.AddBefore(5, 3); }), CollectionError::OutOfRange);
    EXPECT_EQ(errorCode([&] { c.AddBefore(5, QStringLiteral("nokey"), QString()); }), CollectionError::InvalidKey);
    EXPECT_EQ(c.Count(), 1);
}

TEST(Collection, RemoveFreesKeyAndShiftsPositions)
{
    Collection<QString> c;
    c.Add("a", "ka");
    c.Add("b", "kb");
    c.Add("c", "kc");
    c.Remove("kb");
    EXPECT_EQ(items(c), QStringList({ "a", "c" }));
    EXPECT_FALSE(c.Contains("kb"));
    c.Add("b2", "kb"); // the key may be used again
    // Removing position 1 moves "c" to 1 and "b2" to 2, and indexOf follows the shift.
    c.Remove(1);
    EXPECT_EQ(items(c), QStringList({ "c", "b2" }));
    EXPECT_EQ(c.indexOf("kb"), 2);
    // Emptying the way the programs do: remove item 1 Count times.
    for (int n = c.Count(); n > 0; --n)
        c.Remove(1);
    EXPECT_TRUE(c.isEmpty());
}

TEST(Collection, CopyIsIndependent)
{
    Collection<QString> c;
    c.Add("a", "ka");
    Collection<QString> copy = c;
    copy.Item("ka") = "changed";
    copy.Add("b", "kb");
    EXPECT_EQ(c.Item("ka"), "a");
    EXPECT_FALSE(c.Contains("kb"));
    EXPECT_EQ(copy.Item(1), "changed");
}
