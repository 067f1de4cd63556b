/*
 * These tests drive AlarmIndication through its timer tick, TimerDraw_Timer, on a project the
 * Indication fixture builds, then read back what the recording window, player and tree received. A
 * tick flashes the current zone, alternates the lamps and the fire label, has AlarmSounds choose,
 * start or stop a sound, and repaints tree marks whose zone status changed. Each seventh tick
 * moves on to the next zone that the first counted category selects. build must run before any
 * tick, because it creates the state, window, sounds, tree and indication in the order each needs
 * the last. The AlarmSounds tests build their own MonitorState and check the file chosen from the
 * m_soundstat bits and the project type.
 */
#include "AlarmFixture.h"
#include "AlarmIndication.h"
#include "AlarmSounds.h"
#include "FakeClock.h"
#include "MonitorLanguage.h"
#include "UndrawnTree.h"
#include "ZoneTreeLogic.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qor::monitor;
using alarmtest::AlarmProject;
using alarmtest::kTexts;
using alarmtest::RecordingPlayer;
using alarmtest::RecordingWindow;

namespace {

// The folder handed to AlarmSounds; expected paths are joined to the same folder so the
// comparisons match exactly.
const QString kData = QStringLiteral("/opt/qor/Data");

QString sound(const char* file)
{
    // QDir::filePath joins folder and name, so "Fire.wav" gives "/opt/qor/Data/Fire.wav".
    return QDir(kData).filePath(QString::fromLatin1(file));
}

// A shown project of zones Z1..Zn with the indication, the tree and the
// sounds wired to recorders. Counters and zone flags are set by hand, as
// the recount would leave them.
class Indication : public ::testing::Test
{
protected:
    // Each call replaces every object, which lets the case loops start clean. bPrjReady is set
    // only once the zones exist, and the tree is loaded before the indication that takes it is
    // made.
    void build(int zones, std::uint8_t projectType = 0)
    {
        project = std::make_unique<AlarmProject>(projectType);
        window = std::make_unique<RecordingWindow>(state());
        for (int i = 1; i <= zones; ++i)
            project->addZone(QStringLiteral("Z%1").arg(i));
        state().bPrjReady = true;
        sounds = std::make_unique<AlarmSounds>(state(), player, *window, kData);
        tree = std::make_unique<ZoneTreeLogic>(state(), *window, treeView);
        tree->LoadTreeNode();
        indication = std::make_unique<AlarmIndication>(state(), kTexts, *window, *sounds, *tree, clock);
    }
    MonitorState& state() { return project->state; }
    // One-based, matching the names: zone(1) is "Z1".
    std::shared_ptr<ClsZone> zone(int i) { return state().colShowZones.Item(i); }
    // Unlike shownOver, this leaves the recorded calls in place.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            indication->TimerDraw_Timer();
    }
    // The zone names shown by the ticks, one per tick ("-" when the tick
    // showed nothing new).
    std::vector<QString> shownOver(int n)
    {
        std::vector<QString> shown;
        for (int i = 0; i < n; ++i) {
            // Clearing first keeps each entry to that one tick's calls.
            window->calls.clear();
            indication->TimerDraw_Timer();
            QString s = QStringLiteral("-");
            for (const QString& c : window->calls) {
                // The last "SetZone " call of the tick wins; mid(8) drops the eight-character
                // prefix.
                if (c.startsWith(QLatin1String("SetZone ")))
                    s = c.mid(8);
            }
            shown.push_back(s);
        }
        return shown;
    }

    // Members are destroyed in reverse order, so the indication goes first and the project, whose
    // state everything refers to, goes last.
    std::unique_ptr<AlarmProject> project;
    std::unique_ptr<RecordingWindow> window;
    RecordingPlayer player;
    std::unique_ptr<AlarmSounds> sounds;
    UndrawnTree treeView;
    std::unique_ptr<ZoneTreeLogic> tree;
    qortest::FakeClock clock;
    std::unique_ptr<AlarmIndication> indication;
};

// Marks a tick that set no zone.
const QString kNone = QStringLiteral("-");

} // namespace

// Traces the whole cycle: tick 1 only makes Z1 current, ticks 2 to 6 alternate the border, and
// tick 7 clears it and moves. The walk then wraps from Z3 back to Z1.
TEST_F(Indication, SixFlashTicksThenTheSeventhMovesToTheNextZoneWrapping)
{
    build(3);
    window->calls.clear();
    indication->TimerDraw_Timer();
    EXPECT_EQ(state().curZone, zone(1)) << "the first zone becomes current";
    EXPECT_EQ(state().m_nZoneIndex, 1);
    // DrawZone 0 on the first tick, so the border starts off and the five flashes follow.
    EXPECT_EQ(window->calls, QStringList { QStringLiteral("DrawZone 0") }) << "made current, not drawn";

    QStringList draws;
    for (int i = 2; i <= 6; ++i) {
        window->calls.clear();
        indication->TimerDraw_Timer();
        draws << window->calls;
    }
    EXPECT_EQ(draws, (QStringList { "DrawZone 1", "DrawZone 0", "DrawZone 1", "DrawZone 0", "DrawZone 1" }));
    // The counter stands at 6 after six ticks; the next tick moves and resets it to 0.
    EXPECT_EQ(state().m_nDrawTick, 6);

    window->calls.clear();
    indication->TimerDraw_Timer(); // the seventh
    EXPECT_EQ(window->calls, (QStringList { "ClearOneBorder", "SetZone Z2" }));
    EXPECT_EQ(state().m_nZoneIndex, 2);
    EXPECT_EQ(state().m_nDrawTick, 0);

    // Fourteen more ticks hold two moves, at the 7th (Z3) and the 14th (wrapped to Z1, index 1).
    const std::vector<QString> next = shownOver(14);
    const std::vector<QString> expected
        = { kNone, kNone, kNone, kNone, kNone, kNone, "Z3", kNone, kNone, kNone, kNone, kNone, kNone, "Z1" };
    EXPECT_EQ(next, expected);
    EXPECT_EQ(state().m_nZoneIndex, 1);
}

// A locked view never moves: fourteen ticks show no zone, Z1 stays current, no border is cleared,
// and the counter ends at 0 instead of climbing.
TEST_F(Indication, LockedViewFlashesAndOnlyResetsTheCounter)
{
    build(3);
    window->locked = true;
    const std::vector<QString> shown = shownOver(14);
    EXPECT_EQ(shown, std::vector<QString>(14, kNone));
    EXPECT_EQ(state().curZone, zone(1));
    EXPECT_FALSE(window->calls.contains(QStringLiteral("ClearOneBorder")));
    EXPECT_EQ(state().m_nDrawTick, 0);
}

// Fire counted comes first, then action, then fault. The walk goes to the next zone flagged for
// that category, wrapping around. In the first case fire is flagged on Z3 and Z5, so from Z1 it
// visits Z3, Z5, Z3 and passes over Z2 and Z4, which carry only faults. With nothing counted it
// steps zone by zone.
TEST_F(Indication, CyclingFollowsTheFirstCountedCategory)
{
    struct Case {
        const char* name;
        int fire, action, fault; // counters
        std::vector<const char*> flags; // per zone: letters f, a, u (fault)
        std::vector<QString> visits; // the zones shown on the next three seventh ticks
    };
    const std::vector<Case> cases = {
        { "fire passes over zones with faults", 1, 0, 1, { "", "u", "f", "u", "f" }, { "Z3", "Z5", "Z3" } },
        { "action when no fire", 0, 1, 1, { "", "a", "u", "a", "" }, { "Z2", "Z4", "Z2" } },
        { "fault when neither", 0, 0, 2, { "u", "", "", "u", "" }, { "Z4", "Z1", "Z4" } },
        { "nothing counted: the next zone", 0, 0, 0, { "f", "", "", "", "" }, { "Z2", "Z3", "Z4" } },
        { "fire counted, no zone flagged yet", 1, 0, 0, { "", "", "", "", "" }, { kNone, kNone, kNone } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(5);
        state().counts.nFireCount = std::int16_t(c.fire);
        state().counts.nActionCount = std::int16_t(c.action);
        state().counts.nFaultCount = std::int16_t(c.fault);
        for (int i = 1; i <= 5; ++i) {
            const QString f = QString::fromLatin1(c.flags[std::size_t(i - 1)]);
            zone(i)->cfire = f.contains('f');
            zone(i)->caction = f.contains('a');
            zone(i)->cfault = f.contains('u');
        }
        std::vector<QString> visits;
        for (int k = 0; k < 3; ++k)
            visits.push_back(shownOver(7).back());
        EXPECT_EQ(visits, c.visits);
        // A counted category with no flagged zone walks all the way round and sets nothing.
        if (c.visits[0] == kNone) {
            EXPECT_EQ(state().curZone, zone(1));
            EXPECT_EQ(state().m_nZoneIndex, 1) << "a whole walk comes back to where it began";
        }
    }
}

// Twenty-one ticks span three moves, yet with one zone nothing is ever set and the index stays 1.
TEST_F(Indication, OneZoneNeverMoves)
{
    build(1);
    EXPECT_EQ(shownOver(21), std::vector<QString>(21, kNone));
    EXPECT_EQ(state().m_nZoneIndex, 1);
}

TEST_F(Indication, NothingBeforeTheProjectIsReady)
{
    // Two cases: a project that is not ready, then a ready project with no zones. In both, a tick
    // leaves window, lamps and curZone untouched.
    build(2);
    state().bPrjReady = false;
    ticks(7);
    EXPECT_TRUE(window->calls.isEmpty());
    EXPECT_EQ(state().curZone, nullptr);
    EXPECT_TRUE(window->lamps.empty());

    AlarmProject empty;
    empty.state.bPrjReady = true;
    RecordingWindow w(empty.state);
    AlarmSounds s(empty.state, player, w, kData);
    UndrawnTree v;
    ZoneTreeLogic t(empty.state, w, v);
    AlarmIndication none(empty.state, kTexts, w, s, t, clock);
    none.TimerDraw_Timer();
    EXPECT_TRUE(w.calls.isEmpty());
    EXPECT_EQ(empty.state.curZone, nullptr);
}

// Odd ticks turn every lamp of the type green; even ticks light the lamps of counted categories,
// fire red and the rest yellow. Type 0 has Action, type 1 has Plant and Supervise instead. So in
// the type 1 case nIsoCount 3 lights Disable, while nActionCount 5 lights nothing.
TEST_F(Indication, LampsAlternateForCountedCategoriesOnly)
{
    const std::int32_t R = AlarmIndication::Red, Y = AlarmIndication::Yellow, G = AlarmIndication::Green;
    struct Case {
        std::uint8_t type;
        AlarmCounts counts;
        std::map<AlarmLamp, std::int32_t> on; // the lamps on the "on" tick; every lamp green on the others
    };
    AlarmCounts fireFault;
    fireFault.nFireCount = 1;
    fireFault.nFaultCount = 2;
    AlarmCounts type1;
    type1.nPlantCount = 1;
    type1.nSuperviseCount = 1;
    type1.nIsoCount = 3;
    type1.nActionCount = 5; // not a category of this type
    const std::vector<Case> cases = {
        { 0, fireFault,
            { { AlarmLamp::Fire, R }, { AlarmLamp::Action, G }, { AlarmLamp::Fault, Y }, { AlarmLamp::Disable, G } } },
        { 1, type1,
            { { AlarmLamp::Fire, G }, { AlarmLamp::Plant, Y }, { AlarmLamp::Supervise, Y }, { AlarmLamp::Fault, G },
                { AlarmLamp::Disable, Y } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        build(2, c.type);
        state().counts = c.counts;
        for (int tick = 1; tick <= 4; ++tick) {
            window->lamps.clear();
            indication->TimerDraw_Timer();
            std::map<AlarmLamp, std::int32_t> expected = c.on;
            // Ticks 1 and 3 are the "off" ticks.
            if (tick % 2 == 1) {
                for (auto& [lamp, colour] : expected)
                    colour = G;
            }
            EXPECT_EQ(window->lamps, expected) << "tick " << tick;
        }
    }
}

// While a fire is counted the label goes black, red, black, red over four ticks. Once no fire is
// counted and no last alarm is held, a tick writes the "none" text to status slot 4 and to the
// label, and leaves it black.
TEST_F(Indication, FireLabelBlinksWhileAFireIsCountedAndRestsOtherwise)
{
    build(2);
    state().counts.nFireCount = 1;
    state().strLastAlarm = QStringLiteral("Last alarm information : 00100101 at 2026-01-01 10:00:00");
    std::vector<std::int32_t> colours;
    for (int i = 0; i < 4; ++i) {
        indication->TimerDraw_Timer();
        colours.push_back(window->fireInfoColour);
    }
    const std::int32_t B = AlarmIndication::Black, R = AlarmIndication::Red;
    EXPECT_EQ(colours, (std::vector<std::int32_t> { B, R, B, R }));
    EXPECT_TRUE(window->status.empty()) << "the recount writes the last alarm, not the tick";

    state().counts.nFireCount = 0;
    state().strLastAlarm.clear();
    indication->TimerDraw_Timer();
    EXPECT_EQ(window->status[4], QStringLiteral("Last alarm information: none"));
    EXPECT_EQ(window->fireInfo, QStringLiteral("Last alarm information: none"));
    EXPECT_EQ(window->fireInfoColour, B);
}

// With bits 0x110 and fire plus fault counted, Fire.wav starts once over three ticks. Dropping the
// fire count clears bit 0x10 and switches to Fault.wav, leaving 0x100, without a stop. Dropping
// the fault count too gives exactly one stop, clears the file and the bits, and plays nothing
// more.
TEST_F(Indication, SoundIsChosenSwitchedAndStoppedOnce)
{
    build(2);
    AlarmCounts& n = state().counts;
    n.nFireCount = 1;
    n.nFaultCount = 1;
    state().m_soundstat = 0x110;
    ticks(3);
    EXPECT_EQ(player.played, QStringList { sound("Fire.wav") }) << "started once, not restarted";
    EXPECT_EQ(state().m_soundfile, sound("Fire.wav"));

    n.nFireCount = 0; // the last fire was cleared
    ticks(2);
    EXPECT_EQ(player.played, (QStringList { sound("Fire.wav"), sound("Fault.wav") }));
    EXPECT_EQ(state().m_soundstat, 0x100);
    EXPECT_EQ(player.stops, 0);

    n.nFaultCount = 0;
    ticks(4);
    EXPECT_EQ(player.stops, 1);
    EXPECT_TRUE(player.playing.isEmpty());
    EXPECT_TRUE(state().m_soundfile.isEmpty());
    EXPECT_EQ(state().m_soundstat, 0);
    EXPECT_EQ(player.played.size(), 2);
}

// Bit 0x80 survives a tick only while the type's own category for it is counted: action for type
// 0, supervise for type 1. Otherwise the bit is cleared and the next bit's sound plays, as in the
// type 1 case where 0x180 with three actions ends at 0x100 and Fault1.wav. Type 1 with only 0x10
// and nothing counted clears to 0 and plays nothing.
TEST_F(Indication, ActionAndSuperviseSoundsByProjectType)
{
    struct Case {
        std::uint8_t type;
        int action, supervise, fault;
        int bits;
        QString expected; // empty: no sound
        int bitsAfter;
    };
    const std::vector<Case> cases = {
        { 0, 1, 0, 0, 0x80, sound("Supervise.wav"), 0x80 },
        { 0, 0, 1, 1, 0x180, sound("Fault.wav"), 0x100 }, // a supervise does not keep the action bit
        { 1, 0, 1, 0, 0x80, sound("Supervise.wav"), 0x80 },
        { 1, 3, 0, 1, 0x180, sound("Fault1.wav"), 0x100 }, // action is no category of type 1
        { 1, 0, 0, 0, 0x10, QString(), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        build(1, c.type);
        player.played.clear();
        state().counts.nActionCount = std::int16_t(c.action);
        state().counts.nSuperviseCount = std::int16_t(c.supervise);
        state().counts.nFaultCount = std::int16_t(c.fault);
        state().m_soundstat = c.bits;
        indication->TimerDraw_Timer();
        EXPECT_EQ(player.played, c.expected.isEmpty() ? QStringList() : QStringList { c.expected });
        EXPECT_EQ(state().m_soundstat, c.bitsAfter);
    }
}

// Silence mutes and drops the bits, yet the fire lamp keeps flashing red. Unmuting alone does not
// restart the sound, because the fire's bit is gone. Setting the bit again plays Fire.wav on the
// next tick.
TEST_F(Indication, MutedFireFlashesSilentlyUntilANewAlarm)
{
    build(2);
    state().counts.nFireCount = 1;
    state().m_soundstat = 0x10;
    sounds->Silence(); // the operator's silence: muted, bits dropped
    ticks(2);
    EXPECT_TRUE(player.played.isEmpty());
    EXPECT_EQ(window->lamps[AlarmLamp::Fire], AlarmIndication::Red) << "the lamp goes on flashing";

    state().m_bmute = false; // unmuted, but the fire's bit is gone: still silent
    ticks(2);
    EXPECT_TRUE(player.played.isEmpty());

    state().m_soundstat |= 0x10; // a new fire arrives
    ticks(1);
    EXPECT_EQ(player.played, QStringList { sound("Fire.wav") });
}

// Z1 with no flags gets status 0, Z2 with fire and fault gets 2, and Z3 isolated gets 5. Status 2
// paints the fire colour and 5 the warning colour; nodes() is indexed by zone number here.
TEST_F(Indication, ZoneMarksChangeTheTreeOnlyWhenTheStatusChanges)
{
    build(3);
    zone(2)->cfire = true;
    zone(2)->cfault = true;
    zone(3)->cisolation = true;
    ticks(1);
    EXPECT_EQ(zone(1)->nStatus, 0);
    EXPECT_EQ(zone(2)->nStatus, 2);
    EXPECT_EQ(zone(3)->nStatus, 5);
    EXPECT_EQ(tree->nodes()[2].backColour, ZoneTreeLogic::FireColour);
    EXPECT_EQ(tree->nodes()[3].backColour, ZoneTreeLogic::WarningColour);

    // A colour set by someone else stays while the status does not change.
    tree->SetAlarmZone(0, zone(2));
    // Z2's status is still 2, so the tick leaves the normal colour SetAlarmZone wrote.
    ticks(1);
    EXPECT_EQ(tree->nodes()[2].backColour, ZoneTreeLogic::NormalColour);

    zone(2)->cfire = false; // fault left
    ticks(1);
    // Fault alone gives status 4, which changes the status and so repaints with the warning
    // colour.
    EXPECT_EQ(zone(2)->nStatus, 4);
    EXPECT_EQ(tree->nodes()[2].backColour, ZoneTreeLogic::WarningColour);
    zone(2)->cfault = false;
    zone(2)->caction = true; // action alone is no tree mark
    ticks(1);
    EXPECT_EQ(tree->nodes()[2].backColour, ZoneTreeLogic::NormalColour);
}

// For each project type, RefreshAlarmLabels sets that type's lamps green, unlocks the view and
// clears strLastAlarm. It then writes the "none" text to status slot 4 and to the black fire
// label.
TEST_F(Indication, RestStateAtStart)
{
    const std::int32_t G = AlarmIndication::Green;
    struct Case {
        std::uint8_t type;
        std::map<AlarmLamp, std::int32_t> lamps;
    };
    const std::vector<Case> cases = {
        { 0, { { AlarmLamp::Fire, G }, { AlarmLamp::Action, G }, { AlarmLamp::Fault, G }, { AlarmLamp::Disable, G } } },
        { 1,
            { { AlarmLamp::Fire, G }, { AlarmLamp::Plant, G }, { AlarmLamp::Supervise, G }, { AlarmLamp::Fault, G },
                { AlarmLamp::Disable, G } } },
    };
    for (const Case& c : cases) {
        build(1, c.type);
        window->locked = true;
        state().strLastAlarm = QStringLiteral("old");
        indication->RefreshAlarmLabels();
        EXPECT_EQ(window->lamps, c.lamps);
        EXPECT_FALSE(window->locked);
        EXPECT_TRUE(state().strLastAlarm.isEmpty());
        EXPECT_EQ(window->status[4], QStringLiteral("Last alarm information: none"));
        EXPECT_EQ(window->fireInfo, window->status[4]);
        EXPECT_EQ(window->fireInfoColour, AlarmIndication::Black);
    }
}

// Each word maps to one lamp: on gives red for fire and yellow for the others, off gives green.
// Words are case-sensitive and "action" is not one ("switch" is), so "Fire" and "action" change no
// lamp.
TEST_F(Indication, SetFlashByWord)
{
    build(1);
    const std::vector<std::pair<const char*, AlarmLamp>> words = { { "fire", AlarmLamp::Fire },
        { "switch", AlarmLamp::Action }, { "plant", AlarmLamp::Plant }, { "supervise", AlarmLamp::Supervise },
        { "fault", AlarmLamp::Fault }, { "isolation", AlarmLamp::Disable } };
    for (const auto& [word, lamp] : words) {
        indication->SetFlash(QLatin1String(word), true);
        EXPECT_EQ(window->lamps[lamp], lamp == AlarmLamp::Fire ? AlarmIndication::Red : AlarmIndication::Yellow)
            << word;
        indication->SetFlash(QLatin1String(word), false);
        EXPECT_EQ(window->lamps[lamp], AlarmIndication::Green) << word;
    }
    window->lamps.clear();
    indication->SetFlash(QStringLiteral("Fire"), true);
    indication->SetFlash(QStringLiteral("action"), true);
    EXPECT_TRUE(window->lamps.empty());
}

// The tests order the bits 0x10, then 0x80, then 0x100, so 0x190 gives Fire.wav. 0x80 alone
// decides for type 1: with no supervise counted it yields no file rather than falling through to
// the fault sound. Type 1 uses Fire1.wav and Fault1.wav, while type 2, bit 0x20 and no bits yield
// nothing.
TEST(AlarmSoundFiles, ChosenByTheFirstBitAndTheProjectType)
{
    struct Case {
        int type;
        int bits;
        int supervise;
        const char* file; // nullptr: none
    };
    const std::vector<Case> cases = {
        { 0, 0x10, 0, "Fire.wav" },
        { 1, 0x10, 0, "Fire1.wav" },
        { 0, 0x190, 0, "Fire.wav" },
        { 0, 0x80, 0, "Supervise.wav" },
        { 1, 0x80, 1, "Supervise.wav" },
        { 1, 0x180, 0, nullptr }, // no supervise counted: nothing, not the fault sound
        { 0, 0x100, 0, "Fault.wav" },
        { 1, 0x100, 0, "Fault1.wav" },
        { 0, 0x20, 0, nullptr },
        { 0, 0, 0, nullptr },
        { 2, 0x10, 0, nullptr },
    };
    for (const Case& c : cases) {
        MonitorState state;
        state.m_soundstat = c.bits;
        state.counts.nSuperviseCount = std::int16_t(c.supervise);
        RecordingPlayer player;
        QuietMonitorView main;
        AlarmSounds sounds(state, player, main, kData);
        EXPECT_EQ(sounds.soundFileFor(std::uint8_t(c.type)), c.file ? sound(c.file) : QString())
            << c.type << " " << c.bits;
    }
}

// The same file is not replayed on a second call. A higher bit starts nothing while muted, but
// plays once unmuted. StopSound clears m_soundfile, so the next call starts the file again, making
// three plays in all.
TEST(AlarmSoundFiles, NotRestartedAndNothingNewWhileMuted)
{
    MonitorState state;
    RecordingPlayer player;
    QuietMonitorView main;
    AlarmSounds sounds(state, player, main, kData);
    state.m_soundstat = 0x100;
    sounds.PlaySounds(0);
    sounds.PlaySounds(0);
    EXPECT_EQ(player.played, QStringList { sound("Fault.wav") });

    state.m_bmute = true;
    state.m_soundstat = 0x110;
    sounds.PlaySounds(0);
    EXPECT_EQ(player.played.size(), 1) << "a higher bit starts nothing while muted";

    state.m_bmute = false;
    sounds.PlaySounds(0);
    EXPECT_EQ(player.played.back(), sound("Fire.wav"));

    sounds.StopSound();
    EXPECT_TRUE(state.m_soundfile.isEmpty());
    sounds.PlaySounds(0);
    EXPECT_EQ(player.played.size(), 3) << "after a stop the same file starts again";
}

// Without a sound device the alarm is not heard: the operator is told once,
// however often the sound is tried, and told again when a device plays it.
TEST(AlarmSoundFiles, ASoundThatNoDeviceCanPlayIsToldOnceAndItsReturnToo)
{
    MonitorState state;
    RecordingPlayer player;
    RecordingWindow main(state);
    AlarmSounds sounds(state, player, main, kData);
    // Three tries with no device give three play attempts but only one log line and one warning.
    player.outcome = AlarmSoundPlayer::Outcome::NoSoundDevice;
    state.m_soundstat = 0x10;
    for (int tick = 0; tick < 3; ++tick)
        sounds.PlaySounds(0);
    EXPECT_EQ(main.log, QStringList { AlarmSounds::NoSoundDeviceText });
    EXPECT_EQ(main.soundWarning, AlarmSounds::NoSoundDeviceText);
    EXPECT_EQ(player.played.size(), 3) << "tried again at every tick while no device plays it";

    // The first heard play logs the device's return and clears the warning; the next call does not
    // replay.
    player.outcome = AlarmSoundPlayer::Outcome::Heard;
    sounds.PlaySounds(0);
    sounds.PlaySounds(0);
    EXPECT_EQ(main.log, (QStringList { AlarmSounds::NoSoundDeviceText, AlarmSounds::SoundDeviceBackText }));
    EXPECT_TRUE(main.soundWarning.isEmpty());
    EXPECT_EQ(player.played.size(), 4) << "once heard, the loop is not started again";

    // A file that cannot be read says nothing of the device.
    player.outcome = AlarmSoundPlayer::Outcome::Unreadable;
    // The log stays at the two device lines.
    state.m_soundstat = 0x100;
    sounds.PlaySounds(0);
    EXPECT_EQ(main.log.size(), 2);
}

// Built without a folder, the sound path ends in "/Data/Fire.wav".
TEST(AlarmSoundFiles, DefaultFolderIsTheProgramsDataFolder)
{
    MonitorState state;
    RecordingPlayer player;
    QuietMonitorView main;
    AlarmSounds sounds(state, player, main);
    state.m_soundstat = 0x10;
    EXPECT_TRUE(sounds.soundFileFor(0).endsWith(QLatin1String("/Data/Fire.wav")))
        << sounds.soundFileFor(0).toStdString();
}

// Four ticks in, setting the counter back to 0 makes the move wait for the seventh following tick,
// so Z1 stays up for six more ticks before Z2 appears.
TEST_F(Indication, PagingSetsTheCounterBackSoTheChosenZoneStaysSixTicks)
{
    build(3);
    ticks(4);
    state().m_nDrawTick = 0; // the operator paged to a zone
    const std::vector<QString> shown = shownOver(7);
    EXPECT_EQ(shown, (std::vector<QString> { kNone, kNone, kNone, kNone, kNone, kNone, "Z2" }));
}
