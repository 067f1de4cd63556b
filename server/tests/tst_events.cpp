// The event processor: device events by code, panel type, device type and
// panel network, with the exact messages every client receives and the
// system-log rows queued.

#include "EventTestData.h"

#include "CUserAccount.h"

#include <QCoreApplication>

using namespace coretest;
using namespace qor::facp;

namespace {

using EventProcessing = EventFixture;

struct DeviceCase {
    // Label of the case, passed with every expectation so a failure names the case it belongs to.
    const char* name;
    // Panel address handed to OnFacpEvent; cases with 9 use an address that the tables hold as no
    // panel.
    int address;
    // Event code as the panel reports it; the case names give its meaning, and combined codes such
    // as 0x90 or 0x230 carry several of these bits at once.
    int code;
    // Device id reported with the event; the rejection cases hold ids of seven or nine characters,
    // one with a letter, or an empty one.
    QString text;
    // Every message all clients must receive for this one event, in order; empty when the event
    // must change nothing that clients see.
    std::vector<CNetMessage> sent;
    // System-log rows the event must queue, in order; an empty action word yields a text that
    // begins with ": ".
    std::vector<CSyslogItem> logged;
    // True when the case expects exactly one new real-time log row whose third cell is mc_StrError
    // and whose fourth cell quotes the id; false cases must add no such row.
    bool idRejected = false;
};

} // namespace

// Runs every DeviceCase against the same starting tables, so no case depends on the state that an
// earlier case left behind.
TEST_F(EventProcessing, DeviceEventsByCodePanelTypeDeviceTypeAndNetwork)
{
    const QString T = FixedTime;
    const std::vector<DeviceCase> cases = {
        { "fire, type 25, smoke detector", 1, 0x10, "00100112", { listed(0, 0x10) },
            { logRow("1", "fire", "fire: 00100112") } },
        { "fire, type 25, device type 45 stays fire", 1, 0x10, "00100245", { listed(1, 0x10) },
            { logRow("1", "fire", "fire: 00100245") } },
        { "fire, type 22, device type 45 is supervise", 5, 0x10, "00100145", { listed(3, 0x10) },
            { logRow("5", "Supervise", "Supervise: 00100145") } },
        { "fire, type 22, device type 12", 5, 0x10, "00100212", { listed(4, 0x10) },
            { logRow("5", "fire", "fire: 00100212") } },
        { "plant, type 25, device type 45 is plant", 1, 0x80, "00100245", { listed(1, 0x80) },
            { logRow("1", "Plant", "Plant: 00100245") } },
        { "plant, type 22, device type 45 is plant", 5, 0x80, "00100145", { listed(3, 0x80) },
            { logRow("5", "Plant", "Plant: 00100145") } },
        { "plant, type 160 networked from zone 1, device type 45 is supervise", 2, 0x80, "00200145",
            { listed(5, 0x80) }, { logRow("2", "Supervise", "Supervise: 00200145") } },
        { "plant, type 161 networked from zone 9: network-wide id in and out", 3, 0x80, "00900145",
            { listed(7, 0x80, "00900145") }, { logRow("3", "Supervise", "Supervise: 00900145") } },
        { "plant, type 161, device type 12 is plant", 3, 0x80, "01000412", { listed(8, 0x80, "01000412") },
            { logRow("3", "Plant", "Plant: 01000412") } },
        { "fire on panel 2's link for a device of panel 3", 2, 0x10, "01000412", { listed(8, 0x10, "01000412") },
            { logRow("3", "fire", "fire: 01000412") } },
        { "networked id that panel 1 also has goes to the network's panel", 2, 0x100, "00100112", { listed(6, 0x100) },
            { logRow("2", "fault", "fault: 00100112") } },
        { "fault, type 55", 7, 0x100, "00100101", { listed(9, 0x100) }, { logRow("7", "fault", "fault: 00100101") } },
        { "start", 1, 0x20, "00200304", { listed(2, 0x20) }, { logRow("1", "start", "start: 00200304") } },
        { "isolate 0x201 adds its low bit as it comes", 1, 0x201, "00100112", { listed(0, 0x201) },
            { logRow("1", "isolate", "isolate: 00100112") } },
        { "release of a device that is not isolated", 1, 0x400, "00100112", { listed(0, 0x400) },
            { logRow("1", "release", "release: 00100112") } },
        { "release 0x402 is added as it comes", 1, 0x402, "00100112", { listed(0, 0x402) },
            { logRow("1", "release", "release: 00100112") } },
        { "stop of a normal device", 1, 0x40, "00100112", { listed(0, 0) }, { logRow("1", "stop", "stop: 00100112") } },
        { "restore of a normal device", 1, 8, "00100112", { listed(0, 0) },
            { logRow("1", "restore", "restore: 00100112") } },
        { "combined 0x90 adds fire and plant, empty action word", 1, 0x90, "00100112", { listed(0, 0x90) },
            { logRow("1", "", ": 00100112") } },
        { "combined 0x230", 7, 0x230, "00100101", { listed(9, 0x230) }, { logRow("7", "", ": 00100101") } },
        { "unlisted device is kept under its own panel", 7, 0x10, "00900101", { deviceState(7, "00900101", T, 0x10) },
            { logRow("7", "fire", "fire: 00900101") } },
        { "unlisted on panel 5 with an id panel 1 has", 5, 0x100, "00100112", { deviceState(5, "00100112", T, 0x100) },
            { logRow("5", "fault", "fault: 00100112") } },
        { "unlisted isolate", 7, 0x200, "00900101", { deviceState(7, "00900101", T, 0x200, "", "isolate") },
            { logRow("7", "isolate", "isolate: 00900101") } },
        { "unlisted restore only clears", 7, 8, "00900101", { deviceState(7, "00900101", T, 0) },
            { logRow("7", "restore", "restore: 00900101") } },
        { "unlisted release only clears", 7, 0x400, "00900101", { deviceState(7, "00900101", T, 0) },
            { logRow("7", "release", "release: 00900101") } },
        { "zone 255 type 13 is a panel-level device", 1, 0x100, "25500713",
            { deviceState(1, "***00713", T, 0x100, "", "star") }, { logRow("1", "fault", "fault ******13") } },
        { "panel-level id with ? is logged with *", 1, 0x10, "001*??12",
            { deviceState(1, "001*??12", T, 0x10, "", "star") }, { logRow("1", "fire", "fire 001***12") } },
        { "panel-level on a network names its panel", 2, 0x100, "25500313",
            { deviceState(3, "***00313", T, 0x100, "", "star") }, { logRow("3", "fault", "fault ******13") } },
        { "id of seven characters is dropped", 1, 0x10, "0010011", {}, {}, true },
        { "id with a letter is dropped", 1, 0x10, "0010011A", {}, {}, true },
        { "empty id is dropped", 1, 8, "", {}, {}, true },
        { "id of nine characters is dropped", 1, 0x10, "001001120", {}, {}, true },
        { "address that is no panel", 9, 0x10, "00100112", {}, {} },
        { "code without a meaning", 1, 0x12, "00100112", {}, {} },
    };
    // Each case starts from the tables as read.
    std::optional<FireTables> tables
        = FireTables::Load(coretest::checkConnection(core->m_pDatabase->source()), core->NowText());
    // Each iteration applies a copy of these tables, so a failed load makes the whole loop
    // meaningless and stops the test here.
    ASSERT_TRUE(tables);
    for (const DeviceCase& c : cases) {
        // A fresh copy per case: device statuses, isolation times and group isolations set by the
        // previous case would otherwise change what this case sends.
        core->ApplyTables(FireTables(*tables));
        // Drops rows queued by the earlier case or by applying the tables, so expectLogged
        // compares only the rows this event queues.
        newLogRows();
        // Taken before the event, so the rejection check below can demand exactly one added row
        // and not just any error row in the grid.
        const std::size_t logRowsBefore = core->RealTimeLogRows().size();
        core->OnFacpEvent(c.address, c.code, c.text);
        // Lets events that are posted for later run before the checks, for example the stop that
        // follows a restore of a started device.
        settle();
        expectSent(c.sent, c.name);
        expectLogged(c.logged, c.name);
        // All three conditions must hold: one row more than before, the error word in cell 2, and
        // the id in double quotes in cell 3. For "0010011A" that means cell 3 contains
        // "\"0010011A\"".
        const bool rejected = core->RealTimeLogRows().size() == logRowsBefore + 1
            && core->RealTimeLogRows().back().cells.value(2) == mc_StrError
            && core->RealTimeLogRows().back().cells.value(3).contains(QLatin1Char('"') + c.text + QLatin1Char('"'));
        // Also checks the false cases: an address that is no panel or a code without a meaning
        // must not be reported as a rejected id.
        EXPECT_EQ(rejected, c.idRejected) << c.name;
    }
}

TEST_F(EventProcessing, UnlistedDeviceNeverReplacesAnotherPanelsRecord)
{
    // Panel 5 lists no device "00100112", although panel 1 does; the event must create a record of
    // its own instead of touching panel 1's.
    core->OnFacpEvent(5, 0x10, "00100112");
    // DeviceKey holds the panel as well as the id, so panel 5's record and panel 1's can coexist
    // in m_mapDevices.
    ASSERT_EQ(core->m_mapDevices.count(DeviceKey(u"00100112", 5)), 1u);
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100112", 5)).m_nController, 5);
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100112", 5)).m_wStatus, 0x10);
    // Panel 1's record keeps status 0 and its description from the tables, so neither its status
    // nor its text was overwritten.
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100112", 1)).m_wStatus, 0) << "panel 1's device is untouched";
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100112", 1)).m_strDescription, descriptionOf(EventDevices[0]));

    // The record stays: the next event of it finds it.
    drain();
    core->OnFacpEvent(5, 0x100, "00100112");
    // 0x110 is the fire bit 0x10 still set plus the fault bit 0x100, which shows that the second
    // event found the record made by the first and not a new one.
    expectSent({ deviceState(5, "00100112", FixedTime, 0x110) }, "second event of the unlisted device");
}

TEST_F(EventProcessing, RepeatedEventsNeverCarryIntoOtherBits)
{
    // Bits are combined with OR: adding 0x10 three times would give 0x30 and raise the start bit
    // 0x20, which this test rules out.
    core->OnFacpEvent(1, 0x10, "00100112");
    core->OnFacpEvent(1, 0x10, "00100112");
    core->OnFacpEvent(1, 0x10, "00100112");
    core->OnFacpEvent(1, 0x100, "00100112");
    core->OnFacpEvent(1, 0x100, "00100112");
    // Each repeat of fire is still sent with status 0x10; after the first fault every message
    // carries 0x110, however often fault repeats.
    expectSent({ listed(0, 0x10), listed(0, 0x10), listed(0, 0x10), listed(0, 0x110), listed(0, 0x110) },
        "fire three times, fault twice");
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100112", 1)).m_wStatus, 0x110);
}

TEST_F(EventProcessing, RestoreOfAStartedDeviceClearsPlantAndFaultThenStopsIt)
{
    // Start (0x20), plant (0x80) and fault (0x100) give the device a status of 0x1A0 before the
    // restore.
    core->OnFacpEvent(1, 0x20, "00100112");
    core->OnFacpEvent(1, 0x80, "00100112");
    core->OnFacpEvent(1, 0x100, "00100112");
    drain();
    // Starts the log comparison after the setup events, so only the restore and the stop it causes
    // are checked.
    newLogRows();
    // A new time marks the rows of the restore and of the stop, so they cannot be mistaken for
    // rows written during setup.
    now = QStringLiteral("2024-05-06 09:00:00");

    // Restore code 8 clears 0x80 and 0x100 at once, leaving 0x1A0 as 0x20 until the posted stop
    // runs.
    core->OnFacpEvent(1, 8, "00100112");
    // Plant and fault are gone at once; the stop comes as an event of its
    // own, after this one.
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100112", 1)).m_wStatus, 0x20);
    // Runs the stop that the restore posted; it clears the start bit 0x20 and leaves status 0.
    settle();
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100112", 1)).m_wStatus, 0);
    // Two messages: the restore with the device still started, then the stop with status 0.
    expectSent({ listed(0, 0x20), listed(0, 0) }, "restore, then the stop");
    expectLogged({ logRow("1", "restore", "restore: 00100112", now), logRow("1", "stop", "stop: 00100112", now) },
        "restore, then the stop");
}

TEST_F(EventProcessing, RestoreOnAPanelNetworkStopsTheSameDevice)
{
    // Panel 3 (from zone 9) and panel 2 both have a local "00200412"; the
    // stop must reach panel 3's, which the panel reported as "01000412".
    core->OnFacpEvent(3, 0x20, "01000412");
    // The restore of a started device posts a stop that must name panel 3's record, found from the
    // network-wide id "01000412".
    core->OnFacpEvent(3, 8, "01000412");
    // Needed before the checks, because the stop runs as a posted event of its own.
    settle();
    expectSent(
        { listed(8, 0x20, "01000412"), listed(8, 0x20, "01000412"), listed(8, 0, "01000412") }, "start, restore, stop");
    // Panel 3's record, keyed by its local id "00200412", ends fully stopped.
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00200412", 3)).m_wStatus, 0);
    // Panel 2's record with the same local id must also read 0, so the stop did not land on the
    // wrong panel, and nothing else started it.
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00200412", 2)).m_wStatus, 0);
    expectLogged({ logRow("3", "start", "start: 01000412"), logRow("3", "restore", "restore: 01000412"),
                     logRow("3", "stop", "stop: 01000412") },
        "start, restore, stop");
}

TEST_F(EventProcessing, ReleaseClearsIsolationAndSetsReleased)
{
    core->OnFacpEvent(1, 0x200, "00100112");
    // A later time shows that the release restamps the device: its message carries the release
    // time followed by the description.
    now = QStringLiteral("2024-05-06 10:00:00");
    core->OnFacpEvent(1, 0x400, "00100112");
    // The isolate is sent with the time from the tables, the release with the new time; status
    // 0x400 replaces 0x200 instead of adding to it.
    expectSent(
        { listed(0, 0x200), listed(0, 0x400, {}, now + descriptionOf(EventDevices[0])) }, "isolate then release");
}

TEST_F(EventProcessing, ResetOfAPanelResetsItsDevicesAndKeepsIsolations)
{
    // Registered as session 4, so the reset has a logged-in session for which it can arm a device
    // stream.
    CUserAccount watcher;
    core->m_mapSessions[4] = &watcher;
    // The fire device on panel 1 must be reset, the isolated one keeps its isolation, and panel
    // 5's fire is on another panel.
    core->OnFacpEvent(1, 0x10, "00100112");
    core->OnFacpEvent(1, 0x200, "00100245");
    core->OnFacpEvent(5, 0x10, "00100145");
    drain();
    newLogRows();

    const QString later = QStringLiteral("2024-05-06 11:00:00");
    now = later;
    // Code 3 with no text is a panel reset; it carries no device id.
    core->OnFacpEvent(1, 3, QString());
    // Every device that is not normal is sent, in table order; only panel
    // 1's are reset.
    expectSent({ systemStatus(1, 2, 3), listed(0, 0, {}, later + descriptionOf(EventDevices[0])), listed(3, 0x10),
                   listed(1, 0x200, {}, "iso" + FixedTime + descriptionOf(EventDevices[1])) },
        "reset of panel 1");
    // The reset text is written as shown, with no space between the panel number and "has".
    expectLogged({ logRow("1", "reset", "FACP1has been reseted from controller", later) }, "reset of panel 1");
    // The reset starts streaming the whole device table to the session.
    EXPECT_TRUE(watcher.m_bStreaming);
    // The stream counts every device in the table, not only the ones that changed.
    EXPECT_EQ(watcher.m_nDevicesLeft, int(EventDevices.size()));
    // From the first record.
    EXPECT_FALSE(watcher.m_bStreamingGroups);
    // The next key of the stream is at or before the first record, so the walk starts at
    // m_mapDevices.begin().
    EXPECT_EQ(core->m_mapDevices.lower_bound(watcher.m_streamNextKey), core->m_mapDevices.begin());

    // A second reset keeps one "iso".
    core->OnFacpEvent(1, 3, QString());
    drain();
    newLogRows();
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100245", 1)).EventText(),
        "iso" + FixedTime + descriptionOf(EventDevices[1]));

    // The panel repeats the isolation: the old time comes back, no log row.
    now = QStringLiteral("2024-05-06 12:00:00");
    // Right after a reset, the panel telling the same isolation again brings back the old time and
    // queues no log row.
    core->OnFacpEvent(1, 0x200, "00100245");
    expectSent({ listed(1, 0x200) }, "isolation repeated after the reset");
    // No row, because the isolation already stood before the reset.
    expectLogged({}, "isolation repeated after the reset");
    // The next one is a new isolation again.
    core->OnFacpEvent(1, 0x200, "00100245");
    // Now the message carries the new time, and an isolate row is queued at that time.
    expectSent({ listed(1, 0x200, {}, now + descriptionOf(EventDevices[1])) }, "isolation after that");
    expectLogged({ logRow("1", "isolate", "isolate: 00100245", now) }, "isolation after that");
}

TEST_F(EventProcessing, ResetOfANetworkedPanelResetsTheWholeNetwork)
{
    core->OnFacpEvent(1, 0x10, "00100112");
    core->OnFacpEvent(3, 0x200, "00900145");
    core->OnFacpEvent(2, 0x10, "00200145");
    core->OnFacpEvent(3, 0x10, "01000412");
    drain();
    newLogRows();

    const QString later = QStringLiteral("2024-05-06 11:00:00");
    now = later;
    // Reset from panel 2 resets every panel of its network: a status goes out for panel 3 first,
    // then panel 2.
    core->OnFacpEvent(2, 3, QString());
    // After the statuses, every device that is not normal is sent in table order: panel 1's fire
    // as it was, panel 3's isolation with "iso" and its old time, and both network fires cleared
    // with the later time.
    expectSent(
        {
            systemStatus(3, 2, 3),
            systemStatus(2, 2, 3),
            listed(0, 0x10), // panel 1 is no part of the network
            listed(7, 0x200, "00900145", "iso" + FixedTime + descriptionOf(EventDevices[7])),
            listed(5, 0, {}, later + descriptionOf(EventDevices[5])),
            listed(8, 0, "01000412", later + descriptionOf(EventDevices[8])),
        },
        "reset of the network");
    // One reset row per panel of the network, in the same order as the status messages.
    expectLogged({ logRow("3", "reset", "FACP3has been reseted from controller", later),
                     logRow("2", "reset", "FACP2has been reseted from controller", later) },
        "reset of the network");
}

TEST_F(EventProcessing, AClearOfANetworkEndsWhatItsPanelsDoNotTellAgain)
{
    core->OnFacpEvent(1, 0x10, "00100112"); // panel 1 is no part of the network
    core->OnFacpEvent(2, 0x10, "00200145");
    core->OnFacpEvent(2, 0x100, "00200145");
    core->OnFacpEvent(3, 0x10, "01000412");
    drain();
    newLogRows();

    const QString later = QStringLiteral("2024-05-06 11:00:00");
    now = later;
    // Between CLEAR_BEGIN and CLEAR_END, the panels tell again what still stands; what they leave
    // out is ended at CLEAR_END.
    core->OnFacpEvent(2, qor::facp::FACP_EVT_CLEAR_BEGIN, QString());
    // The fire of device 5 is told again: it is sent at once as it stood, 0x110 with its old time,
    // and queues no log row.
    core->OnFacpEvent(2, 0x10, "00200145");
    // The isolation is new, so it is sent with the later time and logged as isolate.
    core->OnFacpEvent(3, 0x200, "00900145");
    // The end clears what was not told again: device 5's fault (0x110 becomes 0x10) and device 8's
    // fire (becomes 0), each restamped with the later time and logged as restore.
    core->OnFacpEvent(2, qor::facp::FACP_EVT_CLEAR_END, QString());
    expectSent(
        {
            listed(5, 0x110), // a fire told again: as it stood, with its time
            listed(7, 0x200, "00900145", later + descriptionOf(EventDevices[7])),
            // The end: the fault and the other fire were not told again.
            listed(5, 0x10, {}, later + descriptionOf(EventDevices[5])),
            listed(8, 0, "01000412", later + descriptionOf(EventDevices[8])),
        },
        "clear of the network");
    expectLogged(
        { logRow("3", "isolate", "isolate: 00900145", later), logRow("2", "restore", "restore: 00200145", later),
            logRow("3", "restore", "restore: 01000412", later) },
        "clear of the network");
    // The clear belongs to the network of panels 2 and 3, so panel 1's fire stays.
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100112", 1)).m_wStatus, 0x10);
}

namespace {

// The group isolations the server holds, as "panel:pattern:code:time".
QStringList heldGroups(const CFireServerCore& core)
{
    // Iterates m_mapGroupIsolations in key order, which is the order of DeviceKey texts; the
    // expected lists below depend on it.
    QStringList out;
    // The code is printed in hex with no padding, so 0x201 gives "201"; panel and time come from
    // the group, the pattern from the key.
    for (const auto& [key, group] : core.m_mapGroupIsolations)
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(group.panel)
                   .arg(key.DeviceId())
                   .arg(group.code, 0, 16)
                   .arg(group.time);
    return out;
}

} // namespace

// A group isolation belongs to no device record: the server keeps it for
// the clients that log in later until its release, or until a clear of its
// panel no longer tells it; a clear that tells it again changes nothing.
TEST_F(EventProcessing, GroupIsolationsAreKeptUntilReleasedOrAClearNoLongerTellsThem)
{
    // Re-read after each step, because the held isolations change with every event.
    const auto held = [&] { return heldGroups(*core); };
    const QString T = FixedTime;
    // Codes 0x201 and 0x202 with star patterns are group isolations; a start of a group (0x20)
    // must not be held.
    core->OnFacpEvent(1, 0x201, "003*****");
    core->OnFacpEvent(1, 0x201, "004*****");
    core->OnFacpEvent(1, 0x202, "******13");
    core->OnFacpEvent(5, 0x201, "003*****"); // another panel's zone 3
    core->OnFacpEvent(1, 0x20, "005*****"); // a linkage start isolates nothing
    drain();
    // Order follows the key text, id followed by the three-digit panel: '*' sorts before '0', so
    // "******13001" comes first, then "003*****001", "003*****005" and "004*****001".
    EXPECT_EQ(held(),
        (QStringList { "1:******13:202:" + T, "1:003*****:201:" + T, "5:003*****:201:" + T, "1:004*****:201:" + T }));
    // Release 0x401 ends panel 1's zone 4 alone; zone 3 and the sounders remain.
    core->OnFacpEvent(1, 0x401, "004*****");
    // A release only ends the isolations of its own panel, so panel 5 releasing "******13" leaves
    // panel 1's intact.
    core->OnFacpEvent(5, 0x402, "******13"); // panel 5 held no sounders: panel 1's stay
    drain();
    EXPECT_EQ(held(), (QStringList { "1:******13:202:" + T, "1:003*****:201:" + T, "5:003*****:201:" + T }));
    // Starts the log comparison after the setup, so only rows written by the clear are checked.
    newLogRows();

    const QString later = QStringLiteral("2024-05-06 11:00:00");
    now = later;
    core->OnFacpEvent(1, qor::facp::FACP_EVT_CLEAR_BEGIN, QString());
    // Zone 3 is told again during the clear: it is sent as it stood with its old time T and queues
    // no row.
    core->OnFacpEvent(1, 0x201, "003*****");
    // The sounders pattern was not told again, so the end releases it at the later time with code
    // 0x402.
    core->OnFacpEvent(1, qor::facp::FACP_EVT_CLEAR_END, QString());
    expectSent(
        { deviceState(1, "003*****", T, 0x201, "", "star"), deviceState(1, "******13", later, 0x402, "", "star") },
        "the zone told again as it stood, the sounders not told again released");
    // Only the release queues a row; star patterns are logged without the colon.
    expectLogged({ logRow("1", "release", "release ******13", later) }, "clear of panel 1");
    // Panel 5's zone 3 belongs to another panel and survives panel 1's clear.
    EXPECT_EQ(held(), (QStringList { "1:003*****:201:" + T, "5:003*****:201:" + T }));

    // A disable of every device takes the place of the panel's zones.
    core->OnFacpEvent(1, 0x200, "********");
    // Releasing "********" on panel 1 also ends panel 1's zone 3 isolation, which the disable of
    // every device replaced.
    core->OnFacpEvent(1, 0x400, "********");
    drain();
    EXPECT_EQ(held(), QStringList { "5:003*****:201:" + T });
}

// A group event of a panel of the network (2 and 3) acts on the group
// isolations of every panel of it, and on no other panel's, whatever its
// zones: the held isolations, what every client is told and the log rows.
TEST_F(EventProcessing, ANetworksGroupEventsActOnTheWholeNetworksIsolationsAlone)
{
    // Steps run in order against one core, each one building on the isolations that the earlier
    // steps left.
    const QString T = FixedTime;
    const QString later = QStringLiteral("2024-05-06 11:00:00");
    const struct {
        const char* name;
        int address;
        int code;
        const char* pattern;
        QStringList held;
        std::vector<CNetMessage> sent;
        std::vector<CSyslogItem> logged;
    } steps[] = {
        { "panel 3 isolates network zone 9", 3, 0x201, "009*****", { "3:009*****:201:" + T },
            { deviceState(3, "009*****", T, 0x201, "", "star") }, { logRow("3", "isolate", "isolate 009*****") } },
        { "panel 1 alone isolates its own zone 9", 1, 0x201, "009*****",
            { "1:009*****:201:" + T, "3:009*****:201:" + T }, { deviceState(1, "009*****", T, 0x201, "", "star") },
            { logRow("1", "isolate", "isolate 009*****") } },
        { "panel 2 releases network zone 9", 2, 0x401, "009*****", { "1:009*****:201:" + T },
            { deviceState(2, "009*****", later, 0x401, "", "star") },
            { logRow("2", "release", "release 009*****", later) } },
        { "panel 2 isolates every device of the network", 2, 0x200, "********",
            { "2:********:200:" + later, "1:009*****:201:" + T },
            { deviceState(2, "********", later, 0x200, "", "star") },
            { logRow("2", "isolate", "isolate ********", later) } },
        { "panel 3 tells the same: it stands as panel 2's, unlogged", 3, 0x200, "********",
            { "2:********:200:" + later, "1:009*****:201:" + T },
            { deviceState(2, "********", later, 0x200, "", "star") }, {} },
        { "panel 3 releases every device", 3, 0x400, "********", { "1:009*****:201:" + T },
            { deviceState(3, "********", later, 0x400, "", "star") },
            { logRow("3", "release", "release ********", later) } },
        { "panel 7 alone releases every device of its own", 7, 0x400, "********", { "1:009*****:201:" + T },
            { deviceState(7, "********", later, 0x400, "", "star") },
            { logRow("7", "release", "release ********", later) } },
    };
    // The first two at T, the others later.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE(step.name);
        // The first two steps happen at T and the rest at the later time, which shows in the time
        // of every held isolation and log row.
        now = i < 2 ? T : later;
        // Patterns are plain Latin-1 star masks, turned into the QString id that OnFacpEvent
        // expects.
        core->OnFacpEvent(step.address, step.code, QString::fromLatin1(step.pattern));
        expectSent(step.sent, step.name);
        expectLogged(step.logged, step.name);
        // Checked after each step, so a step that wrongly keeps or drops an isolation fails at
        // once under its own name.
        EXPECT_EQ(heldGroups(*core), step.held);
    }
}

// A clear of the network's link ends the isolations its panels no longer
// tell. One told again by another panel of the network than the one that
// began it stands; a narrower one told again that the release of a wider
// one ends in every client is told again after it, as it stands.
TEST_F(EventProcessing, AClearOfTheNetworkEndsWhatItsPanelsNoLongerTell)
{
    const QString T = FixedTime;
    // Isolation of every device on panel 2, panel 3's zone 9 and panel 2's sounders: three held
    // isolations on one network.
    core->OnFacpEvent(2, 0x200, "********");
    core->OnFacpEvent(3, 0x201, "009*****");
    core->OnFacpEvent(2, 0x202, "******13");
    drain();
    newLogRows();
    // Sorted by key text: "********002" before "******13002" before "009*****003".
    EXPECT_EQ(heldGroups(*core), (QStringList { "2:********:200:" + T, "2:******13:202:" + T, "3:009*****:201:" + T }));

    const QString later = QStringLiteral("2024-05-06 11:00:00");
    now = later;
    core->OnFacpEvent(2, qor::facp::FACP_EVT_CLEAR_BEGIN, QString());
    // Panel 3 tells panel 2's sounders again; within the network that counts, and the isolation
    // stays panel 2's.
    core->OnFacpEvent(3, 0x202, "******13"); // told by the other panel of the network
    core->OnFacpEvent(3, 0x201, "009*****");
    // "********" was not told again, so the end releases it with 0x400; the narrower isolations it
    // covered are then sent again as they stand.
    core->OnFacpEvent(2, qor::facp::FACP_EVT_CLEAR_END, QString());
    // First the two told again, each at its old time T; then the release at the later time; then
    // the same two again, so clients end with them isolated.
    expectSent(
        {
            deviceState(2, "******13", T, 0x202, "", "star"),
            deviceState(3, "009*****", T, 0x201, "", "star"),
            deviceState(2, "********", later, 0x400, "", "star"),
            deviceState(2, "******13", T, 0x202, "", "star"),
            deviceState(3, "009*****", T, 0x201, "", "star"),
        },
        "the isolations told again as they stood, every device released, the narrower told again after it");
    // Only the release of every device is logged; isolations told again add no rows.
    expectLogged({ logRow("2", "release", "release ********", later) }, "clear of the network");
    EXPECT_EQ(heldGroups(*core), (QStringList { "2:******13:202:" + T, "3:009*****:201:" + T }));
}

TEST_F(EventProcessing, ResetWithoutSessionsArmsNoStream)
{
    core->OnFacpEvent(1, 3, QString());
    // With every device normal, the reset sends only the panel status and no device messages.
    expectSent({ systemStatus(1, 2, 3) }, "reset with every device normal");
}

TEST_F(EventProcessing, PanelEvents)
{
    const struct {
        const char* name;
        int address;
        int code;
        QString text;
        std::vector<CNetMessage> sent;
        std::vector<CSyslogItem> logged;
    } cases[] = {
        { "mute", 1, 5, {}, { systemStatus(1, 2, 5) }, { logRow("1", "mute", "FACP1has been muted from controller") } },
        { "mute of a networked panel", 3, 5, {}, { systemStatus(3, 2, 5), systemStatus(2, 2, 5) },
            { logRow("3", "mute", "FACP3has been muted from controller"),
                logRow("2", "mute", "FACP2has been muted from controller") } },
        { "silence", 5, 9, {}, { systemStatus(5, 2, 9) },
            { logRow("5", "Silence", "FACP5has been Silence from controller") } },
        { "resilence", 7, 10, {}, { systemStatus(7, 2, 10) },
            { logRow("7", "ReSilence", "FACP7has been ReSilence from controller") } },
        { "evacuate of a networked panel: that panel alone", 2, 11, {}, { systemStatus(2, 2, 11) },
            { logRow("2", "Evacuate", "FACP2has been Evacuate from controller") } },
        { "beam information", 1, 6, QStringLiteral("Beam 3 dirty"), {}, {} },
        { "accepted without effect", 1, 7, {}, {}, {} },
    };
    for (const auto& c : cases) {
        core->OnFacpEvent(c.address, c.code, c.text);
        std::vector<CNetMessage> sent = c.sent;
        // The expected beam message is built here because the case table holds only status
        // messages; it follows them in the order sent.
        if (c.code == 6) {
            CNetMessage beam(qor::proto::MSG_BEAM_INFO);
            beam.AddValue(c.text);
            sent.push_back(beam);
        }
        expectSent(sent, c.name);
        expectLogged(c.logged, c.name);
        // Every panel event, even one without effect, leaves the link state at 2.
        EXPECT_EQ(core->m_nLinkState, 2) << c.name;
    }
}

TEST_F(EventProcessing, PanelStateComesFromTheDriversValue)
{
    // The stored state keeps the low byte of the value and adds 0x100: 0x1234 gives 0x134, 0x05
    // gives 0x105.
    core->OnFacpDriverEvent(1, FACP_EVT_STATE, QString(), 0x1234);
    core->OnFacpDriverEvent(200, FACP_EVT_STATE, QString(), 0x05);
    // Read at once after the driver calls, so the state is stored inside the call, unlike device
    // events, which are posted.
    EXPECT_EQ(core->m_mapPanelState[1], 0x134);
    EXPECT_EQ(core->m_mapPanelState[200], 0x105);
    // Lets posted work run, so the status of panel 1 has been sent before it is compared.
    settle();
    // Address 200 is no panel: stored, but nothing goes out.
    expectSent({ systemStatus(1, 2, 0x134) }, "state reports");
    // The address is a byte.
    core->OnFacpDriverEvent(0x1FF, FACP_EVT_STATE, QString(), 0x02);
    EXPECT_EQ(core->m_mapPanelState[0xFF], 0x102);
}

TEST_F(EventProcessing, DriverEventsArePostedAndProcessedInOrder)
{
    core->OnFacpDriverEvent(1, FACP_EVT_FIRE, "00100112", 0);
    core->OnFacpDriverEvent(1, FACP_EVT_FAULT, "00100112", 0);
    // The driver call only posts the event; the status is still 0 until the event loop runs it.
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100112", 1)).m_wStatus, 0)
        << "nothing is processed inside the driver's call";
    settle();
    // After settle, both run in the order posted: fire 0x10, then fault giving 0x110.
    expectSent({ listed(0, 0x10), listed(0, 0x110) }, "fire, then fault");
}

namespace {

// Runs the same test for each code in the instantiation below, so both codes must count alike.
class NoReplyCounting : public EventFixture, public ::testing::WithParamInterface<int>
{
};

} // namespace

TEST_P(NoReplyCounting, ThirdNoReplyIsReportedAndAnAnswerAtOnce)
{
    const int code = GetParam();
    // One link at address 1, and a grid filled from it, gives row 0 whose colour the test reads.
    auto link = std::make_unique<CFacpLink>();
    link->m_nAddress = 1;
    core->m_info.m_arrLinks.push_back(std::move(link));
    core->FillLinkGrid();

    // The first no-reply already marks the link down, turns the row red and writes mc_StrNoReply,
    // but sends nothing yet.
    core->OnFacpEvent(1, code, QString());
    EXPECT_EQ(core->m_nLinkState, 1);
    EXPECT_EQ(core->LinkGridRows().at(0).background, GridRed);
    EXPECT_EQ(core->RealTimeLogRows().back().cells.value(3), mc_StrNoReply);
    core->OnFacpEvent(1, code, QString());
    expectSent({}, "two no-replies");
    // The third in a row sends status 11 with link value 1 and resets both the per-address and the
    // total count to 0.
    core->OnFacpEvent(1, code, QString());
    expectSent({ systemStatus(1, 1, 11) }, "the third");
    EXPECT_EQ(core->m_mapNoReply[1], 0);
    EXPECT_EQ(core->m_nNoReplyCount, 0);
    // A fourth starts a new count at 1 and sends nothing.
    core->OnFacpEvent(1, code, QString());
    expectSent({}, "counting starts again");
    EXPECT_EQ(core->m_mapNoReply[1], 1);

    // An answer ends the outage: status 12 goes out, the link is up again, the counts are zero and
    // the row turns green.
    core->OnFacpEvent(1, FACP_EVT_COMM_OK, QString());
    expectSent({ systemStatus(1, 1, 12) }, "the panel answers");
    EXPECT_EQ(core->m_nLinkState, 2);
    EXPECT_EQ(core->m_mapNoReply[1], 0);
    EXPECT_EQ(core->m_nNoReplyCount, 0);
    EXPECT_EQ(core->LinkGridRows().at(0).background, GridGreen);
}

INSTANTIATE_TEST_SUITE_P(NoReplyAndCommError, NoReplyCounting, ::testing::Values(1, 2));

TEST_F(EventProcessing, NoRepliesOfAPanelNetworkAreCountedTogether)
{
    auto link = std::make_unique<CFacpLink>();
    link->m_nAddress = 2;
    core->m_info.m_arrLinks.push_back(std::move(link));
    core->FillLinkGrid();
    // Marks panel 2 of the network as the active master; the grid row of its link is the one panel
    // 3's events colour.
    core->m_mapControllers[2].m_bActiveMaster = true;

    core->OnFacpEvent(2, 1, QString());
    // Codes 1 and 2 from different panels of the network add to one count.
    core->OnFacpEvent(3, 2, QString());
    // Panel 3's events colour the row of the network's running link.
    EXPECT_EQ(core->LinkGridRows().at(0).background, GridRed);
    expectSent({}, "two no-replies of the network");
    // This makes three for the network as a whole, although panel 2 has only two of them.
    core->OnFacpEvent(2, 1, QString());
    // One notice, for the first panel of the network in the walk.
    expectSent({ systemStatus(3, 1, 11) }, "the third of the network");
    EXPECT_EQ(core->m_nNoReplyCount, 0);

    // Code 0 from panel 3 is an answer for the network: status 12 goes out for both panels, 3
    // first.
    core->OnFacpEvent(3, 0, QString());
    expectSent({ systemStatus(3, 1, 12), systemStatus(2, 1, 12) }, "the network answers");
    EXPECT_EQ(core->LinkGridRows().at(0).background, GridGreen);
}

TEST_F(EventProcessing, EventsOfAnAddressThatIsNoPanelOnlyTouchTheLinkState)
{
    // Address 9 is no panel, yet its no-replies still count and take the link down.
    core->OnFacpEvent(9, 1, QString());
    core->OnFacpEvent(9, 1, QString());
    core->OnFacpEvent(9, 1, QString());
    EXPECT_EQ(core->m_nLinkState, 1);
    // Three no-replies leave the count at 3, because address 9 has no panel for which the notice
    // could be sent.
    EXPECT_EQ(core->m_mapNoReply[9], 3);
    core->OnFacpEvent(9, 0x33, QString());
    EXPECT_EQ(core->m_mapNoReply[9], 0) << "a code without meaning resets the count";
    EXPECT_EQ(core->m_nLinkState, 1) << "and nothing else";
    // An answer from address 9 brings the link back, yet nothing reaches the clients.
    core->OnFacpEvent(9, 0, QString());
    EXPECT_EQ(core->m_nLinkState, 2);
    expectSent({}, "events of address 9");
}

TEST_F(EventProcessing, TablesAreLoadedFromTheDatabase)
{
    // Rows by StartZone descending: the network's second panel first.
    ASSERT_GE(core->m_listZoneRanges.size(), 5u);
    // Range texts are start zone and panel: "3-9" for panel 3 starting at zone 9, then "2-1".
    EXPECT_EQ(core->m_listZoneRanges[0], "3-9");
    EXPECT_EQ(core->m_listZoneRanges[1], "2-1");
    EXPECT_TRUE(core->m_bHasType161);
    EXPECT_EQ(core->m_mapPanelType.at(5), 22);
    EXPECT_EQ(core->m_mapPanelState.at(7), 0);
    EXPECT_TRUE(core->m_mapControllers.at(3).m_bNet);
    EXPECT_EQ(core->m_mapControllers.at(3).m_nStartZone, 9);
    EXPECT_FALSE(core->m_mapControllers.at(1).m_bNet);
    // Every row of EventDevices has a distinct key, so none is lost on load.
    EXPECT_EQ(core->m_mapDevices.size(), EventDevices.size());

    const auto found = core->m_mapDevices.find(DeviceKey(u"00200412", 3));
    ASSERT_NE(found, core->m_mapDevices.end());
    EXPECT_EQ(found->first.DeviceId(), "00200412");
    const CDeviceStatus& d = found->second;
    EXPECT_EQ(d.m_nController, 3);
    // The event text is the load time followed by the device description.
    EXPECT_EQ(d.EventText(), FixedTime + descriptionOf(EventDevices[8]));
    EXPECT_EQ(d.m_strTypeText, "12-Type 12");
    EXPECT_EQ(d.m_strZoneText, "002-Zone 2 of 13");
    // Loop and code as three-digit numbers joined by a dash.
    EXPECT_EQ(d.LoopCodeText(), "002-004");
    EXPECT_EQ(d.m_wStatus, 0);
}

namespace {
using TableLoad = CoreFixture;
} // namespace

TEST_F(TableLoad, FirstRowOfAKeyWinsAndDevicesOfNoPanelGetPanelZero)
{
    // Two rows with the same key and one row of no panel in EventPanels.
    std::vector<DeviceRow> devices = { EventDevices[0], EventDevices[0], { 99, "005005", 3, 5, 1, 9, 0 } };
    // Only the loop differs, so the loop text shows which of the two duplicate rows was kept.
    devices[1].loop = 7; // same key, other row
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, devices));
    ASSERT_EQ(core->m_mapDevices.size(), 2u);
    // "001-001" is the first row's loop, so the later duplicate was ignored and not merged.
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00100112", 1)).LoopCodeText(), "001-001");
    // The row of no panel is kept under panel 0 and not dropped.
    EXPECT_EQ(core->m_mapDevices.at(DeviceKey(u"00500503", 0)).m_nController, 0);
}

TEST_F(TableLoad, FailsWithoutTheTables)
{
    QString error;
    ASSERT_TRUE(makeDatabase(dbPath, EventPanels, {}, &error)) << qPrintable(error);
    // A connection of its own name, so the test can drop objects and then remove this connection
    // without touching the core's.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("drop-view"));
    db.setDatabaseName(dbPath);
    ASSERT_TRUE(db.open());
    // Loads first with everything in place, so the failures below come from the drops alone.
    EXPECT_TRUE(FireTables::Load(db, core->NowText()).has_value());
    QSqlQuery(db).exec(QStringLiteral("drop view RuntimeQuery"));
    // Without the device view the load returns nothing and fills the error text.
    EXPECT_FALSE(FireTables::Load(db, core->NowText(), &error).has_value()) << "no device view";
    EXPECT_FALSE(error.isEmpty());
    QSqlQuery(db).exec(QStringLiteral("drop table ControllerInfo"));
    // Called without an error pointer: the load must still fail and not write through a null
    // pointer.
    EXPECT_FALSE(FireTables::Load(db, core->NowText()).has_value()) << "no panel table";
    db.close();
    // Releases this handle before removeDatabase, because Qt warns while a QSqlDatabase still
    // refers to the connection.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("drop-view"));
}

TEST(DeviceKeyText, IsTheIdFollowedByThreeDigitsOfThePanelAndGivesTheIdBack)
{
    struct Case {
        QString id;
        int panel;
    };
    // The short ASCII form and every form that takes the general path.
    const std::vector<Case> cases = {
        { QStringLiteral("00100112"), 1 },
        { QStringLiteral("***00113"), 0 },
        { QStringLiteral("00100112"), 999 },
        { QStringLiteral("00100112"), 1234 },
        { QStringLiteral("00100112"), -5 },
        { QStringLiteral("0010011212345"), 7 },
        { QStringLiteral("zone\u00e9 12"), 3 },
        { QString(), 2 },
    };
    std::vector<DeviceKey> keys;
    std::vector<QString> texts;
    for (const Case& c : cases) {
        const DeviceKey key(c.id, c.panel);
        // The panel is padded to at least three digits with zeros: 1 gives "001", while 1234 stays
        // "1234".
        const QString text = c.id + QStringLiteral("%1").arg(c.panel, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(key.Text(), text) << qPrintable(text);
        // The id comes back unchanged whether it is long, non-ASCII or empty.
        EXPECT_EQ(key.DeviceId(), c.id) << qPrintable(text);
        keys.push_back(key);
        texts.push_back(text);
    }
    // Keys are ordered as their texts (the device stream walks them so).
    for (size_t a = 0; a < keys.size(); ++a) {
        // Compares every ordered pair, including a key with itself, so the key order agrees with
        // the text order both ways and on equality.
        for (size_t b = 0; b < keys.size(); ++b)
            EXPECT_EQ(keys[a] < keys[b], texts[a] < texts[b]) << qPrintable(texts[a] + " / " + texts[b]);
    }
}

TEST_F(EventProcessing, OnlyLoggedInClientsHearWhatThePanelsReport)
{
    // A second connection that never logs in.
    TestClient stranger(core->GetPort());
    // The stranger is the second connection, but it never logs in.
    ASSERT_TRUE(stranger.waitConnected());
    // Waits until the server has counted the stranger, so the events below are sent while it is
    // connected.
    ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() == 2; }));

    core->OnFacpEvent(1, 0x10, QStringLiteral("00100112")); // a device state
    core->OnFacpEvent(1, 5, QString()); // a status notice
    core->OnFacpEvent(1, 6, QStringLiteral("Beam 3 dirty")); // a beam text
    for (int i = 0; i < 3; ++i)
        core->OnFacpEvent(1, 1, QString()); // the link's no-reply notice
    // Messages that the logged-in client heard; the counts below show that each kind reached it.
    const std::vector<CNetMessage> heard = drain();
    const auto count = [&](int id) {
        return std::count_if(heard.begin(), heard.end(), [id](const CNetMessage& m) { return m.GetId() == id; });
    };
    EXPECT_EQ(count(qor::proto::MSG_DEVICE_STATE), 1);
    // Two: the mute status and the third no-reply's notice.
    EXPECT_EQ(count(qor::proto::MSG_SYSTEM_STATUS), 2);
    EXPECT_EQ(count(qor::proto::MSG_BEAM_INFO), 1);

    // drain() ended with a message to every connection: once the stranger
    // has it, everything sent before it has arrived too.
    ASSERT_TRUE(qortest::waitUntil([&] {
        const auto all = stranger.messages();
        return !all.empty() && all.back().GetId() == qor::proto::MSG_TEXT;
    }));
    // Everything the stranger received is text; none of the panel reports reached it.
    for (const CNetMessage& m : stranger.messages())
        EXPECT_EQ(m.GetId(), qor::proto::MSG_TEXT) << describe(m).toStdString();
}
