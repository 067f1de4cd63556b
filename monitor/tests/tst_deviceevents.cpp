// Device events on the plans and off them, the event words and print lines,
// the group events and the disable list, driven through the dispatch timer
// with the fake control.
#include "DispatchFixture.h"

#include "ClsStarDev.h"
#include "DevicePattern.h"

using namespace dispatchtest;

namespace {

// ---- Event words -------------------------------------------------------------

struct WordCase {
    const char* name;
    std::int32_t before;
    std::int32_t now;
    int deviceType;
    int panelType;
    const char* words; // comma separated
};

class EventWordTest : public DispatchFixture, public ::testing::WithParamInterface<WordCase>
{
};

TEST_P(EventWordTest, Words)
{
    const WordCase c = GetParam();
    printEverything();
    ClsDevice dev;
    dev.DeviceTypeID = std::int16_t(c.deviceType);
    dev.ControllerType = std::int16_t(c.panelType);
    QStringList words;
    for (const auto& w : devices.EventWords(dev, c.before, c.now)) {
        words << w.text;
        EXPECT_TRUE(w.print) << c.name;
    }
    EXPECT_EQ(words.join(QLatin1Char(',')), QString::fromUtf8(c.words)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, EventWordTest,
    ::testing::Values(WordCase { "fire", 0, 0x10, 5, 25, "FIRE" },
        WordCase { "supervise on a networked panel", 0, 0x80, 45, 160, "Supervise" },
        WordCase { "supervise on a panel of type 22", 0, 0x80, 41, 22, "Supervise" },
        WordCase { "action on another panel", 0, 0x80, 45, 25, "ACTION" },
        WordCase { "fault", 0, 0x100, 5, 25, "FAULT" }, WordCase { "disable", 0, 0x200, 5, 25, "DISABLE" },
        WordCase { "start", 0, 0x20, 8, 25, "Start" },
        WordCase { "sounder start with more bits", 0, 0x420, 13, 25, "ACTION" },
        WordCase { "release", 0x200, 0x400, 5, 25, "RELEASE" }, WordCase { "still disabled", 0x200, 0x200, 5, 25, "" },
        WordCase { "action restored", 0x80, 0, 8, 25, "RESTORE" }, WordCase { "stop", 0x20, 0, 8, 25, "Stop" },
        WordCase { "fire while started", 0x20, 0x30, 5, 25, "FIRE" },
        WordCase { "fault restored", 0x100, 0, 5, 25, "RESTORE" },
        WordCase { "fault clears in fire", 0x110, 0x10, 5, 25, "RESTORE" },
        WordCase { "repeated fire", 0x10, 0x10, 5, 25, "" }, WordCase { "released to normal", 0x400, 0, 5, 25, "" },
        // An alarm on top of another state still has its word.
        WordCase { "fault on a fire", 0x10, 0x110, 5, 25, "FAULT" },
        WordCase { "fire on a fault", 0x100, 0x110, 5, 25, "FIRE" },
        WordCase { "fire on an active device", 0x80, 0x90, 8, 25, "FIRE" },
        WordCase { "sounder sounding again", 8, 0x80, 13, 25, "ACTION" },
        WordCase { "fire and fault at once", 0, 0x110, 5, 25, "FIRE,FAULT" },
        WordCase { "fire on a disabled device", 0x200, 0x210, 5, 25, "FIRE" },
        // An isolation is told whatever else the device is in, and also
        // after a release, whose bit the server keeps.
        WordCase { "disable on a fault", 0x100, 0x300, 5, 25, "DISABLE" },
        WordCase { "disable on a fire", 0x10, 0x210, 5, 25, "DISABLE" },
        WordCase { "disable on an action", 0x80, 0x280, 8, 25, "DISABLE" },
        WordCase { "disable of a started device", 0x20, 0x220, 8, 25, "DISABLE" },
        WordCase { "disable after a release", 0x400, 0x600, 5, 25, "DISABLE" },
        WordCase { "fire and disable at once", 0, 0x210, 5, 25, "FIRE,DISABLE" },
        WordCase { "release after a second disable", 0x600, 0x400, 5, 25, "RELEASE" }));

struct SwitchCase {
    const char* name;
    std::int32_t before;
    std::int32_t now;
    int deviceType;
    int panelType;
    bool MonitorState::*off;
    bool printed;
};

class PrintSwitchTest : public DispatchFixture, public ::testing::WithParamInterface<SwitchCase>
{
};

TEST_P(PrintSwitchTest, TheWordsSwitch)
{
    const SwitchCase c = GetParam();
    printEverything();
    state.*c.off = false;
    ClsDevice dev;
    dev.DeviceTypeID = std::int16_t(c.deviceType);
    dev.ControllerType = std::int16_t(c.panelType);
    const auto words = devices.EventWords(dev, c.before, c.now);
    ASSERT_EQ(words.size(), 1) << c.name;
    EXPECT_EQ(words[0].print, c.printed) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, PrintSwitchTest,
    ::testing::Values(SwitchCase { "stop needs no switch", 0x20, 0, 8, 25, &MonitorState::bPrintStart, true },
        SwitchCase { "start", 0, 0x20, 8, 25, &MonitorState::bPrintStart, false },
        SwitchCase { "supervise", 0, 0x80, 45, 160, &MonitorState::bPrintSupervise, false },
        SwitchCase { "supervise ignores action", 0, 0x80, 45, 160, &MonitorState::bPrintAction, true },
        SwitchCase { "action", 0, 0x80, 45, 25, &MonitorState::bPrintAction, false },
        SwitchCase { "fault restore", 0x100, 0, 5, 25, &MonitorState::bPrintFault, false },
        SwitchCase { "release", 0x200, 0, 5, 25, &MonitorState::bPrintIsolation, false },
        SwitchCase { "fire", 0, 0x10, 5, 25, &MonitorState::bPrintFire, false }));

// ---- Devices on the plans ------------------------------------------------

const std::vector<ProjectZone> kPlans {
    { QStringLiteral("Ground"),
        { { 1, QStringLiteral("001001"), 5, QStringLiteral("Stair B") }, { 1, QStringLiteral("001002"), 13 },
            { 22, QStringLiteral("001003"), 45, QStringLiteral("Valve"), 22 } } },
    { QStringLiteral("Zone 4"),
        { { 1, QStringLiteral("004001"), 5 }, { 1, QStringLiteral("004002"), 8 },
            { 1, QStringLiteral("004003"), 13 } } },
    { QStringLiteral("Zone 5"), { { 1, QStringLiteral("005001"), 13 }, { 1, QStringLiteral("1001"), 7 } } },
};

class DeviceEventTest : public DispatchFixture
{
protected:
    void SetUp() override
    {
        DispatchFixture::SetUp();
        writeProject(kPlans);
        connectAndLoad();
        fake.calls.clear();
        view.zoneJumps.clear();
    }
    std::shared_ptr<ClsZone> zone(int index) { return state.colZones.Item(index); }
};

TEST_F(DeviceEventTest, AFireOnAPlacedDevice)
{
    printEverything();
    raiseDevice(1, QStringLiteral("00100105"), 0x10);
    tick();
    const auto dev = device(1, QStringLiteral("001001"), 5);
    EXPECT_EQ(dev->stat, 0x10);
    EXPECT_EQ(dev->updatetime, QStringLiteral("2025-03-01 08:15:00"));
    EXPECT_EQ(printed(),
        std::vector<QString> { QStringLiteral("FIRE-FACP:1-Devicenumber:00100105-Stair B-2025-03-01 08:15:00") });
    // The fire's sound bit, counted by the recount of the same pass.
    EXPECT_EQ(state.m_soundnew, 0);
    EXPECT_EQ(state.m_soundstat, 0x10);
    EXPECT_FALSE(state.m_bmute);
    // The event brings its zone up; the recount then takes the operator to
    // the newest fire, the same zone, and frames the device.
    EXPECT_EQ(view.zoneJumps, (std::vector<std::shared_ptr<ClsZone>> { zone(1), zone(1) }));
    ASSERT_NE(window.framed, nullptr);
    EXPECT_EQ(window.framed->DeviceNumber, QStringLiteral("001001"));
    EXPECT_TRUE(window.locked);
    // And the list comes up on the fire.
    EXPECT_TRUE(list.visible);
    EXPECT_EQ(list.shows, 1);
    EXPECT_EQ(lists.rows().size(), 1u);
    EXPECT_EQ(state.ZoneQueue().Count(), 1);
    EXPECT_EQ(state.ZoneQueue().Item(), 1);
    ASSERT_EQ(view.alarmZones.size(), 1u);
    EXPECT_EQ(view.alarmZones[0], std::make_pair(0x10, zone(1)));
}

TEST_F(DeviceEventTest, AFireOfASupervisingDeviceSoundsBothWays)
{
    raiseDevice(22, QStringLiteral("00100345"), 0x10);
    tick();
    EXPECT_EQ(device(22, QStringLiteral("001003"), 45)->stat, 0x10);
    // Both categories' bits, counted by the pass's recount.
    EXPECT_EQ(state.m_soundnew, 0);
    EXPECT_EQ(state.m_soundstat, 0x90);
}

TEST_F(DeviceEventTest, ASounderStartsAsActionAndStopsIdle)
{
    printEverything();
    state.m_bmute = true;
    raiseDevice(1, QStringLiteral("00100213"), 0x20);
    tick();
    const auto sounder = device(1, QStringLiteral("001002"), 13);
    EXPECT_EQ(sounder->stat, 0x80);
    EXPECT_FALSE(state.m_bmute);
    EXPECT_EQ(state.m_soundnew, 0);
    EXPECT_EQ(state.m_soundstat, 0x80);
    ASSERT_EQ(view.alarmZones.size(), 1u);
    EXPECT_EQ(view.alarmZones[0].first, 0x80);
    raiseDevice(1, QStringLiteral("00100213"), 0x40);
    tick();
    EXPECT_EQ(sounder->stat, 8);
    const std::vector<QString> lines { QStringLiteral("ACTION-FACP:1-Devicenumber:00100213-Hall-2025-03-01 08:15:00"),
        QStringLiteral("RESTORE-FACP:1-Devicenumber:00100213-Hall-2025-03-01 08:15:00") };
    EXPECT_EQ(printed(), lines);
}

TEST_F(DeviceEventTest, AStoredNumberWithFewerDigitsStillGetsItsEvents)
{
    raiseDevice(1, QStringLiteral("00100107"), 0x100);
    tick();
    const auto dev = device(1, QStringLiteral("1001"), 7);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->stat, 0x100);
    EXPECT_TRUE(state.colOtherEvents.isEmpty());
    ASSERT_EQ(view.zoneJumps.size(), 1u);
    EXPECT_EQ(view.zoneJumps[0], zone(3));
}

TEST_F(DeviceEventTest, WithPrintingOffNothingIsPrintedAndThereIsNoPause)
{
    raiseDevice(1, QStringLiteral("00100105"), 0x10);
    dispatch.TimerStatus_Timer();
    clock.advance(0);
    EXPECT_FALSE(dispatch.busy());
    EXPECT_TRUE(printed().empty());
}

TEST_F(DeviceEventTest, EventsOfDevicesOnNoPlan)
{
    raiseDevice(3, QStringLiteral("00700105"), 0x100);
    tick();
    ASSERT_EQ(state.colOtherEvents.Count(), 1);
    EXPECT_EQ(state.colOtherEvents.Item(1)->mStatus, 0x100);
    EXPECT_TRUE(view.zoneJumps.empty());
    // The same device again: its record follows, no second one.
    raiseDevice(3, QStringLiteral("00700105"), 0);
    tick();
    ASSERT_EQ(state.colOtherEvents.Count(), 1);
    EXPECT_EQ(state.colOtherEvents.Item(1)->mStatus, 0);
    // The same id on another panel is another device.
    raiseDevice(4, QStringLiteral("00700105"), 0x10);
    tick();
    EXPECT_EQ(state.colOtherEvents.Count(), 2);
    // A disable goes to the disable list only.
    raiseDevice(3, QStringLiteral("00700205"), 0x200);
    tick();
    EXPECT_EQ(state.colOtherEvents.Count(), 2);
    ASSERT_EQ(state.colIsoDevs.Count(), 1);
    EXPECT_EQ(state.colIsoDevs.Item(1)->DeviceNote, QStringLiteral("Device Disable"));
    EXPECT_EQ(state.colIsoDevs.Item(1)->ControllerID, 3);
    // A sounder's start off the plans is kept as its action.
    raiseDevice(3, QStringLiteral("00700313"), 0x20);
    tick();
    EXPECT_EQ(state.colOtherEvents.Item(3)->mStatus, 0x80);
}

TEST_F(DeviceEventTest, ALoginStreamOfDevicesOnNoPlanIsCountedOnceAtTheEndOfThePass)
{
    // After a login the server streams every record, normal ones too; off
    // the plans, each new record (and each disable or group event) was
    // counted at once.
    const int recountsBefore = recounts();
    for (int n = 1; n <= 40; ++n)
        raiseDevice(3, QStringLiteral("0070%1").arg(n, 2, 10, QLatin1Char('0')) + QStringLiteral("05"), 0);
    raiseDevice(3, QStringLiteral("00800105"), 0x100);
    raiseDevice(3, QStringLiteral("00800205"), 0x200);
    raiseGroup(3, QStringLiteral("0090**05"), 0x200);
    raiseDevice(1, QStringLiteral("00100105"), 0x10);
    tick();
    EXPECT_EQ(recounts() - recountsBefore, 1);
    EXPECT_EQ(state.colOtherEvents.Count(), 41);
    EXPECT_EQ(state.colIsoDevs.Count(), 2);
    EXPECT_EQ(device(1, QStringLiteral("001001"), 5)->stat, 0x10);
}

// A server that invents ids of devices on no plan: "Others" keeps its
// bound. The records that show nothing make room once they are a quarter
// of it; a device in an abnormal state that finds none is left out, the
// operator told once.
TEST_F(DeviceEventTest, DevicesOnNoPlanBeyondTheBoundOfOthers)
{
    const int bound = DeviceEventProcessor::MaxOtherEvents;
    const auto id = [](int n) { return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')) + QStringLiteral("05"); };
    const auto listed = [this, &id](short panel, int n) {
        return state.colOtherEvents.Contains(DeviceEventProcessor::OtherEventKey(panel, id(n)));
    };
    const auto abnormal = [this] {
        int n = 0;
        for (const auto& e : state.colOtherEvents)
            n += e->mStatus != 0;
        return n;
    };

    // A stream of normal records, more than the bound.
    for (int n = 1; n <= bound + 100; ++n)
        raiseDevice(3, id(n), 0);
    tick();
    EXPECT_LE(state.colOtherEvents.Count(), bound);
    EXPECT_TRUE(view.log.isEmpty());

    // Faults of new devices: the normal records make room until too few are
    // left to be worth a sweep.
    for (int n = 1; n <= bound + 10; ++n)
        raiseDevice(4, id(n), 0x100);
    tick();
    EXPECT_EQ(state.colOtherEvents.Count(), bound);
    EXPECT_GE(abnormal(), bound * 3 / 4);
    EXPECT_TRUE(listed(4, 1));
    EXPECT_FALSE(listed(4, bound + 10));
    EXPECT_EQ(view.log.count(DeviceEventProcessor::OthersFullText), 1);

    // A quarter of them clear: the next fault is listed.
    for (int n = 1; n <= bound / 4; ++n)
        raiseDevice(4, id(n), 0);
    raiseDevice(4, id(bound + 10), 0x100);
    tick();
    EXPECT_TRUE(listed(4, bound + 10));
    EXPECT_LT(state.colOtherEvents.Count(), bound);
    EXPECT_EQ(abnormal(), state.colOtherEvents.Count());
}

// A server that isolates ever-new devices: the disable list keeps its
// bound, the operator told once each time it fills; releases make room.
TEST_F(DeviceEventTest, IsolationsBeyondTheBoundOfTheDisableList)
{
    const int bound = DisableList::MaxEntries;
    const auto id = [](int n) { return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')) + QStringLiteral("05"); };
    const auto listed = [this, &id](int n) { return state.colIsoDevs.Contains(DisableList::EntryKey(3, id(n))); };

    for (int n = 1; n <= bound + 10; ++n)
        raiseDevice(3, id(n), 0x200);
    tick();
    EXPECT_EQ(state.colIsoDevs.Count(), bound);
    EXPECT_TRUE(listed(1));
    EXPECT_FALSE(listed(bound + 10));
    EXPECT_EQ(view.log.count(DisableList::FullText), 1);

    for (int n = 1; n <= 10; ++n)
        raiseDevice(3, id(n), 0x400);
    raiseDevice(3, id(bound + 10), 0x200);
    tick();
    EXPECT_FALSE(listed(1));
    EXPECT_TRUE(listed(bound + 10));
    EXPECT_EQ(state.colIsoDevs.Count(), bound - 9);
    EXPECT_EQ(view.log.count(DisableList::FullText), 1);

    for (int n = bound + 11; n <= bound + 30; ++n)
        raiseDevice(3, id(n), 0x200);
    tick();
    EXPECT_EQ(state.colIsoDevs.Count(), bound);
    EXPECT_EQ(view.log.count(DisableList::FullText), 2);
}

TEST_F(DeviceEventTest, AGroupEventWithoutWildcardsIsTheStateOfThatDevice)
{
    raiseGroup(1, QStringLiteral("00400208"), 0x20);
    tick();
    EXPECT_EQ(device(1, QStringLiteral("004002"), 8)->stat, 0x20);
    EXPECT_TRUE(state.colIsoDevs.isEmpty());
}

TEST_F(DeviceEventTest, ALinkageStartAfterAFireKeepsTheFireAndAStopUndoesOnlyTheStart)
{
    raiseDevice(1, QStringLiteral("00400105"), 0x10);
    raiseDevice(1, QStringLiteral("00500113"), 0x20); // another zone's sounder sounds
    tick();
    const auto fire = device(1, QStringLiteral("004001"), 5);
    const auto output = device(1, QStringLiteral("004002"), 8);
    const auto sounder = device(1, QStringLiteral("004003"), 13);
    const auto otherSounder = device(1, QStringLiteral("005001"), 13);
    ASSERT_EQ(otherSounder->stat, 0x80);

    raiseGroup(1, QStringLiteral("004*****"), 0x20);
    tick();
    EXPECT_EQ(fire->stat, 0x30);
    EXPECT_EQ(output->stat, 0x20);
    EXPECT_EQ(sounder->stat, 0x80);
    EXPECT_EQ(otherSounder->stat, 0x80);

    raiseGroup(1, QStringLiteral("004*****"), 0x40);
    tick();
    EXPECT_EQ(fire->stat, 0x10);
    EXPECT_EQ(output->stat, 0);
    EXPECT_EQ(sounder->stat, 0);
    // A sounder the stop does not name keeps sounding.
    EXPECT_EQ(otherSounder->stat, 0x80);
    EXPECT_TRUE(state.colIsoDevs.isEmpty());
}

TEST_F(DeviceEventTest, AGroupStopOfAllSounders)
{
    raiseDevice(1, QStringLiteral("00100213"), 0x20);
    raiseDevice(1, QStringLiteral("00500113"), 0x20);
    tick();
    raiseGroup(1, QStringLiteral("******13"), 0x40);
    tick();
    EXPECT_EQ(device(1, QStringLiteral("001002"), 13)->stat, 0);
    EXPECT_EQ(device(1, QStringLiteral("005001"), 13)->stat, 0);
    EXPECT_FALSE(device(1, QStringLiteral("005001"), 13)->bIsStar);
}

// ---- The disable list across two panels ------------------------------------

const std::vector<ProjectZone> kTwoPanels {
    { QStringLiteral("Panel 1 zone 3"),
        { { 1, QStringLiteral("003001"), 5 }, { 1, QStringLiteral("003002"), 11 }, { 1, QStringLiteral("003003"), 12 },
            { 1, QStringLiteral("003004"), 13 } } },
    { QStringLiteral("Panel 2 zone 3"),
        { { 2, QStringLiteral("003001"), 5 }, { 2, QStringLiteral("003002"), 11 },
            { 2, QStringLiteral("003004"), 13 } } },
};

class DisableListTest : public DispatchFixture
{
protected:
    void SetUp() override
    {
        DispatchFixture::SetUp();
        writeProject(kTwoPanels);
        connectAndLoad();
    }
    std::int32_t stat(int panel, const char* number, int type)
    {
        return device(panel, QString::fromLatin1(number), type)->stat;
    }
    QStringList entries() const
    {
        QStringList out;
        for (const auto& e : state.colIsoDevs)
            out << QStringLiteral("%1:%2:%3").arg(e->ControllerID).arg(e->DeviceNumber, e->DeviceNote);
        return out;
    }
};

TEST_F(DisableListTest, ZoneDisableAndReleaseStayOnTheirPanel)
{
    raiseDevice(1, QStringLiteral("00300105"), 0x200); // one device on its own
    tick();
    EXPECT_EQ(entries(), QStringList { QStringLiteral("1:00300105:Device Disable") });

    raiseGroup(1, QStringLiteral("003*****"), 0x201);
    raiseGroup(2, QStringLiteral("003*****"), 0x201);
    tick();
    // Each panel has its own zone entry; the device's own stands beside it.
    EXPECT_EQ(entries().join(' ').toStdString(),
        "1:00300105:Device Disable 1:003*****:Zone 003 Disable 2:003*****:Zone 003 Disable");
    EXPECT_EQ(stat(1, "003001", 5), 0x200);
    EXPECT_FALSE(device(1, QStringLiteral("003001"), 5)->bIsStar);
    EXPECT_EQ(stat(1, "003002", 11), 0x200);
    EXPECT_TRUE(device(1, QStringLiteral("003002"), 11)->bIsStar);
    EXPECT_EQ(stat(1, "003003", 12), 0); // above type 11: not a zone's detector
    EXPECT_EQ(stat(2, "003001", 5), 0x200);

    raiseGroup(2, QStringLiteral("003*****"), 0x401);
    tick();
    EXPECT_EQ(entries().join(' ').toStdString(), "1:00300105:Device Disable 1:003*****:Zone 003 Disable");
    EXPECT_EQ(stat(2, "003001", 5), 0);
    EXPECT_EQ(stat(2, "003002", 11), 0);
    EXPECT_EQ(stat(1, "003001", 5), 0x200);
    EXPECT_EQ(stat(1, "003002", 11), 0x200);

    // The zone's release ends the zone alone: the device isolated on its
    // own stays isolated and listed until its own release.
    raiseGroup(1, QStringLiteral("003*****"), 0x401);
    tick();
    EXPECT_EQ(entries(), QStringList { QStringLiteral("1:00300105:Device Disable") });
    EXPECT_EQ(stat(1, "003001", 5), 0x200);
    EXPECT_FALSE(device(1, QStringLiteral("003001"), 5)->bIsStar);
    EXPECT_EQ(stat(1, "003002", 11), 0);
    EXPECT_EQ(state.counts.nIsoCount, 1);
    raiseDevice(1, QStringLiteral("00300105"), 0x400);
    tick();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(stat(1, "003001", 5), 0x400);
    EXPECT_EQ(state.counts.nIsoCount, 0);
}

TEST_F(DisableListTest, AReleaseLeavesDevicesThatAnotherEntryStillCovers)
{
    raiseGroup(1, QStringLiteral("********"), 0x200);
    raiseGroup(1, QStringLiteral("003*****"), 0x201);
    tick();
    EXPECT_EQ(stat(1, "003001", 5), 0x200);
    EXPECT_EQ(stat(1, "003004", 13), 0x200);
    EXPECT_EQ(stat(2, "003001", 5), 0);
    raiseGroup(1, QStringLiteral("003*****"), 0x401);
    tick();
    EXPECT_EQ(stat(1, "003001", 5), 0x200);
    EXPECT_EQ(entries(), QStringList { QStringLiteral("1:********:Device Disable") });
    // A status with both bits is an isolation after a release: the server
    // clears the disabled bit on a release and keeps the released one.
    raiseGroup(2, QStringLiteral("00300105"), 0x600);
    tick();
    EXPECT_EQ(entries(),
        (QStringList { QStringLiteral("1:********:Device Disable"), QStringLiteral("2:00300105:Device Disable") }));
    EXPECT_EQ(stat(2, "003001", 5), 0x600);
}

TEST_F(DisableListTest, SounderDisablesAndReleases)
{
    raiseDevice(2, QStringLiteral("00300413"), 0x200);
    tick();
    ASSERT_EQ(entries().size(), 1);

    raiseGroup(1, QStringLiteral("******13"), 0x202);
    tick();
    EXPECT_EQ(entries().join(' ').toStdString(), "2:00300413:Device Disable 1:******13:All Sounders Disable");
    EXPECT_EQ(stat(1, "003004", 13), 0x200);
    EXPECT_TRUE(device(1, QStringLiteral("003004"), 13)->bIsStar);
    EXPECT_FALSE(device(2, QStringLiteral("003004"), 13)->bIsStar);

    // The sounders of panel 2: its sounder isolated on its own stays so.
    raiseGroup(2, QStringLiteral("***00213"), 0x202);
    tick();
    raiseDevice(2, QStringLiteral("***00213"), 0x202, QStringLiteral("2025-03-02 10:00:00"), QStringLiteral("star"));
    tick();
    EXPECT_EQ(entries().join(' ').toStdString(),
        "2:00300413:Device Disable 1:******13:All Sounders Disable 2:***00213:Sounders in Panel 2 Disable");
    EXPECT_EQ(state.colIsoDevs.Item(3)->strTime, QStringLiteral("2025-03-01 09:00:00"));
    EXPECT_FALSE(device(2, QStringLiteral("003004"), 13)->bIsStar);

    raiseGroup(1, QStringLiteral("******13"), 0x402);
    tick();
    EXPECT_EQ(entries().join(' ').toStdString(), "2:00300413:Device Disable 2:***00213:Sounders in Panel 2 Disable");
    EXPECT_EQ(stat(1, "003004", 13), 0);
    EXPECT_EQ(stat(2, "003004", 13), 0x200);
    raiseGroup(2, QStringLiteral("***00213"), 0x402);
    tick();
    EXPECT_EQ(entries(), QStringList { QStringLiteral("2:00300413:Device Disable") });
    EXPECT_EQ(stat(2, "003004", 13), 0x200);
    raiseDevice(2, QStringLiteral("00300413"), 0x400);
    tick();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(stat(2, "003004", 13), 0x400);
}

TEST_F(DisableListTest, APlacedDeviceDisabledAndReleasedKeepsTheList)
{
    printEverything();
    raiseDevice(2, QStringLiteral("00300105"), 0x200);
    tick();
    EXPECT_EQ(entries(), QStringList { QStringLiteral("2:00300105:Device Disable") });
    raiseDevice(2, QStringLiteral("00300105"), 0x400);
    tick();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(stat(2, "003001", 5), 0x400);
    const std::vector<QString> lines { QStringLiteral("DISABLE-FACP:2-Devicenumber:00300105-Hall-2025-03-01 08:15:00"),
        QStringLiteral("RELEASE-FACP:2-Devicenumber:00300105-Hall-2025-03-01 08:15:00") };
    EXPECT_EQ(printed(), lines);
}

// A device isolated on its own keeps its own isolation under a group (a
// zone, every device), whichever came first and whether they come in one
// pass or in several: the group's release ends the group alone, and the
// device stays isolated and listed until its own release. So do a module
// the zone never isolates and a device on no plan, whose entry is its only
// trace.
struct OwnUnderGroupCase {
    const char* name;
    const char* group;
    short isolate;
    short release;
    bool groupFirst;
    bool onePass;
};

class OwnUnderGroupTest : public DisableListTest, public ::testing::WithParamInterface<OwnUnderGroupCase>
{
};

TEST_P(OwnUnderGroupTest, TheGroupsReleaseLeavesTheDevicesOwnIsolation)
{
    const OwnUnderGroupCase c = GetParam();
    const QString group = QString::fromLatin1(c.group);
    const QStringList own { QStringLiteral("00300105"), QStringLiteral("00300312"), QStringLiteral("00300905") };
    const auto ownEntries = [&] {
        QStringList out;
        for (const QString& id : own)
            out << QStringLiteral("1:") + id;
        return out;
    };
    const auto listed = [&] {
        QStringList out;
        for (const auto& e : state.colIsoDevs)
            out << QStringLiteral("%1:%2").arg(e->ControllerID).arg(e->DeviceNumber);
        out.sort();
        return out.join(' ').toStdString();
    };
    const auto pass = [&] {
        if (!c.onePass)
            tick();
    };
    const auto isolateOwn = [&] {
        for (const QString& id : own)
            raiseDevice(1, id, 0x200);
    };
    if (c.groupFirst) {
        raiseGroup(1, group, c.isolate);
        pass();
        isolateOwn();
    } else {
        isolateOwn();
        pass();
        raiseGroup(1, group, c.isolate);
    }
    pass();
    if (!c.onePass) {
        QStringList during = ownEntries() << QStringLiteral("1:") + group;
        during.sort();
        EXPECT_EQ(listed(), during.join(' ').toStdString()) << c.name;
        EXPECT_EQ(state.counts.nIsoCount, 4) << c.name;
        EXPECT_EQ(stat(1, "003002", 11), 0x200) << c.name;
        EXPECT_TRUE(device(1, QStringLiteral("003002"), 11)->bIsStar) << c.name;
    }
    raiseGroup(1, group, c.release);
    tick();
    QStringList after = ownEntries();
    after.sort();
    EXPECT_EQ(listed(), after.join(' ').toStdString()) << c.name;
    EXPECT_EQ(state.counts.nIsoCount, 3) << c.name;
    for (const auto& [number, type] : { std::pair { "003001", 5 }, std::pair { "003003", 12 } }) {
        EXPECT_EQ(stat(1, number, type), 0x200) << c.name << " " << number;
        EXPECT_FALSE(device(1, QString::fromLatin1(number), type)->bIsStar) << c.name << " " << number;
    }
    EXPECT_EQ(stat(1, "003002", 11), 0) << c.name;
    EXPECT_EQ(stat(2, "003001", 5), 0) << c.name;

    // The own releases end them.
    for (const QString& id : own)
        raiseDevice(1, id, 0x400);
    tick();
    EXPECT_TRUE(state.colIsoDevs.isEmpty()) << c.name;
    EXPECT_EQ(state.counts.nIsoCount, 0) << c.name;
    EXPECT_EQ(stat(1, "003001", 5), 0x400) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, OwnUnderGroupTest,
    ::testing::Values(OwnUnderGroupCase { "zone, apart", "003*****", 0x201, 0x401, false, false },
        OwnUnderGroupCase { "zone told first", "003*****", 0x201, 0x401, true, false },
        OwnUnderGroupCase { "zone, one pass", "003*****", 0x201, 0x401, false, true },
        OwnUnderGroupCase { "every device, apart", "********", 0x200, 0x400, false, false },
        OwnUnderGroupCase { "every device told first", "********", 0x200, 0x400, true, false },
        OwnUnderGroupCase { "every device, one pass", "********", 0x200, 0x400, false, true }));

// A device's own release under a group leaves it isolated by the group,
// listed through the group's entry; the group's release then frees it.
TEST_F(DisableListTest, AnOwnReleaseUnderAGroupLeavesTheGroupsIsolation)
{
    raiseDevice(1, QStringLiteral("00300105"), 0x200);
    raiseGroup(1, QStringLiteral("003*****"), 0x201);
    tick();
    ASSERT_EQ(state.counts.nIsoCount, 2);
    raiseDevice(1, QStringLiteral("00300105"), 0x400);
    tick();
    EXPECT_EQ(entries(), QStringList { QStringLiteral("1:003*****:Zone 003 Disable") });
    EXPECT_EQ(stat(1, "003001", 5), 0x600);
    EXPECT_TRUE(device(1, QStringLiteral("003001"), 5)->bIsStar);
    EXPECT_EQ(state.counts.nIsoCount, 1);
    raiseGroup(1, QStringLiteral("003*****"), 0x401);
    tick();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(stat(1, "003001", 5), 0x400);
    EXPECT_EQ(state.counts.nIsoCount, 0);
}

// An entry that ends, by a release or by a disable that takes its place,
// frees what its own code isolated, whatever the ending event's code; what
// an entry left standing isolates stays isolated. Panel 1's zone 3: a
// detector, a module and a sounder.
struct EndedEntryCase {
    const char* name;
    std::vector<std::pair<const char*, short>> events; // pattern and code
    QStringList listed;
    std::int32_t detector, module, sounder;
};

void PrintTo(const EndedEntryCase& c, std::ostream* os)
{
    *os << c.name;
}

class EndedEntryTest : public DisableListTest, public ::testing::WithParamInterface<EndedEntryCase>
{
};

TEST_P(EndedEntryTest, FreesWhatTheEntryIsolated)
{
    const EndedEntryCase& c = GetParam();
    for (const auto& [pattern, code] : c.events) {
        raiseGroup(1, QString::fromLatin1(pattern), code);
        tick();
    }
    EXPECT_EQ(entries(), c.listed);
    EXPECT_EQ(stat(1, "003001", 5), c.detector);
    EXPECT_EQ(stat(1, "003003", 12), c.module);
    EXPECT_EQ(stat(1, "003004", 13), c.sounder);
    EXPECT_EQ(stat(2, "003001", 5), 0);
}

INSTANTIATE_TEST_SUITE_P(DisableListTest, EndedEntryTest,
    ::testing::Values(EndedEntryCase { "ZoneIsolatedWholeReleasedAsAZone",
                          { { "003*****", 0x200 }, { "003*****", 0x401 } }, {}, 0, 0, 0 },
        EndedEntryCase { "ZoneDetectorsReleasedWhole", { { "003*****", 0x201 }, { "003*****", 0x400 } }, {}, 0, 0, 0 },
        EndedEntryCase { "ZoneIsolatedWholeThenItsDetectorsAlone", { { "003*****", 0x200 }, { "003*****", 0x201 } },
            { QStringLiteral("1:003*****:Zone 003 Disable") }, 0x200, 0, 0 },
        EndedEntryCase {
            "EveryDeviceReleasedAfterTheSounders", { { "******13", 0x202 }, { "********", 0x400 } }, {}, 0, 0, 0 },
        EndedEntryCase { "AZoneReleasedUnderEveryDevice",
            { { "********", 0x200 }, { "003*****", 0x200 }, { "003*****", 0x401 } },
            { QStringLiteral("1:********:Device Disable") }, 0x200, 0x200, 0x200 }),
    [](const ::testing::TestParamInfo<EndedEntryCase>& info) { return info.param.name; });

// A zone that ended while the client was away: the login's end releases
// it, and the devices isolated on their own inside it, a module the zone
// never isolates and a device on no plan among them, stay listed.
TEST_F(DisableListTest, ALoginsEndReleasesTheGroupAloneNotTheOwnIsolationsInIt)
{
    const QStringList own { QStringLiteral("00300105"), QStringLiteral("00300312"), QStringLiteral("00300905") };
    for (const QString& id : own)
        raiseDevice(1, id, 0x200);
    raiseGroup(1, QStringLiteral("003*****"), 0x201);
    tick();
    ASSERT_EQ(state.counts.nIsoCount, 4);

    raiseSystem(SystemEventProcessor::Connection, SystemEventProcessor::Connected);
    raiseSystem(SystemEventProcessor::Download, 0);
    for (const QString& id : own)
        raiseDevice(1, id, 0x200);
    raiseDevice(1, QStringLiteral("00300211"), 0);
    raiseDevice(1, QStringLiteral("00300413"), 0);
    raiseSystem(SystemEventProcessor::DeviceCount, 0);
    tick();
    EXPECT_EQ(entries().join(' ').toStdString(),
        "1:00300105:Device Disable 1:00300312:Device Disable 1:00300905:Device Disable");
    EXPECT_EQ(state.counts.nIsoCount, 3);
    EXPECT_EQ(stat(1, "003001", 5), 0x200);
    EXPECT_EQ(stat(1, "003003", 12), 0x200);
    EXPECT_EQ(stat(1, "003002", 11), 0);
}

// A wider isolation that ended while the client was away, and a narrower
// one beside it that stands: the login's end lets go of the one it did not
// tell alone, as the server does, and the zone's detectors stay isolated.
TEST_F(DisableListTest, ALoginsEndLetsGoOfTheGroupsItDidNotTellAlone)
{
    raiseGroup(1, QStringLiteral("********"), 0x200);
    raiseGroup(1, QStringLiteral("003*****"), 0x201);
    tick();
    ASSERT_EQ(entries().join(' ').toStdString(), "1:********:Device Disable 1:003*****:Zone 003 Disable");
    ASSERT_EQ(stat(1, "003003", 12), 0x200);

    raiseSystem(SystemEventProcessor::Connection, SystemEventProcessor::Connected);
    raiseSystem(SystemEventProcessor::Download, 0);
    raiseGroup(1, QStringLiteral("003*****"), 0x201);
    raiseSystem(SystemEventProcessor::DeviceCount, 0);
    tick();
    EXPECT_EQ(entries().join(' ').toStdString(), "1:003*****:Zone 003 Disable");
    EXPECT_EQ(state.counts.nIsoCount, 1);
    EXPECT_EQ(stat(1, "003001", 5), 0x200);
    EXPECT_EQ(stat(1, "003002", 11), 0x200);
    EXPECT_EQ(stat(1, "003003", 12), 0);
    EXPECT_EQ(stat(1, "003004", 13), 0);
    EXPECT_EQ(stat(2, "003001", 5), 0);
}

struct MatchCase {
    const char* id;
    const char* pattern;
    bool list;
    bool device;
};

class MatchTest : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(MatchTest, ListAndDeviceMatching)
{
    const MatchCase c = GetParam();
    const QString id = QString::fromLatin1(c.id), pattern = QString::fromLatin1(c.pattern);
    EXPECT_EQ(qor::proto::PatternCovers(id, pattern), c.list) << c.id << " " << c.pattern;
    EXPECT_EQ(DisableList::DeviceMatch(id, pattern), c.device) << c.id << " " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(Table, MatchTest,
    ::testing::Values(MatchCase { "00300105", "003*****", true, true },
        MatchCase { "003*****", "003*****", true, false }, MatchCase { "00400105", "003*****", false, false },
        MatchCase { "00300105", "********", true, true }, MatchCase { "******13", "******13", true, false },
        MatchCase { "00100213", "******13", true, true }, MatchCase { "00100213", "***00113", false, false },
        MatchCase { "00100213", "00100213", true, true }, MatchCase { "0010021", "00100213", false, false },
        MatchCase { "003*****", "********", true, false }));

TEST(DisableListIds, DeviceIdsArePaddedAsTheLookupKeys)
{
    ClsDevice dev;
    dev.DeviceNumber = QStringLiteral("1001");
    dev.DeviceTypeID = 7;
    EXPECT_EQ(DisableList::DeviceId(dev), QStringLiteral("00100107"));
    dev.DeviceNumber = QStringLiteral("004002");
    dev.DeviceTypeID = 13;
    EXPECT_EQ(DisableList::DeviceId(dev), QStringLiteral("00400213"));
}

} // namespace
