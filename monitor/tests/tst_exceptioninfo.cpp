/*
 * Tests FrmExceptionInfoLogic against an AlarmProject fixture, with a RecordingWindow and a
 * RecordingList standing in for the main window and the list view so that calls, show counts and
 * framed devices can be checked. Each test places devices in two zones, or adds disable-list and
 * off-plan entries to the shared project state. It then drives the logic through Form_Load,
 * SetDeviceEvent, ShowTab, TabStrip1_Click or LVException_DblClick and compares the tabs,
 * headings, row cells and window calls that result.
 */
#include "AlarmFixture.h"
#include "FrmExceptionInfoLogic.h"
#include "MonitorLanguage.h"

#include <gtest/gtest.h>

using namespace qor::monitor;
using alarmtest::AlarmProject;
using alarmtest::kTexts;
using alarmtest::RecordingList;
using alarmtest::RecordingWindow;

namespace {

class ExceptionList : public ::testing::Test
{
protected:
    // The project type passed here selects the tab and heading set: type 0 yields five tabs and
    // type 1 six, as the two Form_Load tests check.
    explicit ExceptionList(std::uint8_t type = 0)
        : project(type)
    {
    }
    // The view is attached here, before any test loads or recounts, so that every show the logic
    // makes is counted in view.shows.
    void SetUp() override
    {
        z1 = project.addZone(QStringLiteral("Z1"));
        z2 = project.addZone(QStringLiteral("Z2"));
        logic.setView(&view);
    }
    // Places a device with a fixed 3, zone number 7, address 21 and loop 2. Its device-number cell
    // is the number followed by the two-digit type, so "001002" with type 5 shows as "00100205"
    // and type "05-Type5".
    std::shared_ptr<ClsDevice> device(
        const std::shared_ptr<ClsZone>& zone, const char* number, int type, int stat, const char* time)
    {
        auto d = project.place(zone, 3, QString::fromLatin1(number), type, 0, QString::fromLatin1(time));
        d->stat = stat;
        d->ZoneNumber = 7;
        d->OneCode = 21;
        d->LoopNumber = 2;
        d->Mark = QStringLiteral("Corridor");
        return d;
    }
    // Copies only the text of each row, in display order, so that whole tables can be compared
    // with one EXPECT_EQ.
    std::vector<QStringList> cells() const
    {
        std::vector<QStringList> out;
        for (const auto& r : logic.rows())
            out.push_back(r.cells);
        return out;
    }
    // Tab positions differ between project types, so tests look a tab up by key. The result is -1
    // when the key is absent.
    int tabOf(const QString& key) const
    {
        for (std::size_t i = 0; i < logic.tabs().size(); ++i) {
            if (logic.tabs()[i].key == key)
                return int(i);
        }
        return -1;
    }

    // Members are built in declaration order. The project must come before window and logic, which
    // both bind to project.state.
    AlarmProject project;
    std::shared_ptr<ClsZone> z1, z2;
    RecordingWindow window { project.state };
    RecordingList view;
    FrmExceptionInfoLogic logic { project.state, kTexts, window };
};

class ExceptionListType1 : public ExceptionList
{
protected:
    ExceptionListType1()
        : ExceptionList(1)
    {
    }
};

} // namespace

// With no devices in an abnormal state, the fire tab caption carries no count and the list is
// loaded without being shown.
TEST_F(ExceptionList, TabsAndHeadingsOfProjectType0)
{
    logic.Form_Load();
    EXPECT_EQ(logic.caption(), QStringLiteral("Exception Information"));
    std::vector<QString> keys;
    for (const auto& t : logic.tabs())
        keys.push_back(t.key);
    EXPECT_EQ(keys, (std::vector<QString> { "fire", "fault", "isolation", "switch", "others" }));
    EXPECT_EQ(logic.selectedTab(), 0);
    EXPECT_EQ(logic.headings(),
        (QStringList { "Index", "Timestamp", "FACP ID", "Zone Number", "Devicenumber", "Device type", "DeviceAddress",
            "Loop Number", "location" }));
    EXPECT_EQ(logic.tabs()[0].caption, QStringLiteral("FIRE ")) << "the recount's caption replaces the start one";
    EXPECT_EQ(view.shows, 0) << "nothing abnormal: not shown";
}

// Type 1 has plant and supervise tabs where type 0 has switch, and it uses its own fixed heading
// texts.
TEST_F(ExceptionListType1, TabsAndFixedHeadingsOfProjectType1)
{
    logic.Form_Load();
    std::vector<QString> keys;
    for (const auto& t : logic.tabs())
        keys.push_back(t.key);
    EXPECT_EQ(keys, (std::vector<QString> { "fire", "fault", "isolation", "plant", "supervise", "others" }));
    EXPECT_EQ(logic.headings(),
        (QStringList { "Index", "Timestamp", "FacpAddress", "Zone ", "DeviceNumber", "DeviceType", "DeviceAddress",
            "Loop", "Description" }));
}

// Devices with stat 0x200 and disable-list entries share the isolation tab and are merged into one
// list sorted by time, newest first. The disable-list row fills only the number, time and note
// columns.
TEST_F(ExceptionList, RowsOfEachKindNewestFirstAndNumbered)
{
    device(z1, "001002", 5, 0x200, "2026-01-01 09:00:00");
    device(z2, "002003", 5, 0x200, "2026-01-01 11:00:00");
    auto star = std::make_shared<ClsStarDev>();
    star->DeviceNumber = QStringLiteral("003*****");
    star->DeviceNote = QStringLiteral("Zone 3 off");
    star->strTime = QStringLiteral("2026-01-01 10:00:00");
    project.state.colIsoDevs.Add(star);
    logic.Form_Load();
    logic.TabStrip1_Click(tabOf(TabKey::isolation));
    // With a disable-list row present, the index has four digits.
    const std::vector<QStringList> expected = {
        { "0001", "2026-01-01 11:00:00", "3", "7", "00200305", "05-Type5", "21", "2", "Corridor" },
        { "0002", "2026-01-01 10:00:00", "", "", "003*****", "", "", "", "Zone 3 off" },
        { "0003", "2026-01-01 09:00:00", "3", "7", "00100205", "05-Type5", "21", "2", "Corridor" },
    };
    EXPECT_EQ(cells(), expected);
    EXPECT_TRUE(logic.descending());
    EXPECT_EQ(logic.tabs()[std::size_t(tabOf(TabKey::isolation))].caption, QStringLiteral(" DISABLE (3)"));

    // Device rows alone are numbered with three digits.
    project.state.colIsoDevs.Clear();
    logic.SetDeviceEvent();
    ASSERT_EQ(logic.rows().size(), 2u);
    EXPECT_EQ(logic.rows()[0].cells[0], QStringLiteral("001"));
    EXPECT_EQ(logic.rows()[1].cells[0], QStringLiteral("002"));
    EXPECT_EQ(logic.rows()[0].cells[1], QStringLiteral("2026-01-01 11:00:00"));
}

// An off-plan event's text is split after its timestamp. The first part, joined to a status word,
// goes to the time column, and the rest, leading space kept, goes to the fourth column. Text
// shorter than a timestamp, such as "short", becomes the whole time part and leaves the fourth
// column empty.
TEST_F(ExceptionList, OffPlanRowsShowTimeStatusAndTheRestOfTheText)
{
    struct Case {
        const char* descript;
        int status;
        QStringList cells;
    };
    const std::vector<Case> cases = {
        { "2026-01-02 08:00:00 Hall smoke", 0x10,
            { "0001", "2026-01-02 08:00:00-FIRE", "4", " Hall smoke", "00400101", "", "", "", "" } },
        { "2026-01-02 08:00:00", 0x100, { "0001", "2026-01-02 08:00:00-FAULT", "4", "", "00400101", "", "", "", "" } },
        { "short", 0x80, { "0001", "short-ACTION", "4", "", "00400101", "", "", "", "" } },
    };
    for (const Case& c : cases) {
        project.state.colOtherEvents.Clear();
        auto e = std::make_shared<ClsDevEvent>();
        e->mControllerID = 4;
        e->mDeviceNumber = QStringLiteral("00400101");
        e->mDescript = QString::fromLatin1(c.descript);
        e->mStatus = c.status;
        project.state.colOtherEvents.Add(e);
        // The window is loaded only on the first case, so later cases exercise the recount of an
        // already open window.
        if (!logic.isLoaded())
            logic.Form_Load();
        logic.TabStrip1_Click(tabOf(TabKey::others));
        ASSERT_EQ(logic.rows().size(), 1u) << c.descript;
        EXPECT_EQ(logic.rows()[0].cells, c.cells);
        EXPECT_EQ(logic.rows()[0].event, e);
    }
}

// A fire recount on an unloaded window loads and shows it, unticks Auto, selects the zone of the
// newest fire (Z2, index 2), and clears any single border before framing that device.
TEST_F(ExceptionList, FireBringsTheViewToTheNewestFireAndShowsTheList)
{
    device(z1, "001001", 1, 0x10, "2026-01-01 09:00:00");
    auto newest = device(z2, "002001", 1, 0x10, "2026-01-01 10:00:00");
    project.state.curDevice = newest; // a device selected on the plan
    logic.SetDeviceEvent(); // the window was never opened: made, then counted
    EXPECT_TRUE(logic.isLoaded());
    EXPECT_EQ(view.shows, 1);
    const QString last = QStringLiteral("Last alarm information : 00200101 at 2026-01-01 10:00:00");
    EXPECT_EQ(project.state.strLastAlarm, last);
    EXPECT_EQ(window.fireInfo, last);
    EXPECT_EQ(window.status[4], last);
    EXPECT_TRUE(window.locked) << "Auto unticked";
    EXPECT_EQ(project.state.curZone, z2);
    EXPECT_EQ(project.state.m_nZoneIndex, 2);
    EXPECT_EQ(window.framed, newest);
    EXPECT_EQ(window.calls, (QStringList { "uncheckAuto", "SetZone Z2", "ClearOneBorder", "ShowBorder 002001" }));
    EXPECT_EQ(project.state.m_firstalarmdev, newest);

    // Shown already: not shown again. The fire gone: the newest fire is
    // forgotten, the labels are left to the alarm tick.
    logic.SetDeviceEvent();
    EXPECT_EQ(view.shows, 1);
    // With the fire status cleared here and on newest below, no fire remains for the next recount.
    project.state.colDevices.Item(1)->stat = 0;
    newest->stat = 0;
    window.calls.clear();
    logic.SetDeviceEvent();
    EXPECT_EQ(project.state.m_firstalarmdev, nullptr);
    EXPECT_TRUE(project.state.strLastAlarm.isEmpty());
    EXPECT_EQ(window.fireInfo, last);
    EXPECT_TRUE(window.calls.isEmpty());
}

// Form_Unload empties the tabs. With the view marked hidden, the next recount that finds a fault
// loads the window again and shows it a second time.
TEST_F(ExceptionList, ClosedWindowComesBackWithTheNextRecountWhenAnythingIsCounted)
{
    device(z1, "001001", 1, 0x100, "2026-01-01 09:00:00");
    logic.SetDeviceEvent();
    EXPECT_EQ(view.shows, 1);
    logic.Form_Unload();
    view.visible = false;
    EXPECT_TRUE(logic.tabs().empty());
    logic.SetDeviceEvent();
    EXPECT_TRUE(logic.isLoaded());
    EXPECT_EQ(view.shows, 2);
    EXPECT_EQ(logic.tabs().size(), 5u);
}

// ShowTab loads and shows the window by itself. Position 2 opens the fault tab and 1 the fire tab,
// and each recount lists only the matching device.
TEST_F(ExceptionList, LabelsOpenTheirTabAndRecountForIt)
{
    device(z1, "001001", 1, 0x100, "2026-01-01 09:00:00");
    device(z1, "001002", 1, 0x10, "2026-01-01 09:01:00");
    logic.ShowTab(2);
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(logic.selectedTabKey(), TabKey::fault);
    ASSERT_EQ(logic.rows().size(), 1u);
    EXPECT_EQ(logic.rows()[0].cells[4], QStringLiteral("00100101"));
    logic.ShowTab(1);
    ASSERT_EQ(logic.rows().size(), 1u);
    EXPECT_EQ(logic.rows()[0].cells[4], QStringLiteral("00100201"));
    logic.ShowTab(9); // no such tab: stays
    EXPECT_EQ(logic.selectedTabKey(), TabKey::fire);
}

// A double-click on a device row selects its zone and frames the device without the ClearOneBorder
// call that the fire path makes.
TEST_F(ExceptionList, DoubleClickOnADeviceRowShowsItsZoneAndFramesIt)
{
    auto d = device(z2, "002004", 3, 0x100, "2026-01-01 09:00:00");
    project.state.colIsoDevs.Add(std::make_shared<ClsStarDev>(ClsStarDev { "009*****", 0x200, "", "", 3 }));
    logic.Form_Load();
    logic.TabStrip1_Click(tabOf(TabKey::fault));
    window.calls.clear();
    logic.LVException_DblClick(0);
    EXPECT_EQ(window.calls, (QStringList { "uncheckAuto", "SetZone Z2", "ShowBorder 002004" }));
    EXPECT_EQ(window.framed, d);

    logic.TabStrip1_Click(tabOf(TabKey::isolation));
    ASSERT_EQ(logic.rows().size(), 1u);
    window.calls.clear();
    // Disable-list rows and indices outside the list produce no window calls.
    logic.LVException_DblClick(0); // a disable-list row
    logic.LVException_DblClick(5); // no row
    logic.LVException_DblClick(-1);
    EXPECT_TRUE(window.calls.isEmpty());
}
