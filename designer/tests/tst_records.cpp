/*
 * Tests the device and zone records directly, with no project around them. A device keeps its
 * position as whole stored numbers and shows it multiplied by the current zone's scaling factor,
 * so storing divides, rounds and checks the range. The tests also check what Clone carries over, a
 * new zone's defaults, how its plan size is stored, and how DelNode takes the zone's node out of a
 * fake view's tree.
 */
#include "ClsDevice.h"
#include "ClsZone.h"
#include "FakeDesignerView.h"

#include <gtest/gtest.h>

using namespace qor::designer;

// With no current zone the factor is left out, so the stored and shown positions are the same
// number.
TEST(ClsDevice, PositionWithoutCurrentZone)
{
    ClsDevice d;
    d.oldLeft = 37;
    EXPECT_EQ(d.Left(nullptr), 37.0f);
    struct {
        double value;
        int stored;
    } cases[] = { { 10.5, 10 }, { 11.5, 12 }, { 12.5, 12 }, { -0.5, 0 }, { -1.5, -2 }, { 7.4, 7 } };
    for (const auto& c : cases) {
        d.SetLeft(c.value, nullptr);
        EXPECT_EQ(d.oldLeft, c.stored) << c.value;
        d.SetTop(c.value, nullptr);
        EXPECT_EQ(d.oldTop, c.stored) << c.value;
    }
}

TEST(ClsDevice, PositionAtTheCurrentZonesZoom)
{
    ClsZone current;
    current.scaling = 1.5f;
    ClsDevice d;
    // 100 / 1.5 is 66.67, stored as 67, and 67 * 1.5 reads back as 100.5, so a position does not
    // always come back as it was set.
    d.SetLeft(100, &current);
    EXPECT_EQ(d.oldLeft, 67); // 66.67
    EXPECT_FLOAT_EQ(d.Left(&current), 100.5f);
    d.SetTop(3, &current); // 2 exactly
    EXPECT_EQ(d.oldTop, 2);
    EXPECT_FLOAT_EQ(d.Top(&current), 3.0f);

    // Whatever zone holds the device, the factor is the current zone's.
    ClsZone other;
    other.scaling = 3.0f;
    auto placed = std::make_shared<ClsDevice>();
    placed->oldLeft = 10;
    other.devices.Add(placed, "key2");
    // The device sits in a zone scaled by 3, yet it reads 10 * 1.5 = 15.
    EXPECT_FLOAT_EQ(placed->Left(&current), 15.0f);
}

TEST(ClsDevice, PositionOutside16BitsIsAnOverflow)
{
    ClsZone current;
    current.scaling = 1.0f;
    ClsDevice d;
    d.oldLeft = 5;
    // The range check comes before the store: the throw leaves the old value of 5 in place.
    EXPECT_THROW(d.SetLeft(40000, &current), std::overflow_error);
    EXPECT_EQ(d.oldLeft, 5);
}

TEST(ClsDevice, CloneCopiesDataButNotIdentity)
{
    ClsDevice d;
    d.Width = 24;
    d.Height = 20;
    d.oldLeft = 100;
    d.oldTop = 51;
    d.aLeft = 3;
    d.aTop = 4;
    d.Selected = true;
    d.dotIndex = 2;
    d.key = "key9";
    d.bused = true;
    d.bHideIco = true;
    d.DeviceNumber = "003012";
    d.DeviceTypeID = 41;
    d.DeviceTypeName = "Smoke";
    d.ZoneNumber = 3;
    d.LoopNumber = 1;
    d.ImageID = 7;
    d.Status = 16;
    d.Mark = "Hall";
    d.OneCode = 12;
    d.ControllerID = 2;
    d.ControllerType = 160;
    d.DevProp = 5;
    // The copy keeps the record's data, but its key, the used and hidden-icon flags and aLeft and
    // aTop start over.
    const auto c = d.Clone();
    EXPECT_EQ(c->Width, 24);
    EXPECT_EQ(c->Height, 20);
    EXPECT_EQ(c->oldLeft, 100);
    EXPECT_EQ(c->oldTop, 51);
    EXPECT_TRUE(c->Selected);
    EXPECT_EQ(c->dotIndex, 2);
    EXPECT_EQ(c->DeviceNumber, "003012");
    EXPECT_EQ(c->DeviceTypeID, 41);
    EXPECT_EQ(c->DeviceTypeName, "Smoke");
    EXPECT_EQ(c->ZoneNumber, 3);
    EXPECT_EQ(c->LoopNumber, 1);
    EXPECT_EQ(c->ImageID, 7);
    EXPECT_EQ(c->Status, 16);
    EXPECT_EQ(c->Mark, "Hall");
    EXPECT_EQ(c->OneCode, 12);
    EXPECT_EQ(c->ControllerID, 2);
    EXPECT_EQ(c->ControllerType, 160);
    EXPECT_EQ(c->DevProp, 5);
    EXPECT_TRUE(c->key.isEmpty());
    EXPECT_FALSE(c->bused);
    EXPECT_FALSE(c->bHideIco);
    EXPECT_EQ(c->aLeft, 0);
    EXPECT_EQ(c->aTop, 0);
}

TEST(ClsZone, NewZoneAndPlanSize)
{
    ClsZone z;
    EXPECT_EQ(z.scaling, 1.0f);
    EXPECT_EQ(z.oldscaling, 1.0f);
    EXPECT_EQ(z.devices.Count(), 0);
    EXPECT_EQ(z.seldevs.Count(), 0);
    EXPECT_EQ(z.lastseldev, nullptr);
    z.scaling = 2.0f;
    z.aWidth = 800;
    EXPECT_DOUBLE_EQ(z.Width(), 1600.0);
    // SetWidth stores the unscaled size as given, while Width() multiplies by the scaling: 800 * 2
    // gives 1600.
    z.SetWidth(1600);
    EXPECT_EQ(z.aWidth, 1600);
    z.SetHeight(600.5);
    EXPECT_EQ(z.aHeight, 600);
    EXPECT_DOUBLE_EQ(z.Height(), 1200.0);
}

TEST(ClsZone, DelNodeRemovesItsTreeNode)
{
    FakeDesignerView view;
    ClsZone z;
    z.key = 4;
    view.treeAddRoot("P");
    view.treeAddZoneNode("key4", "Hall", nullptr);
    // The node key is "key" followed by the zone's number, so zone 4 removes "key4" and leaves the
    // root.
    z.DelNode(view);
    EXPECT_EQ(view.treeNodeKeys(), QStringList({ "root" }));
    // A second removal finds no node and throws instead of passing silently.
    EXPECT_THROW(z.DelNode(view), qor::CollectionError);
}
