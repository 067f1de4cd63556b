// The client in an incident: many events at once, two timers falling due
// together, resets among standing alarms, states the server sends again.
// Everything runs on the test clock through the composition the main
// window builds.
#include "IncidentFixture.h"

#include "AbnormalRecount.h"
#include "ClsStarDev.h"
#include "ConnectionWatch.h"
#include "FrmHistoryLogic.h"
#include "MessageIds.h"
#include "PrintQueue.h"

using namespace incidenttest;

namespace {

std::vector<ProjectZone> zonesOf(int panels, int zones, int devicesPerZone)
{
    std::vector<ProjectZone> out;
    for (int p = 1; p <= panels; ++p) {
        for (int z = 1; z <= zones; ++z) {
            ProjectZone zone { QStringLiteral("P%1 Z%2").arg(p).arg(z), {} };
            for (int d = 1; d <= devicesPerZone; ++d)
                zone.devices.push_back(
                    { p, QStringLiteral("%1%2").arg(z, 3, 10, QLatin1Char('0')).arg(d, 3, 10, QLatin1Char('0')), 5 });
            out.push_back(zone);
        }
    }
    return out;
}

QString idOf(int zone, int device)
{
    return QStringLiteral("%1%2").arg(zone, 3, 10, QLatin1Char('0')).arg(device, 3, 10, QLatin1Char('0'))
        + QStringLiteral("05");
}

using IncidentTest = IncidentFixture;

// ---- The window's timers ---------------------------------------------------

// The parts' own timers as the window starts them: the dispatch every half
// second until the project is loaded and every ten seconds after, the alarm
// indication every second, the connection watch every two seconds. The
// times are the window's, not the parts' constants.
TEST_F(IncidentTest, ThePartsTimersRunAtTheWindowsIntervals)
{
    writeProject(zonesOf(1, 1, 1));
    raiseSystem(SystemEventProcessor::Connection, SystemEventProcessor::Connected);
    raiseSystem(SystemEventProcessor::Download, 0);
    const auto pings = [this] { return callsOf("IsConnected").size(); };
    view.StartTimers();

    clock.advance(499);
    EXPECT_FALSE(state.bPrjReady) << "the dispatch waits half a second";
    clock.advance(1);
    ASSERT_TRUE(state.bPrjReady) << "and then takes the notices";

    clock.advance(1000); // 1500 ms
    const int drawTick = state.m_nDrawTick;
    EXPECT_GT(drawTick, 0) << "the indication ticked at 1000 ms";
    clock.advance(499); // 1999 ms
    EXPECT_EQ(pings(), 0u);
    clock.advance(1);
    EXPECT_EQ(pings(), 1u) << "the connection watch asks every two seconds";
    clock.advance(500); // 2500 ms
    EXPECT_EQ(state.m_nDrawTick, drawTick + 1) << "one indication tick a second";
    clock.advance(2000);
    EXPECT_EQ(pings(), 2u);

    // The rows of a history query go to the history window one each 100 ms.
    view.historyVisible = true;
    for (int i = 1; i <= 3; ++i)
        fake.sink->OnFireSyslogEvent(QStringLiteral("op"), QStringLiteral("Fire"), QStringLiteral("row %1").arg(i),
            QStringLiteral("1"), QStringLiteral("2025-03-01 08:15:00"));
    clock.advance(99);
    EXPECT_EQ(view.historyRows.size(), 0u);
    clock.advance(1);
    EXPECT_EQ(view.historyRows.size(), 1u);
    clock.advance(100);
    EXPECT_EQ(view.historyRows.size(), 2u);

    // After the load the dispatch takes events every ten seconds, counted
    // from the load at 500 ms.
    raiseDevice(1, idOf(1, 1), 0x10);
    clock.advance(10499 - clock.now());
    EXPECT_EQ(device(1, QStringLiteral("001001"), 5)->stat, 0) << "not before ten seconds";
    clock.advance(1);
    EXPECT_EQ(device(1, QStringLiteral("001001"), 5)->stat, 0x10);

    view.StopTimers();
    raiseDevice(1, idOf(1, 1), 0);
    clock.advance(60000);
    EXPECT_EQ(device(1, QStringLiteral("001001"), 5)->stat, 0x10) << "stopped, nothing runs";
    EXPECT_EQ(pings(), 5u);
}

// ---- The alarm sound follows what is counted ----------------------------

TEST_F(IncidentTest, EveryCountedAlarmSoundsWhateverTheTimersAndThePrinting)
{
    writeProject(zonesOf(1, 1, 50));
    connectAndLoad();
    struct Case {
        const char* name;
        bool dispatchFirst;
        bool printing;
        int faults; // fault events before the fire in the same batch
    };
    const Case cases[] = {
        { "lone fire, dispatch timer first", true, false, 0 },
        { "lone fire, indication timer first", false, false, 0 },
        { "fire among 40 faults", true, false, 40 },
        { "lone fire, printing on", true, true, 0 },
        { "fire among 40 faults, printing on", true, true, 40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every device back to normal and the sound at rest.
        for (const auto& d : state.colDevices)
            d->stat = 0;
        lists.SetDeviceEvent();
        sounds.Silence();
        indication.TimerDraw_Timer();
        player.played.clear();
        printEverything(c.printing);
        startTimers(c.dispatchFirst);
        for (int i = 1; i <= c.faults; ++i)
            raiseDevice(1, idOf(1, i), 0x100);
        raiseDevice(1, idOf(1, 50), 0x10);
        clock.advance(EventDispatch::IntervalAfterLoad + 30 * 1000);
        EXPECT_EQ(state.counts.nFireCount, 1);
        EXPECT_EQ(player.playing.toStdString(), QString(soundFile(AlarmSounds::FireFile)).toStdString());
        // A fire restored: the faults still counted sound.
        raiseDevice(1, idOf(1, 50), 0);
        clock.advance(EventDispatch::IntervalAfterLoad + 30 * 1000);
        EXPECT_EQ(player.playing.toStdString(),
            QString(c.faults > 0 ? soundFile(AlarmSounds::FaultFile) : QString()).toStdString());
        // The next case starts its own timers.
        stopTimers();
    }
}

TEST_F(IncidentTest, AFireThatCameAndWentAfterASilencedFaultLeavesNoSound)
{
    writeProject(zonesOf(1, 1, 2));
    connectAndLoad();
    startTimers();
    raiseDevice(1, idOf(1, 1), 0x100);
    clock.advance(12000);
    ASSERT_EQ(player.playing.toStdString(), QString(soundFile(AlarmSounds::FaultFile)).toStdString());
    sounds.Silence();
    raiseDevice(1, idOf(1, 2), 0x10);
    clock.advance(10000);
    ASSERT_EQ(player.playing.toStdString(), QString(soundFile(AlarmSounds::FireFile)).toStdString());
    raiseDevice(1, idOf(1, 2), 0);
    clock.advance(10000);
    EXPECT_EQ(state.counts.nFireCount, 0);
    EXPECT_EQ(state.counts.nFaultCount, 1);
    EXPECT_EQ(player.playing, QString()) << "the fault stays silenced, the fire is gone";
    EXPECT_TRUE(state.m_soundfile.isEmpty());
    // A new fault sounds again.
    raiseDevice(1, idOf(1, 2), 0x100);
    clock.advance(10000);
    EXPECT_EQ(player.playing.toStdString(), QString(soundFile(AlarmSounds::FaultFile)).toStdString());
}

} // namespace

// ---- Devices on no plan ---------------------------------------------------

namespace {

TEST_F(IncidentTest, AnAlarmOfADeviceOnNoPlanIsKeptWhateverBitsComeBeside)
{
    writeProject(zonesOf(1, 1, 1));
    connectAndLoad();
    const QString offPlan = QStringLiteral("00900105");
    struct Step {
        short status;
        std::int32_t kept; // the status kept in "Others", -1 for no record
        int entries; // disable-list entries
        std::int16_t others; // counted in "Others"
        std::int16_t isolated = -1; // counted as disabled, -1: as many as entries
    };
    // Isolated, released, then a fire that carries the released bit, its
    // restore (the bit stays), a fault on a disabled device, and a second
    // isolation after a release, which carries both bits.
    const Step steps[] = {
        { 0x200, -1, 1, 0 },
        { 0x400, -1, 0, 0 },
        { 0x410, 0x10, 0, 1 },
        { 0x400, 0, 0, 0 },
        { 0x300, 0x100, 1, 1 },
        { 0x200, 0, 1, 0 },
        { 0x400, 0, 0, 0 },
        { 0x600, 0, 1, 0 },
        { 0x700, 0x100, 1, 1 },
        { 0x400, 0, 0, 0 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.status);
        raiseDevice(7, offPlan, s.status);
        tick();
        if (s.kept < 0) {
            EXPECT_TRUE(state.colOtherEvents.isEmpty());
        } else {
            ASSERT_EQ(state.colOtherEvents.Count(), 1);
            EXPECT_EQ(state.colOtherEvents.Item(1)->mStatus, s.kept);
        }
        EXPECT_EQ(state.colIsoDevs.Count(), s.entries);
        EXPECT_EQ(state.counts.nOtherCount, s.others);
        EXPECT_EQ(state.counts.nIsoCount, s.isolated < 0 ? s.entries : s.isolated);
    }
}

// The server streams every device at login, normal ones too; the row of a
// later alarm shows the alarm's time, which the list is sorted by.
TEST_F(IncidentTest, TheOthersRowShowsTheTimeOfTheAlarmNotOfTheRecordBeforeIt)
{
    writeProject(zonesOf(1, 1, 1));
    connectAndLoad();
    const QString offPlan = QStringLiteral("00900105");
    raiseDevice(7, offPlan, 0, QStringLiteral("2025-03-01 05:19:53"));
    tick();
    raiseDevice(7, offPlan, 0x10, QStringLiteral("2025-03-01 05:21:11"));
    tick();
    const AbnormalRecount shown = RecountAbnormalState(state, TabKey::others, texts);
    ASSERT_EQ(shown.rows.size(), 1u);
    EXPECT_EQ(shown.rows[0].event->mDescript.left(19), QStringLiteral("2025-03-01 05:21:11"));
    // The same state told again keeps the time it began.
    raiseDevice(7, offPlan, 0x10, QStringLiteral("2025-03-01 05:30:00"));
    tick();
    EXPECT_EQ(RecountAbnormalState(state, TabKey::others, texts).rows[0].event->mDescript.left(19),
        QStringLiteral("2025-03-01 05:21:11"));
}

// Every isolation the server records of a placed device is printed once and
// listed while the panel holds it, whatever else the device is in.
TEST_F(IncidentTest, EveryIsolationOfAPlacedDeviceIsPrintedOnceAndListedWhileItStands)
{
    writeProject(zonesOf(1, 1, 1));
    connectAndLoad();
    printEverything();
    const QString id = idOf(1, 1);
    struct Step {
        short status; // as the server sends it
        const char* printed; // the word printed, or nothing
        int entries;
    };
    // A fault, isolated, released (the server keeps the released bit),
    // isolated again, the same state again, released, and a second
    // isolation of the device now normal.
    const Step steps[] = {
        { 0x100, "FAULT", 0 },
        { 0x300, "DISABLE", 1 },
        { 0x500, "RELEASE", 0 },
        { 0x700, "DISABLE", 1 },
        { 0x700, "", 1 },
        { 0x500, "RELEASE", 0 },
        { 0x400, "RESTORE", 0 },
        { 0x600, "DISABLE", 1 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.status);
        fake.calls.clear();
        raiseDevice(1, id, s.status);
        tick();
        std::vector<QString> words;
        for (const QString& line : printed())
            words.push_back(line.section(QLatin1Char('-'), 0, 0));
        EXPECT_EQ(
            words, *s.printed ? std::vector<QString> { QString::fromLatin1(s.printed) } : std::vector<QString> {});
        EXPECT_EQ(state.colIsoDevs.Count(), s.entries);
        EXPECT_EQ(state.counts.nIsoCount, s.entries);
    }
}

} // namespace

// ---- What the client keeps across a login and a clear ----------------------

namespace {

class KeptTest : public IncidentFixture
{
protected:
    void SetUp() override
    {
        IncidentFixture::SetUp();
        writeProject(zonesOf(1, 3, 2));
        connectAndLoad();
        printEverything();
        raiseDevice(1, offPlan, 0x200, QStringLiteral("2025-03-01 08:00:00"));
        raiseDevice(1, idOf(3, 1), 0x200, QStringLiteral("2025-03-01 08:01:00"));
        raiseGroup(1, QStringLiteral("001*****"), 0x201);
        raiseGroup(1, QStringLiteral("002*****"), 0x201);
        tick();
        ASSERT_EQ(entries(), (QStringList { "00900105", "00300105", "001*****", "002*****" }));
        ASSERT_EQ(state.counts.nIsoCount, 4);
        fake.calls.clear();
    }
    QStringList entries() const
    {
        QStringList out;
        for (const auto& e : state.colIsoDevs)
            out << e->DeviceNumber;
        return out;
    }
    // The device stream of a login: every record, then the group isolations.
    void stream(
        const std::vector<std::pair<QString, short>>& records, const std::vector<std::pair<QString, short>>& groups)
    {
        for (const auto& [id, status] : records)
            raiseDevice(1, id, status, QStringLiteral("2025-03-01 07:00:00"));
        for (const auto& [pattern, code] : groups)
            raiseGroup(1, pattern, code);
        raiseSystem(SystemEventProcessor::DeviceCount, 0);
        tick();
    }
    const QString offPlan = QStringLiteral("00900105");
};

// While the client was away the panel released the device on no plan, the
// placed device and zone 1: after the new login the list holds what the
// panel holds, zone 2, whose devices stay isolated without a line printed.
TEST_F(KeptTest, AfterALoginTheListIsWhatThePanelHolds)
{
    raiseSystem(SystemEventProcessor::Connection, SystemEventProcessor::Connected);
    raiseSystem(SystemEventProcessor::Download, 0);
    stream({ { offPlan, 0x400 }, { idOf(1, 1), 0 }, { idOf(1, 2), 0 }, { idOf(2, 1), 0 }, { idOf(2, 2), 0 },
               { idOf(3, 1), 0 }, { idOf(3, 2), 0 } },
        { { QStringLiteral("002*****"), 0x201 } });
    EXPECT_EQ(entries(), QStringList { "002*****" });
    EXPECT_EQ(state.counts.nIsoCount, 1);
    EXPECT_EQ(device(1, idOf(1, 1).left(6), 5)->stat, 0);
    EXPECT_EQ(device(1, idOf(2, 1).left(6), 5)->stat, 0x200);
    EXPECT_TRUE(device(1, idOf(2, 2).left(6), 5)->bIsStar);
    EXPECT_EQ(device(1, idOf(3, 1).left(6), 5)->stat, 0);
    // The placed device's own release is printed; zone 2 is not.
    std::vector<QString> lines = printed();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("RELEASE-FACP:1-Devicenumber:00300105"))) << lines[0].toStdString();

    // A stream that ends without a login before it (after a panel reset)
    // releases nothing.
    stream({}, {});
    EXPECT_EQ(entries(), QStringList { "002*****" });
}

// Synchron Disable empties the panel's entries; the panel tells its
// isolations again, single ones as the states the client holds already.
TEST_F(KeptTest, IsolationsToldAgainAfterAClearAreListedAgain)
{
    disableList.RemoveCleared(disableList.EntriesOf(1));
    ASSERT_TRUE(entries().isEmpty());
    raiseDevice(1, offPlan, 0x200, QStringLiteral("2025-03-01 08:00:00"));
    raiseDevice(1, idOf(3, 1), 0x200, QStringLiteral("2025-03-01 08:01:00"));
    raiseGroup(1, QStringLiteral("001*****"), 0x201);
    raiseGroup(1, QStringLiteral("002*****"), 0x201);
    tick();
    EXPECT_EQ(entries(), (QStringList { "00900105", "00300105", "001*****", "002*****" }));
    EXPECT_EQ(state.counts.nIsoCount, 4);
    EXPECT_EQ(state.colIsoDevs.Item(2)->strTime, QStringLiteral("2025-03-01 08:01:00"));
    EXPECT_TRUE(printed().empty());
}

} // namespace

// ---- History -------------------------------------------------------------

namespace {

TEST_F(IncidentTest, ANewHistoryQueryShowsOnlyItsOwnRows)
{
    FrmHistoryLogic history(state, link, texts);
    state.colShowZones.Add(std::make_shared<ClsZone>());
    view.historyVisible = true;
    const QDateTime from(QDate(2025, 3, 1), QTime(0, 0));
    const QDateTime to(QDate(2025, 3, 2), QTime(0, 0));
    auto row = [this](const QString& content) {
        fake.sink->OnFireSyslogEvent(QStringLiteral("op"), QStringLiteral("Fire"), content, QStringLiteral("1"),
            QStringLiteral("2025-03-01 08:15:00"));
    };
    ASSERT_TRUE(history.Query(QStringLiteral("All"), QStringLiteral("All"), from, to));
    for (int i = 1; i <= 3; ++i)
        row(QStringLiteral("first %1").arg(i));
    watch.Timerlog_Timer();
    // The operator asks again while two rows of the first answer wait.
    view.historyRows.clear();
    ASSERT_TRUE(history.Query(QStringLiteral("1"), QStringLiteral("All"), from, to));
    row(QStringLiteral("second"));
    for (int i = 0; i < 4; ++i)
        watch.Timerlog_Timer();
    ASSERT_EQ(view.historyRows.size(), 1u);
    EXPECT_EQ(view.historyRows[0].content, QStringLiteral("second"));
}

} // namespace

// ---- Resets among standing alarms ------------------------------------------

namespace {

// Two panels of two zones each; the plan shows panel 2's second zone.
class ResetTest : public IncidentFixture
{
protected:
    void SetUp() override
    {
        IncidentFixture::SetUp();
        writeProject(zonesOf(2, 2, 2));
        connectAndLoad();
        printEverything();
    }
    QString fire(int panel, int zone, int device)
    {
        return QStringLiteral("FIRE-FACP:%1-Devicenumber:").arg(panel) + idOf(zone, device);
    }
    // The server's answer to a reset of `panel`: the notice, then every
    // device's state again, the reset panel's now at rest.
    void resetAndResend(int panel, std::map<std::pair<int, QString>, short>& standing)
    {
        raiseSystem(SystemEventProcessor::Panel, SystemEventProcessor::PanelReset, short(panel));
        for (auto& [device, status] : standing) {
            if (device.first == panel)
                status = 0;
            raiseDevice(
                short(device.first), device.second, status, QStringLiteral("2025-03-01 08:0%1:00").arg(device.first));
        }
    }
};

TEST_F(ResetTest, EventsBeforeAResetAreNeverAppliedPrintedOrSoundedAfterIt)
{
    // Fires on both panels, shown, printed and silenced by the operator.
    std::map<std::pair<int, QString>, short> standing;
    for (int p = 1; p <= 2; ++p) {
        for (int z = 1; z <= 2; ++z) {
            raiseDevice(short(p), idOf(z, 1), 0x10, QStringLiteral("2025-03-01 08:0%1:00").arg(p));
            standing[{ p, idOf(z, 1) }] = 0x10;
        }
    }
    tick();
    ASSERT_EQ(state.counts.nFireCount, 4);
    indication.TimerDraw_Timer();
    ASSERT_FALSE(player.playing.isEmpty());
    sounds.Silence();
    const auto shown = state.curZone;
    const std::size_t linesBefore = printed().size();
    ASSERT_EQ(linesBefore, 4u);
    view.zoneJumps.clear();
    view.alarmZones.clear();

    // In one pass: a new fire on panel 1, then both panels reset, each reset
    // followed by the server's whole table.
    raiseDevice(1, idOf(2, 2), 0x10, QStringLiteral("2025-03-01 08:05:00"));
    resetAndResend(1, standing);
    resetAndResend(2, standing);
    tick();
    for (int i = 0; i < 5; ++i)
        indication.TimerDraw_Timer();

    for (const auto& d : state.colDevices)
        EXPECT_EQ(d->stat, 0) << d->ControllerID << ' ' << d->DeviceNumber.toStdString();
    EXPECT_EQ(state.counts.nFireCount, 0);
    // The printer: the new fire, then the two resets, and nothing after them.
    const std::vector<QString> all = printed();
    const std::vector<QString> after(all.begin() + long(linesBefore), all.end());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(after[0].startsWith(fire(1, 2, 2)));
    EXPECT_TRUE(after[1].startsWith(QStringLiteral("FACP: 1 has been reseted")));
    EXPECT_TRUE(after[2].startsWith(QStringLiteral("FACP: 2 has been reseted")));
    // The re-sent states raised nothing and jumped nowhere; nothing sounds.
    // The plan went to the new fire (its event, then the recount that found
    // it the newest fire) and, while panel 2's fires stood, to the newest of
    // them, where each recount takes the operator.
    ASSERT_EQ(view.alarmZones.size(), 1u);
    EXPECT_EQ(view.alarmZones[0].second->name, QStringLiteral("P1 Z2"));
    QStringList jumps;
    for (const auto& zone : view.zoneJumps)
        jumps << zone->name;
    EXPECT_EQ(jumps, QStringList({ "P1 Z2", "P1 Z2", "P2 Z1", "P2 Z1" }));
    EXPECT_EQ(player.playing, QString());
}

TEST_F(ResetTest, AResetLeavesTheViewAndSoundOfOtherPanelsAsTheyWere)
{
    std::map<std::pair<int, QString>, short> standing {
        { { 1, idOf(1, 1) }, 0x10 },
        { { 2, idOf(2, 1) }, 0x10 },
        { { 2, idOf(2, 2) }, 0x100 },
    };
    for (const auto& [device, status] : standing)
        raiseDevice(
            short(device.first), device.second, status, QStringLiteral("2025-03-01 08:0%1:00").arg(device.first));
    tick();
    sounds.Silence();
    indication.TimerDraw_Timer();
    const auto newest = state.m_firstalarmdev;
    const QString newestTime = newest->updatetime;
    const auto shown = state.curZone; // the newest fire's
    const std::size_t lines = printed().size();
    view.zoneJumps.clear();
    view.alarmZones.clear();

    resetAndResend(1, standing);
    tick();
    for (int i = 0; i < 3; ++i)
        indication.TimerDraw_Timer();

    // Panel 2's fire and fault stand as they were: not printed again, not
    // sounded again, still the newest fire with its own time; the plan stays
    // on it (the recount's jump to the newest fire goes where it is).
    EXPECT_EQ(state.counts.nFireCount, 1);
    EXPECT_EQ(state.counts.nFaultCount, 1);
    ASSERT_EQ(printed().size(), lines + 1);
    EXPECT_TRUE(printed().back().startsWith(QStringLiteral("FACP: 1 has been reseted")));
    for (const auto& zone : view.zoneJumps)
        EXPECT_EQ(zone, shown);
    EXPECT_EQ(state.curZone, shown);
    EXPECT_TRUE(view.alarmZones.empty());
    EXPECT_TRUE(state.m_bmute);
    EXPECT_EQ(player.playing, QString());
    EXPECT_EQ(state.m_firstalarmdev, newest);
    EXPECT_EQ(newest->updatetime, newestTime);
}

TEST_F(ResetTest, EventsWaitingForTheProjectAreDroppedByAResetOfTheirPanel)
{
    // A new download is under way: device events wait.
    raiseSystem(SystemEventProcessor::Download, 5);
    tick();
    ASSERT_FALSE(state.bPrjReady);
    raiseDevice(1, idOf(1, 1), 0x10);
    raiseDevice(2, idOf(1, 1), 0x10);
    tick();
    raiseSystem(SystemEventProcessor::Panel, SystemEventProcessor::PanelReset, 1);
    raiseDevice(1, idOf(1, 2), 0x100);
    raiseSystem(SystemEventProcessor::Download, 0);
    tick();
    ASSERT_TRUE(state.bPrjReady);
    EXPECT_EQ(device(1, idOf(1, 1).left(6), 5)->stat, 0) << "came before the reset";
    EXPECT_EQ(device(2, idOf(1, 1).left(6), 5)->stat, 0x10) << "another panel's";
    EXPECT_EQ(device(1, idOf(1, 2).left(6), 5)->stat, 0x100) << "came after the reset";
}

} // namespace

// ---- A burst of fires -------------------------------------------------------

namespace {

TEST_F(IncidentTest, ABurstIsShownAtOnceAndPrintedInOrderAtThePrintersPace)
{
    writeProject(zonesOf(1, 4, 50));
    connectAndLoad();
    printEverything();
    for (const bool printerTakesLines : { true, false }) {
        SCOPED_TRACE(printerTakesLines);
        fake.calls.clear();
        view.log.clear();
        fake.result = printerTakesLines ? 0 : 1;
        std::vector<QString> expected;
        const short status = printerTakesLines ? 0x10 : 0x110;
        for (int z = 1; z <= 4; ++z) {
            for (int d = 1; d <= 50; ++d) {
                raiseDevice(1, idOf(z, d), status);
                expected.push_back(printerTakesLines ? QStringLiteral("FIRE") : QStringLiteral("FAULT"));
                expected.back() += QStringLiteral("-FACP:1-Devicenumber:") + idOf(z, d);
            }
        }
        dispatch.TimerStatus_Timer();
        // Every state at once, whatever the printer does; a line the printer
        // did not take is told in the message log in its place.
        const auto out = [&] {
            if (printerTakesLines)
                return printed();
            std::vector<QString> told;
            for (const QString& line : view.log)
                told.push_back(line.mid(PrintQueue::NotPrintedLine(QString()).size()));
            return told;
        };
        EXPECT_FALSE(dispatch.busy());
        EXPECT_EQ(state.counts.nFireCount, 200);
        EXPECT_EQ(state.counts.nFaultCount, printerTakesLines ? 0 : 200);
        EXPECT_EQ(out().size(), 1u);
        clock.advance(100 * PrintQueue::PauseMs - 1);
        EXPECT_EQ(out().size(), 100u);
        clock.advance(100 * PrintQueue::PauseMs + 1);
        const std::vector<QString> lines = out();
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(expected[i])) << lines[i].toStdString();
    }
}

} // namespace

// ---- Project reload ----------------------------------------------------------

namespace {

TEST_F(IncidentTest, AReloadEndsWithARecount)
{
    writeProject(zonesOf(1, 2, 2));
    connectAndLoad();
    raiseDevice(1, idOf(2, 1), 0x10);
    tick();
    ASSERT_TRUE(state.colShowZones.Item(2)->cfire);
    // A new project: the device on fire now lies in the first of three zones.
    writeProject({ { QStringLiteral("Hall"), { { 1, idOf(2, 1).left(6), 5 } } },
        { QStringLiteral("P1 Z1"), { { 1, idOf(1, 1).left(6), 5 } } },
        { QStringLiteral("P1 Z2"), { { 1, idOf(2, 2).left(6), 5 } } } });
    raiseSystem(SystemEventProcessor::Download, 2);
    raiseSystem(SystemEventProcessor::Download, 0);
    tick();
    ASSERT_EQ(state.colShowZones.Count(), 3);
    EXPECT_TRUE(state.colShowZones.Item(1)->cfire);
    EXPECT_FALSE(state.colShowZones.Item(3)->cfire);
    EXPECT_EQ(state.counts.nFireCount, 1);
    EXPECT_EQ(state.m_firstalarmzone, state.colShowZones.Item(1));
}

// A device in alarm on no plan that a new project places is counted on its
// plan alone: its "Others" record goes with its state to the placed record,
// and its own isolation with it; the stream after the login repeats nothing.
TEST_F(IncidentTest, AReloadThatPlacesADeviceOnNoPlanCountsItOnceOnItsPlan)
{
    writeProject(zonesOf(1, 1, 1));
    connectAndLoad();
    raiseDevice(1, idOf(2, 1), 0x10, QStringLiteral("2025-03-01 05:21:11"));
    raiseDevice(1, idOf(2, 2), 0x200, QStringLiteral("2025-03-01 05:22:00"));
    tick();
    ASSERT_EQ(state.counts.nOtherCount, 1);
    ASSERT_EQ(state.counts.nIsoCount, 1);

    writeProject(zonesOf(1, 2, 2));
    raiseSystem(SystemEventProcessor::Download, 2);
    raiseSystem(SystemEventProcessor::Download, 0);
    tick();
    const auto fire = device(1, idOf(2, 1).left(6), 5);
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->stat, 0x10);
    EXPECT_EQ(fire->updatetime, QStringLiteral("2025-03-01 05:21:11"));
    EXPECT_EQ(device(1, idOf(2, 2).left(6), 5)->stat, 0x200);
    const auto counted = [&] {
        EXPECT_EQ(state.counts.nFireCount, 1);
        EXPECT_EQ(state.counts.nOtherCount, 0);
        EXPECT_EQ(state.counts.nIsoCount, 1);
        EXPECT_TRUE(state.colOtherEvents.isEmpty());
        EXPECT_TRUE(state.colShowZones.Item(2)->cfire);
    };
    counted();
    // The records the server streams after the login.
    raiseDevice(1, idOf(2, 1), 0x10, QStringLiteral("2025-03-01 05:21:11"));
    raiseDevice(1, idOf(2, 2), 0x200, QStringLiteral("2025-03-01 05:22:00"));
    tick();
    counted();
}

} // namespace

// ---- Group events of a panel network -------------------------------------

namespace {

// A zone of a written project: a detector (xxx001, type 5) and a sounder
// (xxx002, type 13).
ProjectZone groupZone(int panel, int zone, int type)
{
    ProjectZone z { QStringLiteral("P%1 Z%2").arg(panel).arg(zone), {} };
    const QString digits = QStringLiteral("%1").arg(zone, 3, 10, QLatin1Char('0'));
    z.devices.push_back({ panel, digits + QStringLiteral("001"), 5, QStringLiteral("Hall"), type });
    z.devices.push_back({ panel, digits + QStringLiteral("002"), 13, QStringLiteral("Hall"), type });
    return z;
}

// One group event and what the client shows after it.
struct GroupStep {
    const char* name;
    short panel;
    const char* pattern;
    short code;
    const char* disabled; // "panel:id" of the disabled devices, in colDevices order
    const char* listed = nullptr; // "panel:id" of the disable list, in its order; unchecked when null
};

class GroupEventTest : public IncidentFixture
{
protected:
    QString disabled() const
    {
        QStringList out;
        for (const auto& d : state.colDevices) {
            if (d->stat & 0x200)
                out << QStringLiteral("%1:%2").arg(d->ControllerID).arg(DisableList::DeviceId(*d));
        }
        return out.join(QLatin1Char(' '));
    }
    QString listed() const
    {
        QStringList out;
        for (const auto& e : state.colIsoDevs)
            out << QStringLiteral("%1:%2").arg(e->ControllerID).arg(e->DeviceNumber);
        return out.join(QLatin1Char(' '));
    }
    void run(const std::vector<GroupStep>& steps)
    {
        for (const GroupStep& s : steps) {
            SCOPED_TRACE(s.name);
            raiseGroup(s.panel, QString::fromLatin1(s.pattern), s.code);
            tick();
            EXPECT_EQ(disabled().toStdString(), s.disabled);
            if (s.listed) {
                EXPECT_EQ(listed().toStdString(), s.listed);
            }
        }
    }
};

// Two panels of one type that the project does not name as networked, their
// zones numbered across the site: each one's group events act on its own
// devices and its own entries alone. Panel 1 isolating and releasing every
// device leaves panel 2's zone isolated, listed, counted and shown so, and a
// fire there is a fire of an isolated device; nor does panel 1's isolation
// of every device isolate panel 2's.
TEST_F(GroupEventTest, IndependentPanelsOfOneTypeKeepTheirGroupEventsApart)
{
    writeProject({ groupZone(1, 1, 160), groupZone(2, 3, 160), groupZone(2, 4, 160) });
    connectAndLoad();
    run({
        { "panel 2 isolates its zone 3", 2, "003*****", 0x201, "2:00300105", "2:003*****" },
        { "panel 1 isolates every device of its own", 1, "********", 0x200, "1:00100105 1:00100213 2:00300105",
            "2:003***** 1:********" },
        { "panel 1 releases them", 1, "********", 0x400, "2:00300105", "2:003*****" },
        { "panel 1 isolates its sounders", 1, "******13", 0x202, "1:00100213 2:00300105",
            "2:003***** 1:******13" },
        { "panel 2 releases every device", 2, "********", 0x400, "1:00100213", "1:******13" },
        { "panel 2 isolates its zone 3 again", 2, "003*****", 0x201, "1:00100213 2:00300105",
            "1:******13 2:003*****" },
        { "panel 1 releases its sounders", 1, "******13", 0x402, "2:00300105", "2:003*****" },
    });
    EXPECT_EQ(state.counts.nIsoCount, 1);
    const auto detector = device(2, QStringLiteral("003001"), 5);
    ASSERT_NE(detector, nullptr);
    EXPECT_TRUE(detector->bIsStar);

    // The server's record of the fire carries no group's isolation.
    raiseDevice(2, QStringLiteral("00300105"), 0x10, QStringLiteral("2025-03-01 09:30:00"));
    tick();
    EXPECT_EQ(detector->stat, 0x210) << "the fire of a detector its zone isolates";
    EXPECT_EQ(listed().toStdString(), "2:003*****");
    EXPECT_EQ(state.counts.nIsoCount, 1);
}

// Panels 2 and 3 form the network the project names (type 160, zones 1-2
// and 9-10 across it); panel 1 (type 25) and panel 4 (type 160, zone 20)
// stand alone. A networked panel's group event acts on the devices it names
// on whichever panel of the network they are, and never on a panel outside
// it, whatever its type and zones.
TEST_F(GroupEventTest, ANetworkedPanelsGroupEventActsOnTheWholeNetworkAlone)
{
    writeProject({ groupZone(1, 1, 25), groupZone(1, 2, 25), groupZone(2, 1, 160), groupZone(2, 2, 160),
                     groupZone(3, 9, 160), groupZone(3, 10, 160), groupZone(4, 20, 160) },
        QStringLiteral("2 3"));
    connectAndLoad();
    EXPECT_EQ(state.netPanels, (std::set<std::int16_t> { 2, 3 }));
    run({
        { "a networked panel disables a zone of its neighbour", 2, "009*****", 0x201, "3:00900105", "2:009*****" },
        { "its own zone", 2, "001*****", 0x201, "2:00100105 3:00900105" },
        { "a panel alone only its own zone", 1, "002*****", 0x201, "1:00200105 2:00100105 3:00900105" },
        { "the neighbour releases the zone", 3, "009*****", 0x401, "1:00200105 2:00100105",
            "2:001***** 1:002*****" },
        { "zone 1 named by panel 3 is panel 2's", 3, "001*****", 0x401, "1:00200105", "1:002*****" },
        { "all sounders of the network", 2, "******13", 0x202,
            "1:00200105 2:00100213 2:00200213 3:00900213 3:01000213" },
        { "all sounders released", 3, "******13", 0x402, "1:00200105" },
        { "the sounders of a panel named", 2, "***00313", 0x202, "1:00200105 3:00900213 3:01000213" },
        { "a networked panel disables every device", 2, "********", 0x200,
            "1:00200105 2:00100105 2:00100213 2:00200105 2:00200213 3:00900105 3:00900213 3:01000105 3:01000213" },
        { "a zone release leaves what the network's entry still covers", 3, "009*****", 0x401,
            "1:00200105 2:00100105 2:00100213 2:00200105 2:00200213 3:00900105 3:00900213 3:01000105 3:01000213" },
        { "the panel alone of the network's type, every device of its own", 4, "********", 0x200,
            "1:00200105 2:00100105 2:00100213 2:00200105 2:00200213 3:00900105 3:00900213 3:01000105 3:01000213 "
            "4:02000105 4:02000213",
            "1:002***** 2:******** 4:********" },
        { "the network releases every device", 3, "********", 0x400, "1:00200105 4:02000105 4:02000213",
            "1:002***** 4:********" },
    });
}

} // namespace
