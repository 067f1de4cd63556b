/*
 * Tests of the panel alarm actions: resetting one panel's alarm state, silencing and resounding
 * sounders, and sounding every idle sounder of a panel. Each test places devices with chosen types
 * and stat bits in a two-zone project and runs one action. It then checks the stat of each device
 * record and of its zone icon, the silenced and other-event collections, the zone queue and the
 * log. It also checks the exception list's hide and refresh counts and, for resets, what the print
 * queue hands the fake control once its pause has passed.
 */
#include "AlarmFixture.h"
#include "ClsQorFire.h"
#include "FakeClock.h"
#include "FakeFireApiCtl.h"
#include "FireApiLink.h"
#include "MonitorLanguage.h"
#include "PanelAlarmActions.h"
#include "PrintQueue.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qor::monitor;
using alarmtest::AlarmProject;
using alarmtest::kTexts;
using alarmtest::RecordingList;
using alarmtest::RecordingWindow;

namespace {

class PanelActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        z1 = project.addZone(QStringLiteral("Z1"));
        z2 = project.addZone(QStringLiteral("Z2"));
        lists.setView(&list);
    }
    // Gives the new device a status and writes the same status to the zone's last device entry
    // (1-based Item(Count())), so that device records and zone icons start in step.
    std::shared_ptr<ClsDevice> place(
        const std::shared_ptr<ClsZone>& zone, int panel, const char* number, int type, int stat)
    {
        auto d = project.place(zone, panel, QString::fromLatin1(number), type);
        d->stat = stat;
        zone->devices.Item(zone->devices.Count())->stat = stat;
        return d;
    }
    // Adds a non-device event for a panel with the given status to the other-events collection, so
    // a reset can be seen to drop only that panel's entries.
    std::shared_ptr<ClsDevEvent> other(int panel, int status)
    {
        auto e = std::make_shared<ClsDevEvent>();
        e->mControllerID = std::int16_t(panel);
        e->mStatus = status;
        project.state.colOtherEvents.Add(e);
        return e;
    }

    FakeFireApiCtl fake; // outlives the wrapper
    AlarmProject project;
    std::shared_ptr<ClsZone> z1, z2;
    RecordingWindow window { project.state };
    // Members are built in declaration order, so the link is built after the fake and window it
    // uses, the print queue after the link and clock, and the actions last, after the list logic
    // and print queue they are given.
    FireApiLink link { project.state, window, [this](IQorFireApiCtl** pp) { return fake.Create(pp); } };
    RecordingList list;
    qortest::FakeClock clock;
    PrintQueue printer { project.state, link, window, clock };
    FrmExceptionInfoLogic lists { project.state, kTexts, window };
    PanelAlarmActions actions { project.state, kTexts, window, lists, printer };
};

} // namespace

TEST_F(PanelActions, ResetReturnsOnlyThatPanelToNormalAndKeepsDisabledDevices)
{
    // Panel 3 has a fire, a device at 0x300 and a type 20 at 0xA0 in the other zone; panel 5 has a
    // fire that must survive the reset.
    auto fire3 = place(z1, 3, "001001", 1, 0x10);
    auto isoFault3 = place(z1, 3, "001002", 1, 0x300);
    auto started3 = place(z2, 3, "002001", 20, 0xA0);
    auto fire5 = place(z2, 5, "002002", 1, 0x10);
    fire3->updatetime = QStringLiteral("2026-01-01 10:00:00");
    other(3, 0x10);
    auto other5 = other(5, 0x100);
    // One silenced record per panel, so the reset can be seen to drop only the panel 3 one.
    project.state.colSilenced.Add(started3);
    project.state.colSilenced.Add(fire5);
    project.state.ZoneQueue().Add(1);

    // Only mConrollerID picks the panel; the printing test below resets with the other fields left
    // at their defaults.
    ClsSysEvent ev;
    ev.mConrollerID = 3;
    ev.mEventType = 2;
    ev.mValue = 3;
    actions.ResetAlarmState(ev);

    EXPECT_EQ(fire3->stat, 0);
    // 0x300 becomes 0x200: the reset clears the other bits but keeps 0x200, and the fire's
    // timestamp is left as it was.
    EXPECT_EQ(isoFault3->stat, 0x200);
    EXPECT_EQ(started3->stat, 0);
    EXPECT_EQ(fire5->stat, 0x10) << "another panel's alarm stands";
    EXPECT_EQ(fire3->updatetime, QStringLiteral("2026-01-01 10:00:00"));
    EXPECT_EQ(z1->devices.Item(2)->stat, 0x200) << "the icons follow";
    EXPECT_EQ(z2->devices.Item(2)->stat, 0x10);
    ASSERT_EQ(project.state.colOtherEvents.Count(), 1);
    EXPECT_EQ(project.state.colOtherEvents.Item(1), other5);
    ASSERT_EQ(project.state.colSilenced.Count(), 1);
    EXPECT_EQ(project.state.colSilenced.Item(1), fire5);
    // The zone queue is left empty, and the log, list and window each show exactly one reset: one
    // log line, one hide, one refresh, and a relayout as the window's last call.
    EXPECT_EQ(project.state.ZoneQueue().Count(), 0);
    EXPECT_EQ(window.log, QStringList { "FACP: 3 has been reseted" });
    EXPECT_EQ(list.hides, 1);
    EXPECT_EQ(list.refreshes, 1);
    EXPECT_EQ(window.calls.back(), QStringLiteral("relayout"));
}

TEST_F(PanelActions, ResetIsPrintedWhenResetsArePrinted)
{
    // Both settings run on the same fixture; the fake's calls are cleared each round, and
    // advancing the clock by the queue's pause lets a queued note reach the control before the
    // calls are counted.
    for (const bool printed : { false, true }) {
        fake.calls.clear();
        project.state.bPrintReset = printed;
        ClsSysEvent ev;
        ev.mConrollerID = 12;
        actions.ResetAlarmState(ev);
        clock.advance(PrintQueue::PauseMs);
        ASSERT_EQ(fake.calls.size(), printed ? 1u : 0u);
        if (printed) {
            EXPECT_EQ(fake.calls[0].method, QStringLiteral("PrintNote"));
            const QString line = fake.calls[0].args.value(1).toString();
            // The printed note is the log text followed by a space and twelve digits.
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^FACP: 12 has been reseted \\d{12}$")).match(line).hasMatch())
                << line.toStdString();
        }
    }
}

TEST_F(PanelActions, SilenceRemembersTheSoundersItStopsAndResoundBringsBackTheIdleOnes)
{
    // Six panel 1 devices: sounding types 12, 14, 28, 29 and 20 and an idle type 13, plus a
    // sounding type 12 on panel 2.
    auto s12 = place(z1, 1, "001001", 12, 0x80);
    auto s14 = place(z1, 1, "001002", 14, 0x80);
    auto s28 = place(z1, 1, "001003", 28, 0x80);
    auto s29 = place(z1, 1, "001004", 29, 0x80);
    auto idle = place(z1, 1, "001005", 13, 0);
    auto relay = place(z1, 1, "001006", 20, 0x80);
    auto other2 = place(z2, 2, "002001", 12, 0x80);

    actions.SilenceSounders(true, 1);
    EXPECT_EQ(s12->stat, 0);
    EXPECT_EQ(s14->stat, 0x80) << "types 14 and 28 keep sounding";
    EXPECT_EQ(s28->stat, 0x80);
    EXPECT_EQ(s29->stat, 0);
    EXPECT_EQ(relay->stat, 0x80) << "no sounder";
    EXPECT_EQ(other2->stat, 0x80) << "another panel's sounder";
    // Only the two that stopped, types 12 and 29, are remembered.
    ASSERT_EQ(project.state.colSilenced.Count(), 2);
    EXPECT_EQ(list.refreshes, 1);

    // A status that changed after the silence is not overwritten by the resound.
    s29->stat = 0x100; // another event in between
    actions.SilenceSounders(false, 1);
    EXPECT_EQ(s12->stat, 0x80);
    EXPECT_EQ(s29->stat, 0x100);
    EXPECT_EQ(idle->stat, 0) << "never silenced, not made active";
    EXPECT_EQ(project.state.colSilenced.Count(), 2) << "a resound keeps the list";
    EXPECT_EQ(list.refreshes, 2);

    // A second silence remembers only what sounds at that moment.
    s29->stat = 0;
    // By now s29 is 0 and types 14 and 28 are never silenced, so s12 is the only one left
    // sounding; the list is replaced, not added to.
    actions.SilenceSounders(true, 1);
    ASSERT_EQ(project.state.colSilenced.Count(), 1);
    EXPECT_EQ(project.state.colSilenced.Item(1), s12);

    // Every panel when the notice names none.
    actions.SilenceSounders(true);
    // other2 on panel 2 is silenced; s12 is already silent, so the list again holds a single
    // entry.
    EXPECT_EQ(other2->stat, 0);
    EXPECT_EQ(project.state.colSilenced.Count(), 1);
}

TEST_F(PanelActions, ResoundReachesTheRecordsOfAReloadedProjectByKey)
{
    auto s = place(z1, 1, "001001", 12, 0x80);
    actions.SilenceSounders(true, 1);
    // The reload made new records under the same key; the old one is gone.
    AlarmProject reloaded(0);
    auto nz = reloaded.addZone(QStringLiteral("Z1"));
    auto fresh = reloaded.place(nz, 1, QStringLiteral("001001"), 12);
    project.state.colDevices = reloaded.state.colDevices;
    actions.SilenceSounders(false, 1);
    // The resound reaches the new record under the same panel and number, while the remembered old
    // record s keeps 0.
    EXPECT_EQ(fresh->stat, 0x80);
    EXPECT_EQ(s->stat, 0);

    project.state.colDevices.Clear(); // no longer there: passed over
    actions.SilenceSounders(false, 1);
    EXPECT_EQ(project.state.colSilenced.Count(), 1);
    // Three refreshes: the silence and both resounds, including the one that found no record; the
    // remembered list is kept even then.
    EXPECT_EQ(list.refreshes, 3);
}

TEST_F(PanelActions, EvacuationActivatesTheIdleSoundersOfThePanel)
{
    // On panel 4 an idle type 30, a type 13 at 0x100 and an idle type 1; on panel 6 an idle type
    // 12.
    auto idle = place(z1, 4, "001001", 30, 0);
    auto faulty = place(z1, 4, "001002", 13, 0x100);
    auto detector = place(z1, 4, "001003", 1, 0);
    auto elsewhere = place(z2, 6, "002001", 12, 0);
    project.state.m_soundstat = 0;
    actions.SoundAllSounders(4);
    // Only the idle sounder of panel 4 goes to 0x80; a sounder with another status, a non-sounder
    // and another panel's sounder are left alone.
    EXPECT_EQ(idle->stat, 0x80);
    EXPECT_EQ(faulty->stat, 0x100);
    EXPECT_EQ(detector->stat, 0);
    EXPECT_EQ(elsewhere->stat, 0);
    EXPECT_EQ(project.state.m_soundstat, 0) << "the client's own sound is not touched";
    EXPECT_EQ(list.refreshes, 1);
}
