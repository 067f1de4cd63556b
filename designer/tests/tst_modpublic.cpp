/*
 * Tests ModPublic, the designer's shared state, against a FakeDesignerView that records what
 * ModPublic reports to the view: edited flags, hidden borders and list rows. SelectionFixture
 * builds a zone holding a reference device R and a second device D. Both are selected, and R is
 * set as the zone's last selected device. The parametrized SelectionEdit runs each align and
 * same-size mode over that pair at zoom 1 and 2. Other tests cover the key and dot-index counters,
 * parsing of combo entries, device list rows and SetEdited.
 */
#include "FakeDesignerView.h"
#include "ModPublic.h"

#include <gtest/gtest.h>

using namespace qor::designer;

namespace {
// A place and size given in the device's oldLeft, oldTop, Width and Height members.
struct Box {
    int left, top, width, height;
};

class SelectionFixture : public ::testing::Test
{
protected:
    FakeDesignerView view;
    // ModPublic reports to the fake view through this pointer, and view is declared first, so it
    // is built before state and outlives it.
    ModPublic state { &view };
    ZonePtr zone = std::make_shared<ClsZone>();
    DevicePtr r, d;

    // Selects both devices in the order dFirst asks for, then makes R the reference through
    // lastseldev whatever that order was, and sets the zone as current.
    void place(float zoom, Box rb, Box db, bool dFirst = false)
    {
        zone->scaling = zoom;
        r = make("R", rb);
        d = make("D", db);
        if (dFirst) {
            select(d);
            select(r);
        } else {
            select(r);
            select(d);
        }
        zone->lastseldev = r;
        state.curZone = zone;
    }
    // Gives the device a fresh key from NewDeviceKey and adds it to the zone's devices under that
    // key; it stays unselected until select() is called.
    DevicePtr make(const char* number, Box b)
    {
        auto dev = std::make_shared<ClsDevice>();
        dev->DeviceNumber = number;
        dev->oldLeft = b.left;
        dev->oldTop = b.top;
        dev->Width = b.width;
        dev->Height = b.height;
        dev->key = state.NewDeviceKey();
        zone->devices.Add(dev, dev->key);
        return dev;
    }
    // Sets curZone first, because NewDotIndex throws NoCurrentZone without a current zone. It then
    // gives the device the next dot index (one more than the selection count) and adds it to
    // seldevs under key followed by that index.
    void select(const DevicePtr& dev)
    {
        state.curZone = zone;
        dev->Selected = true;
        dev->dotIndex = state.NewDotIndex();
        zone->seldevs.Add(dev, QStringLiteral("key") + QString::number(dev->dotIndex));
    }
    static Box box(const DevicePtr& dev) { return { dev->oldLeft, dev->oldTop, dev->Width, dev->Height }; }
};

struct EditCase {
    const char* name;
    bool align; // AlignDevices, else SameSizeDevices
    int mode;
    float zoom;
    Box r, d, expected;
};

// Makes gtest print a case by its name rather than dumping its bytes.
void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class SelectionEdit : public SelectionFixture, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P(SelectionEdit, MovesOrSizesToTheReference)
{
    const EditCase c = GetParam();
    // Each case runs with D selected both before and after R, which shows that the result follows
    // lastseldev and not the selection order.
    for (bool dFirst : { false, true }) {
        SCOPED_TRACE(dFirst ? "selected before the reference" : "selected after the reference");
        // A fresh zone for each pass, since place() adds new devices to the zone's collections.
        zone = std::make_shared<ClsZone>();
        view.edited.clear();
        place(c.zoom, c.r, c.d, dFirst);
        if (c.align)
            state.AlignDevices(c.mode);
        else
            state.SameSizeDevices(c.mode);
        const Box got = box(d);
        EXPECT_EQ(got.left, c.expected.left);
        EXPECT_EQ(got.top, c.expected.top);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        // The reference keeps its place and size.
        const Box ref = box(r);
        EXPECT_EQ(ref.left, c.r.left);
        EXPECT_EQ(ref.top, c.r.top);
        EXPECT_EQ(ref.width, c.r.width);
        EXPECT_EQ(ref.height, c.r.height);
        // Marked as changed once per selected device, whatever the mode.
        EXPECT_EQ(view.edited, QList<bool>({ true, true }));
        EXPECT_TRUE(state.bEdited);
    }
}

// Lefts and tops scale with the zoom, but widths and heights do not. right_z2 puts D's left at (2
// × 50 + 32 − 16) / 2 = 58, and bottom_z2 its top at (2 × 20 + 32 − 16) / 2 = 28. Centres round
// half to even: 11.5 becomes 12 and 12.5 also becomes 12. Align mode 6 and same-size mode 3 leave
// D unchanged, yet the loop still expects both devices marked edited.
INSTANTIATE_TEST_SUITE_P(ModPublic, SelectionEdit,
    ::testing::Values(EditCase { "left_z1", true, 0, 1.0f, { 100, 40, 32, 32 }, { 7, 9, 16, 16 }, { 100, 9, 16, 16 } },
        EditCase { "right_z1", true, 1, 1.0f, { 100, 40, 32, 32 }, { 7, 9, 16, 16 }, { 116, 9, 16, 16 } },
        EditCase { "top_z1", true, 2, 1.0f, { 100, 40, 32, 32 }, { 7, 9, 16, 16 }, { 7, 40, 16, 16 } },
        EditCase { "bottom_z1", true, 3, 1.0f, { 100, 40, 32, 32 }, { 7, 9, 16, 12 }, { 7, 60, 16, 12 } },
        EditCase { "hcenter_half_up_z1", true, 4, 1.0f, { 10, 0, 16, 16 }, { 0, 0, 13, 13 }, { 12, 0, 13, 13 } },
        EditCase { "hcenter_half_even_z1", true, 4, 1.0f, { 11, 0, 16, 16 }, { 0, 0, 13, 13 }, { 12, 0, 13, 13 } },
        EditCase { "vcenter_z1", true, 5, 1.0f, { 0, 11, 16, 16 }, { 0, 0, 13, 13 }, { 0, 12, 13, 13 } },
        EditCase { "left_z2", true, 0, 2.0f, { 50, 20, 32, 32 }, { 7, 9, 16, 16 }, { 50, 9, 16, 16 } },
        EditCase { "right_z2", true, 1, 2.0f, { 50, 20, 32, 32 }, { 7, 9, 16, 16 }, { 58, 9, 16, 16 } },
        EditCase { "bottom_z2", true, 3, 2.0f, { 50, 20, 32, 32 }, { 7, 9, 16, 16 }, { 7, 28, 16, 16 } },
        // 2 x 10 + 3 / 2 = 21.5, halved 10.75 -> 11.
        EditCase { "hcenter_z2", true, 4, 2.0f, { 10, 0, 16, 16 }, { 0, 0, 13, 13 }, { 11, 0, 13, 13 } },
        EditCase { "other_mode", true, 6, 1.0f, { 100, 40, 32, 32 }, { 7, 9, 16, 16 }, { 7, 9, 16, 16 } },
        EditCase { "same_width", false, 0, 2.0f, { 1, 1, 32, 24 }, { 5, 5, 16, 8 }, { 5, 5, 32, 8 } },
        EditCase { "same_height", false, 1, 2.0f, { 1, 1, 32, 24 }, { 5, 5, 16, 8 }, { 5, 5, 16, 24 } },
        EditCase { "same_both", false, 2, 1.0f, { 1, 1, 32, 24 }, { 5, 5, 16, 8 }, { 5, 5, 32, 24 } },
        EditCase { "same_other_mode", false, 3, 1.0f, { 1, 1, 32, 24 }, { 5, 5, 16, 8 }, { 5, 5, 16, 8 } }),
    [](const auto& info) { return std::string(info.param.name); });

// With lastseldev cleared there is no reference, so neither call moves, resizes or marks anything.
// With no current zone, each call throws NoCurrentZone instead.
TEST_F(SelectionFixture, NothingWithoutReferenceAndErrorWithoutZone)
{
    place(1.0f, { 100, 40, 32, 32 }, { 7, 9, 16, 16 });
    zone->lastseldev = nullptr;
    state.AlignDevices(0);
    state.SameSizeDevices(2);
    EXPECT_EQ(d->oldLeft, 7);
    EXPECT_EQ(d->Width, 16);
    EXPECT_TRUE(view.edited.isEmpty());
    state.curZone = nullptr;
    EXPECT_THROW(state.AlignDevices(0), NoCurrentZone);
    EXPECT_THROW(state.SameSizeDevices(0), NoCurrentZone);
    EXPECT_THROW(state.NewDotIndex(), NoCurrentZone);
}

TEST_F(SelectionFixture, ClearAllBorderEmptiesTheSelection)
{
    place(1.0f, { 0, 0, 16, 16 }, { 5, 5, 16, 16 });
    // Unselects both devices, hides their borders through the view and empties seldevs. Because of
    // that, dot indexes start again at 1.
    state.ClearAllBorder();
    EXPECT_EQ(zone->seldevs.Count(), 0);
    EXPECT_FALSE(r->Selected);
    EXPECT_FALSE(d->Selected);
    EXPECT_EQ(view.borders.size(), 2);
    EXPECT_EQ(view.borders[0], std::make_pair(QStringLiteral("R"), false));
    EXPECT_EQ(state.NewDotIndex(), 1);
}

TEST(ModPublic, KeysAndHandleIndexes)
{
    // A fresh ModPublic hands out keys from 2 upward, and NewDeviceKey draws on the same counter
    // with a key prefix, so the third value is key4.
    ModPublic state;
    EXPECT_EQ(state.GetNewKey(), 2);
    EXPECT_EQ(state.GetNewKey(), 3);
    EXPECT_EQ(state.NewDeviceKey(), "key4");
    // Far past the 16-bit range the keys keep counting.
    state.lDevKey = 40000;
    EXPECT_EQ(state.GetNewKey(), 40002);

    // NewDotIndex is one more than the current zone's selection count: 1 when the selection is
    // empty, 2 once one device is in it.
    state.curZone = std::make_shared<ClsZone>();
    EXPECT_EQ(state.NewDotIndex(), 1);
    state.curZone->seldevs.Add(std::make_shared<ClsDevice>(), "key1");
    EXPECT_EQ(state.NewDotIndex(), 2);
}

TEST(ModPublic, ComboEntryNumbers)
{
    // GetComboID reads the number in front of the first dash, allowing spaces around it. An entry
    // with no dash, an empty number or a non-numeric number throws std::invalid_argument.
    struct {
        const char* entry;
        int id; // -1: error
    } cases[] = { { "12-Hall", 12 }, { "3-", 3 }, { "1-Panel-A", 1 }, { " 7 -x", 7 }, { "Hall", -1 }, { "-Hall", -1 },
        { "x-Hall", -1 }, { "", -1 } };
    for (const auto& c : cases) {
        if (c.id < 0)
            EXPECT_THROW(ModPublic::GetComboID(c.entry), std::invalid_argument) << c.entry;
        else
            EXPECT_EQ(ModPublic::GetComboID(c.entry), c.id) << c.entry;
    }
}

TEST(ModPublic, DeviceListRows)
{
    FakeDesignerView view;
    ModPublic state(&view);
    auto dev = std::make_shared<ClsDevice>();
    dev->key = "key5";
    dev->DeviceNumber = "001002";
    dev->ImageID = 3;
    dev->DeviceTypeName = "Smoke";
    dev->DeviceTypeID = 41;
    dev->OneCode = 2;
    dev->ControllerID = 1;
    dev->LoopNumber = 4;
    dev->ZoneNumber = 1;
    dev->Mark = "Hall";
    state.AddDevToList(dev);
    state.AddDevToList(dev); // the key is listed already: left out, no error
    // The clone comes back with an empty key, as the second row shows, and is still given a row.
    auto keyless = dev->Clone();
    state.AddDevToList(keyless);
    ASSERT_EQ(view.rows.size(), 2);
    const DeviceListRow& row = view.rows.first();
    EXPECT_EQ(row.key, "key5");
    EXPECT_EQ(row.text, "001002");
    EXPECT_EQ(row.icon, 3);
    // The sub-items follow in a fixed order: type name, type ID, OneCode, ControllerID,
    // LoopNumber, ZoneNumber and Mark.
    EXPECT_EQ(QStringList(row.subItems.begin(), row.subItems.end()),
        QStringList({ "Smoke", "41", "2", "1", "4", "1", "Hall" }));
    // The row's tag holds the device itself.
    EXPECT_EQ(row.tag, dev);
    EXPECT_TRUE(view.rows[1].key.isEmpty());
}

TEST(ModPublic, SetEditedTellsTheView)
{
    FakeDesignerView view;
    ModPublic state(&view);
    // Every call is passed on to the view, false included, and bEdited keeps the last value.
    state.SetEdited(true);
    state.SetEdited(false);
    EXPECT_FALSE(state.bEdited);
    EXPECT_EQ(view.edited, QList<bool>({ true, false }));
}
