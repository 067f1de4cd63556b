/*
 * Tests the logic behind the project, zone, find and icon-size dialogs without any widgets. Each
 * logic object works on the shared designer state and a text table. CmdOK takes what the dialog's
 * fields hold and returns false when an entry is refused or, for find, when nothing is found.
 * Messages land in boxes, the answer to a yes/no question is read from answer, and view records
 * what the tree and canvas were told. DialogTest gives every test a 1024 x 624 plan and a fresh
 * project named Project1, and FindTest adds three zones with devices to search.
 */
#include "FrmAddPrjLogic.h"
#include "FrmAddZoneLogic.h"
#include "FrmCustomLogic.h"
#include "FrmFindLogic.h"
#include "ProjectFixture.h"

#include <QRegularExpression>

#include <limits>

using namespace qor;
using namespace qor::designer;

namespace {
// Shared setup for the dialog tests: an English text table, a 1024 x 624 plan size and a new
// project named Project1.
class DialogTest : public ProjectFixture
{
protected:
    ModLng texts = ModLng::english();
    void SetUp() override
    {
        ProjectFixture::SetUp();
        state.m_NormalX = 1024;
        state.m_NormalY = 624;
        state.NewProject("Project1");
    }
};
} // namespace

// ---- Project dialog ----

TEST_F(DialogTest, AddPrjRefusesBadNames)
{
    // The third argument picks the mode: false gives Add Project, while true gives the edit mode
    // tested further down.
    FrmAddPrjLogic logic(state, texts, false);
    EXPECT_EQ(logic.caption(), "Add Project");
    EXPECT_EQ(logic.sizeEntry(), "1024x624");
    struct {
        QString name;
        QString message;
    } cases[] = {
        { "", "Please input the project name" },
        { "Site.", "Project name does't include char in~`!@#$%^&*()_-+=|\\<,>.?/:;'\"" },
        { "Data", "\"Data\" is the name of a folder of the program; choose another project name" },
        { "project", "\"project\" is the name of a folder of the program; choose another project name" },
    };
    // Each refused name shows exactly one message and leaves the project name as it was.
    for (const auto& c : cases) {
        boxes.clear();
        EXPECT_FALSE(logic.CmdOK(c.name, QString(), "1024x624"));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.first(), c.message);
        EXPECT_EQ(state.strPrjName, "Project1");
    }
    // A 64-character name is accepted and becomes the project name.
    EXPECT_TRUE(logic.CmdOK(QString(64, QLatin1Char('n')), QString(), "1024x624"));
    EXPECT_EQ(state.strPrjName, QString(64, QLatin1Char('n')));
}

TEST_F(DialogTest, AddPrjStartsANewProject)
{
    // With the plan width at 0, the size entry still reads 1024x624.
    state.m_NormalX = 0;
    addZone("Old");
    state.bEdited = false; // nothing unsaved: no question
    FrmAddPrjLogic logic(state, texts, false);
    EXPECT_EQ(logic.sizeEntry(), "1024x624");
    // A new project replaces the old one outright: its zones are gone, it is flagged new and
    // edited, the canvas is cleared once and the tree root takes the new name.
    EXPECT_TRUE(logic.CmdOK("Tower", "/pics/tower.bmp", "1024x624"));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(state.strPrjName, "Tower");
    EXPECT_EQ(state.strPrjPic, "/pics/tower.bmp");
    EXPECT_EQ(state.m_NormalX, 1024);
    EXPECT_EQ(state.m_NormalY, 624);
    EXPECT_EQ(state.colZones.Count(), 0);
    EXPECT_TRUE(state.bNewPrj);
    EXPECT_TRUE(state.bEdited);
    EXPECT_EQ(view.canvasClears, 1);
    EXPECT_EQ(view.nodes.first().text, "Tower");
}

TEST_F(DialogTest, AddPrjAsksAboutUnsavedChanges)
{
    addZone("Old");
    state.strPrjPic = "/old.bmp";
    state.SetEdited(true);
    FrmAddPrjLogic logic(state, texts, false);

    // Answering no to the unsaved-changes question ends the command with true, but leaves the
    // name, picture, size and zones untouched.
    answer = IDNO; // nothing changes
    EXPECT_TRUE(logic.CmdOK("Tower", "/pics/tower.bmp", "800x600"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first(), "Project: Project1 already modified,Open a new project?");
    EXPECT_EQ(state.strPrjName, "Project1");
    EXPECT_EQ(state.strPrjPic, "/old.bmp");
    EXPECT_EQ(state.m_NormalX, 1024);
    EXPECT_EQ(state.colZones.Count(), 1);

    // Yes, but the save fails: said so, nothing else changes.
    QDir().mkpath(home("Project1/config.xml"));
    boxes.clear();
    answer = IDYES;
    EXPECT_TRUE(logic.CmdOK("Tower", "/pics/tower.bmp", "800x600"));
    ASSERT_EQ(boxes.size(), 3); // question, replace the folder's project?, failure
    EXPECT_EQ(boxes.last(), "Save project : Project1 error");
    EXPECT_EQ(state.strPrjName, "Project1");
    EXPECT_EQ(state.colZones.Count(), 1);

    // Yes and a good save: the old project is written, the new one starts.
    QDir(home("Project1/config.xml")).removeRecursively();
    boxes.clear();
    EXPECT_TRUE(logic.CmdOK("Tower", QString(), "800x600"));
    EXPECT_TRUE(QFile::exists(home("Project1/config.xml")));
    EXPECT_EQ(state.strPrjName, "Tower");
    EXPECT_EQ(state.m_NormalX, 800);
    EXPECT_EQ(state.m_NormalY, 600);
    EXPECT_EQ(state.colZones.Count(), 0);
}

// Editing keeps bNewPrj false while the name is unchanged and sets it on a rename. Every zone
// takes the new plan size as its unscaled width and height, so at scaling 2 the zone's Width() is
// 800 × 2 = 1600.
TEST_F(DialogTest, EditPrjRenamesAndSizesEveryZone)
{
    state.strPrjPic = "/a.bmp";
    const ZonePtr zone = addZone("Hall");
    zone->scaling = 2.0f;
    FrmAddPrjLogic logic(state, texts, true);
    EXPECT_EQ(logic.caption(), "Edit Project");
    EXPECT_EQ(logic.initialName(), "Project1");
    EXPECT_EQ(logic.initialPicture(), "/a.bmp");
    state.bNewPrj = false;
    EXPECT_TRUE(logic.CmdOK("Project1", "/b.bmp", "800x600"));
    EXPECT_FALSE(state.bNewPrj); // same name: same folder
    EXPECT_EQ(state.strPrjPic, "/b.bmp");
    EXPECT_EQ(zone->oldWidth, 800); // the plan size, not twice it
    EXPECT_EQ(zone->aWidth, 800);
    EXPECT_EQ(zone->OldHeight, 600);
    EXPECT_DOUBLE_EQ(zone->Width(), 1600.0);
    EXPECT_TRUE(state.bEdited);
    EXPECT_TRUE(logic.CmdOK("Renamed", "/b.bmp", "800x600"));
    EXPECT_TRUE(state.bNewPrj);
    EXPECT_EQ(state.strPrjName, "Renamed");
    EXPECT_EQ(view.nodes.first().text, "Renamed");
    EXPECT_TRUE(boxes.isEmpty());
}

// ---- Zone dialog ----

TEST_F(DialogTest, AddZoneChecksNames)
{
    // A name is refused when it is empty, contains a listed special character such as '-', or
    // equals an existing zone's name. The comparison is case-sensitive, so "HALL" is added beside
    // "Hall".
    addZone("Hall");
    FrmAddZoneLogic logic(state, texts, true);
    EXPECT_EQ(logic.caption(), "Add Zone");
    EXPECT_EQ(logic.initialColour(), FrmAddZoneLogic::kWindowBackground);
    struct {
        QString name;
        QString message;
    } cases[] = {
        { "", "Please input the zone name" },
        { "Hall-2", "zone name does't include char in ~`!@#$%^&*()_-+=|\\<,>.?/:;'\"" },
        { "Hall", "already existing this zone name, choose another one" },
    };
    for (const auto& c : cases) {
        boxes.clear();
        EXPECT_FALSE(logic.CmdOK(c.name, QString(), 0));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.first(), c.message);
    }
    EXPECT_EQ(state.colZones.Count(), 1);
    boxes.clear();
    EXPECT_TRUE(logic.CmdOK("HALL", QString(), 0)); // names differ by case
    EXPECT_EQ(state.colZones.Count(), 2);
}

// The dialog adds the zone, makes it current and gives it the next key, 8 here, stored as "key8"
// both in colZones and as its tree node nd. The zone takes the 1024 x 624 plan size, and its
// picture and colour go to the canvas. The canvas is framed and resized once each, and the
// previous zone's selection is cleared.
TEST_F(DialogTest, AddZoneMakesItCurrent)
{
    state.nZoneKey = 6;
    const ZonePtr old = addZone("Old");
    state.curZone = old;
    auto sel = addDevice(old, "001001", 0);
    sel->Selected = true;
    old->seldevs.Add(sel, "key1");
    FrmAddZoneLogic logic(state, texts, true);
    EXPECT_TRUE(logic.CmdOK("Store", "/pics/store.bmp", 0x00FF00));
    ASSERT_EQ(state.colZones.Count(), 2);
    const ZonePtr zone = state.colZones.Item(2);
    EXPECT_EQ(zone->key, 8);
    EXPECT_EQ(state.colZones.KeyAt(2), "key8");
    EXPECT_EQ(state.curZone, zone);
    EXPECT_EQ(zone->name, "Store");
    EXPECT_EQ(zone->picpath, "/pics/store.bmp");
    EXPECT_EQ(zone->backcolor, 0x00FF00);
    EXPECT_EQ(zone->oldWidth, 1024);
    EXPECT_EQ(zone->aHeight, 624);
    EXPECT_EQ(zone->nd, "key8");
    EXPECT_EQ(view.selectedNode, "key8");
    EXPECT_TRUE(view.nodes.first().expanded);
    EXPECT_EQ(view.treeNodeZone("key8"), zone);
    EXPECT_EQ(view.backPicture, "/pics/store.bmp");
    EXPECT_EQ(view.backColor, 0x00FF00);
    EXPECT_DOUBLE_EQ(view.canvasWidth, 1024.0);
    EXPECT_EQ(view.frames, 1);
    EXPECT_EQ(view.resizes, 1);
    // The old zone's selection was cleared.
    EXPECT_EQ(old->seldevs.Count(), 0);
    EXPECT_FALSE(sel->Selected);
}

// Zone numbers are not bound to 16 bits: a session that has handed out
// 32,767 of them (a large project opened) still adds zones.
TEST_F(DialogTest, AddZonePastSixteenBitNumbers)
{
    // 32767 is the largest signed 16-bit number; the next zone still gets 32768, and its key text
    // follows the number.
    state.nZoneKey = 32767;
    FrmAddZoneLogic logic(state, texts, true);
    EXPECT_TRUE(logic.CmdOK("Next", QString(), 0));
    ASSERT_EQ(state.colZones.Count(), 1);
    EXPECT_EQ(state.colZones.Item(1)->key, 32768);
    EXPECT_EQ(state.colZones.KeyAt(1), "key32768");
    EXPECT_EQ(view.treeNodeZone("key32768"), state.colZones.Item(1));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DialogTest, AddZoneAtTheLastZoneNumberSaysSoAndAddsNothing)
{
    // The zone key is a 32-bit number. The zone at the maximum is added, but the attempt after it
    // adds nothing, leaves nZoneKey at the maximum and shows a message mentioning the zone number,
    // while CmdOK still returns true.
    constexpr std::int32_t last = std::numeric_limits<std::int32_t>::max();
    state.nZoneKey = last - 1;
    FrmAddZoneLogic logic(state, texts, true);
    EXPECT_TRUE(logic.CmdOK("Last", QString(), 0));
    ASSERT_EQ(state.colZones.Count(), 1);
    EXPECT_EQ(state.colZones.Item(1)->key, last);
    EXPECT_TRUE(boxes.isEmpty());

    EXPECT_TRUE(logic.CmdOK("One more", QString(), 0));
    EXPECT_EQ(state.colZones.Count(), 1);
    EXPECT_EQ(state.nZoneKey, last);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains("zone number")) << boxes.first().toStdString();
    EXPECT_EQ(view.treeNodeKeys().filter("key").size(), 1);
}

// The picture dialogs offer every kind the plan can show, the demo's PNG
// plans among them.
TEST_F(DialogTest, PictureFiltersOfferWhatThePlanCanRead)
{
    // Both dialogs give the same filter text, and splitting it at spaces and parentheses yields
    // the patterns one by one.
    const QString zoneFilter = FrmAddZoneLogic(state, texts, true).pictureFilter();
    EXPECT_EQ(FrmAddPrjLogic(state, texts, false).pictureFilter(), zoneFilter);
    EXPECT_TRUE(zoneFilter.startsWith("All picture (")) << zoneFilter.toStdString();
    for (const char* kind : { "*.png", "*.bmp", "*.jpg" })
        EXPECT_TRUE(zoneFilter.split(QRegularExpression("[ ()]")).contains(kind)) << kind;
}

TEST_F(DialogTest, UnreadablePictureIsDroppedZoneStillAdded)
{
    // The view is set to fail every picture load; the zone is still added, with an empty picture
    // path.
    view.pictureLoads = false;
    FrmAddZoneLogic logic(state, texts, true);
    EXPECT_TRUE(logic.CmdOK("Hall", "/broken.bmp", 0));
    EXPECT_EQ(state.colZones.Item(1)->picpath, QString());
}

TEST_F(DialogTest, EditZone)
{
    const ZonePtr hall = addZone("Hall", "/hall.bmp");
    addZone("Store");
    hall->backcolor = 255;
    view.treeAddZoneNode("key1", "Hall", hall);
    hall->nd = "key1";
    state.curZone = hall;
    // In edit mode the dialog works on curZone and starts from its name, picture and colour.
    FrmAddZoneLogic logic(state, texts, false);
    EXPECT_EQ(logic.caption(), "Edit Zone");
    EXPECT_EQ(logic.initialName(), "Hall");
    EXPECT_EQ(logic.initialPicture(), "/hall.bmp");
    EXPECT_EQ(logic.initialColour(), 255);

    EXPECT_FALSE(logic.CmdOK("Store", QString(), 255)); // another zone's name
    EXPECT_EQ(boxes.size(), 1);
    // Keeping the zone's own name passes the duplicate check.
    EXPECT_TRUE(logic.CmdOK("Hall", QString(), 65535)); // its own name; empty picture keeps the old one
    EXPECT_EQ(hall->picpath, "/hall.bmp");
    EXPECT_EQ(hall->backcolor, 65535);
    // The rename reaches the tree through the node key held in nd.
    EXPECT_TRUE(logic.CmdOK("Lobby", QString(), 65535));
    EXPECT_EQ(hall->name, "Lobby");
    EXPECT_EQ(view.nodes[view.indexOf("key1")].text, "Lobby");
    EXPECT_EQ(state.colZones.Count(), 2);

    // Without a tree node the record changes and no node is touched.
    hall->nd.clear();
    EXPECT_TRUE(logic.CmdOK("Foyer", QString(), 65535));
    EXPECT_EQ(hall->name, "Foyer");
    EXPECT_EQ(view.nodes[view.indexOf("key1")].text, "Lobby");
}

// ---- Find dialog ----

namespace {
// Three zones, each with a tree node. Zone 3's devices are 999 then 100, so the 100 there is its
// second device.
class FindTest : public DialogTest
{
protected:
    QList<ZonePtr> zones;
    void SetUp() override
    {
        DialogTest::SetUp();
        // Zone 1: 100 and 200; zone 2: 300; zone 3: 100 as its last device.
        const char* numbers[3][2] = { { "100", "200" }, { "300", nullptr }, { "999", "100" } };
        for (int z = 0; z < 3; ++z) {
            zones << addZone(QStringLiteral("Z%1").arg(z + 1));
            view.treeAddZoneNode(zones.last()->collectionKey(), zones.last()->name, zones.last());
            for (const char* n : numbers[z]) {
                if (n)
                    addDevice(zones.last(), n, 0);
            }
        }
    }
    // The last selected device of the current zone, or null when no zone is current.
    DevicePtr selected() const { return state.curZone ? state.curZone->lastseldev : nullptr; }
};
} // namespace

TEST_F(FindTest, StepsThroughTheMatchesAndStartsOver)
{
    FrmFindLogic find(state, texts);
    // The first match selects device 1 of zone 1. It is flagged, numbered 1 in its dots and added
    // to seldevs under "key1", and its zone node is selected with one click and its border drawn
    // for "100".
    EXPECT_TRUE(find.CmdOK("100"));
    EXPECT_EQ(state.curZone, zones[0]);
    EXPECT_EQ(selected(), zones[0]->devices.Item(1));
    EXPECT_TRUE(selected()->Selected);
    EXPECT_EQ(selected()->dotIndex, 1);
    EXPECT_EQ(zones[0]->seldevs.Item("key1"), selected());
    EXPECT_EQ(view.selectedNode, zones[0]->collectionKey());
    EXPECT_EQ(view.clicks, 1);
    EXPECT_EQ(view.borders.last(), std::make_pair(QStringLiteral("100"), true));

    // The search resumes after the remembered position, passing over zone 2, which holds no 100.
    EXPECT_TRUE(find.CmdOK("100"));
    EXPECT_EQ(state.curZone, zones[2]);
    EXPECT_EQ(selected(), zones[2]->devices.Item(2));
    // This match is the last device of the last zone, so the end mark is set and the next search
    // starts again at zone 1.
    EXPECT_TRUE(find.endMark());

    EXPECT_TRUE(find.CmdOK("100")); // after the very last device: from the start
    EXPECT_EQ(state.curZone, zones[0]);
    EXPECT_EQ(selected(), zones[0]->devices.Item(1));
    // Starting over clears the earlier selection, leaving a single selected device.
    EXPECT_EQ(zones[0]->seldevs.Count(), 1);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(FindTest, NoLaterMatchDoesNothingAndUnknownNumbersAreQuiet)
{
    FrmFindLogic find(state, texts);
    EXPECT_FALSE(find.CmdOK(""));
    EXPECT_TRUE(find.CmdOK("300"));
    EXPECT_FALSE(find.endMark() && find.zonePosition() == 3);
    const int clicks = view.clicks;
    // No later 300 exists, so the search returns false, clicks nothing and keeps its position at
    // zone 2.
    EXPECT_FALSE(find.CmdOK("300"));
    EXPECT_FALSE(find.CmdOK("300"));
    EXPECT_EQ(view.clicks, clicks);
    EXPECT_EQ(find.zonePosition(), 2);
    EXPECT_FALSE(find.CmdOK("12345"));
    EXPECT_TRUE(boxes.isEmpty());
    // A later zone is searched from its first device.
    EXPECT_TRUE(find.CmdOK("999"));
    EXPECT_EQ(selected(), zones[2]->devices.Item(1));
}

TEST_F(FindTest, RememberedPositionIsCheckedAgainstTheProject)
{
    FrmFindLogic find(state, texts);
    // After two searches the position is zone 3, device 2. The new project has a single zone, so
    // that position no longer exists and the search begins from the first zone.
    EXPECT_TRUE(find.CmdOK("100"));
    EXPECT_TRUE(find.CmdOK("100")); // remembered: zone 3
    // Another project with one zone: the old position no longer exists.
    state.NewProject("Other");
    view.treeClear();
    view.treeAddRoot("Other");
    const ZonePtr only = addZone("Only");
    view.treeAddZoneNode(only->collectionKey(), "Only", only);
    addDevice(only, "100", 0);
    EXPECT_TRUE(find.CmdOK("100"));
    EXPECT_EQ(state.curZone, only);
    EXPECT_EQ(selected(), only->devices.Item(1));
}

TEST_F(FindTest, CancelForgetsTheSearchPosition)
{
    FrmFindLogic find(state, texts);
    EXPECT_TRUE(find.CmdOK("100"));
    EXPECT_TRUE(find.CmdOK("100"));
    EXPECT_EQ(selected(), zones[2]->devices.Item(2));
    // Cancel resets the position to zone 1, device 1, so the next search begins at the start.
    find.CmdCancel();
    EXPECT_EQ(find.zonePosition(), 1);
    EXPECT_EQ(find.devicePosition(), 1);
    EXPECT_TRUE(find.CmdOK("100"));
    EXPECT_EQ(selected(), zones[0]->devices.Item(1));
}

// ---- Icon size dialog ----

TEST_F(DialogTest, CustomIconSize)
{
    // The icon size must be a whole number from 4 to 64. A refused entry shows one message and
    // leaves nDevSize at the last accepted size, 64 here. "-1" parses as a number, so it gets the
    // minimum message rather than the number message.
    FrmCustomLogic logic(state, texts);
    EXPECT_EQ(logic.initialText(), "16");
    struct {
        const char* text;
        const char* message; // nullptr: accepted
        int size;
    } cases[] = {
        { "4", nullptr, 4 },
        { "64", nullptr, 64 },
        { "3", "The minimal size if 4 pixels", 64 },
        { "65", "The maximal size is 64 pixels", 64 },
        { "ab", "Please input a number", 64 },
        { "", "Please input a number", 64 },
        { "-1", "The minimal size if 4 pixels", 64 },
        { "20", nullptr, 20 },
    };
    for (const auto& c : cases) {
        boxes.clear();
        EXPECT_EQ(logic.CmdOK(c.text), c.message == nullptr) << c.text;
        EXPECT_EQ(state.nDevSize, c.size) << c.text;
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1) << c.text;
            EXPECT_EQ(boxes.first(), c.message);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
        }
    }
}
