/*
 * Tests ClsQueue, a list of distinct int16 values kept in the order they were added, with a cursor
 * read through Point, Item and movenext. It also covers the queue's size limit and its QVariant
 * setters, the starting values of ClsStarDev and ClsDevice, and which ClsDevice fields Clone
 * carries over.
 */
#include "ClsDevice.h"
#include "ClsQueue.h"
#include "ClsStarDev.h"
#include "Collection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace qor::monitor;

namespace {

// Walks a copy of the queue from slot 0, reading Count values and moving the cursor once after
// each.
std::vector<int> valuesOf(const ClsQueue& q)
{
    ClsQueue copy = q;
    copy.SetPoint(0);
    std::vector<int> values;
    for (int i = 0; i < copy.Count(); ++i, copy.movenext())
        values.push_back(copy.Item());
    return values;
}

} // namespace

TEST(ZoneQueue, KeepsDistinctValuesInTheOrderTheyCame)
{
    ClsQueue q;
    q.Add(3);
    q.Add(5);
    // A value already held is ignored, so the count stays at 2 and 3 keeps its first place.
    q.Add(3);
    EXPECT_EQ(q.Count(), 2);
    EXPECT_EQ(valuesOf(q), (std::vector<int> { 3, 5 }));

    q.Clear();
    EXPECT_EQ(q.Count(), 0);
    // Clear also puts the cursor back to 0, and Item there then reads 0.
    EXPECT_EQ(q.Point(), 0);
    EXPECT_EQ(q.Item(), 0);
}

TEST(ZoneQueue, CursorRunsOnePastTheLastValueAndWraps)
{
    ClsQueue empty;
    // On an empty queue movenext leaves the cursor at 0.
    empty.movenext();
    EXPECT_EQ(empty.Point(), 0);

    ClsQueue q;
    q.Add(3);
    q.Add(5);
    // With two values the cursor stops once at slot 2, one past the last value, where Item reads
    // 0; the next movenext wraps it to slot 0, which reads 3 again.
    const std::vector<std::pair<int, int>> walk = { { 0, 3 }, { 1, 5 }, { 2, 0 }, { 0, 3 } };
    for (const auto& [point, item] : walk) {
        EXPECT_EQ(q.Point(), point);
        EXPECT_EQ(q.Item(), item) << "at " << point;
        q.movenext();
    }
}

TEST(ZoneQueue, HoldsAtMost1001ValuesAndRefusesTheNextOneWithError9)
{
    ClsQueue q;
    // Slots is the capacity; the count check below pins it at 1001.
    for (int v = 1; v <= ClsQueue::Slots; ++v)
        q.Add(std::int16_t(v));
    EXPECT_EQ(q.Count(), 1001);
    try {
        q.Add(2000);
        FAIL() << "the 1002nd value was taken";
    } catch (const qor::CollectionError& e) {
        EXPECT_EQ(e.code(), qor::CollectionError::OutOfRange);
    }
    EXPECT_EQ(q.Count(), 1001);
    // A held value is matched before the capacity check, so even a full queue takes it without
    // throwing.
    q.Add(7); // held already: no error
    EXPECT_EQ(q.Count(), 1001);
}

TEST(ZoneQueue, SettersTakeNumbersOnly)
{
    ClsQueue q;
    q.SetCount(QVariant(QStringLiteral("2")));
    q.SetPoint(QVariant(1.5)); // rounds half to even
    EXPECT_EQ(q.Count(), 2);
    EXPECT_EQ(q.Point(), 2);
    // A non-numeric string and a value outside the int16 range both throw, and the count keeps its
    // earlier value.
    EXPECT_THROW(q.SetCount(QVariant(QStringLiteral("two"))), std::invalid_argument);
    EXPECT_THROW(q.SetPoint(QVariant(40000)), std::overflow_error);
    EXPECT_EQ(q.Count(), 2);
    q.SetPoint(QVariant(-1));
    // Point accepts -1, but Item checks the cursor against the slots and throws.
    EXPECT_THROW(q.Item(), qor::CollectionError) << "a cursor outside the slots";
}

TEST(MonitorRecords, StartAsCreated)
{
    const ClsStarDev entry;
    EXPECT_EQ(entry.stat, 0);
    EXPECT_TRUE(entry.DeviceNumber.isEmpty() && entry.DeviceNote.isEmpty() && entry.strTime.isEmpty());

    ClsDevice device;
    EXPECT_EQ(device.tempval, -1);
    EXPECT_EQ(device.stat, 0);
    device.Width = 32;
    device.LeftOld = 7;
    device.DeviceNumber = QStringLiteral("001002");
    device.Mark = QStringLiteral("hall");
    device.ControllerID = 3;
    device.stat = 0x10;
    device.nowzone = 4;
    device.tempval = 0;
    device.bIsStar = true;
    // Clone copies the layout fields and identifiers but drops LeftOld, the live status, the zone
    // and the star flag, and tempval returns to its default of -1.
    const auto copy = device.Clone();
    EXPECT_EQ(copy->Width, 32);
    EXPECT_EQ(copy->DeviceNumber, "001002");
    EXPECT_EQ(copy->Mark, "hall");
    EXPECT_EQ(copy->ControllerID, 3);
    // Placement at zoom 1, live state and zone are not copied.
    EXPECT_EQ(copy->LeftOld, 0);
    EXPECT_EQ(copy->stat, 0);
    EXPECT_EQ(copy->nowzone, 0);
    EXPECT_EQ(copy->tempval, -1);
    EXPECT_FALSE(copy->bIsStar);
}
