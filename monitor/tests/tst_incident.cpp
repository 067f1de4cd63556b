// The client in an incident: many events at once, two timers falling due
// together, resets among standing alarms, states the server sends again.
// Everything runs on the test clock through the composition the main
// window builds.
#include "IncidentFixture.h"

#include "ClsStarDev.h"
#include "ConnectionWatch.h"
#include "FrmHistoryLogic.h"
#include "MessageIds.h"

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
        SetDeviceEvent(state);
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
    };
    // Isolated, released, then a fire that carries the released bit, its
    // restore (the bit stays), and a fault on a disabled device.
    const Step steps[] = {
        { 0x200, -1, 1, 0 },
        { 0x400, -1, 0, 0 },
        { 0x410, 0x10, 0, 1 },
        { 0x400, 0, 0, 0 },
        { 0x300, 0x100, 1, 1 },
        { 0x200, 0, 1, 0 },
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
    }
}

} // namespace

// ---- History -------------------------------------------------------------

namespace {

TEST_F(IncidentTest, ANewHistoryQueryShowsOnlyItsOwnRows)
{
    ConnectionWatch watch(state, texts);
    FrmHistoryLogic history(state, texts);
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
