/*
 * Drives the once-a-second alarm display from the counts and zone flags of the last recount held
 * in MonitorState. Each tick gives every shown zone a tree status and either draws the current
 * zone or pages on. It also drops the sound bits of categories no longer counted and asks
 * AlarmSounds to play. Finally it blinks the lamps and the fire label, and resets the last-alarm
 * status text while none is known. The lamp and fire-label phases live in this object; the draw
 * tick, flash phase, paging position and sound state live in MonitorState.
 */
#include "AlarmIndication.h"

#include "AlarmSounds.h"
#include "MessageIds.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "ZoneTreeLogic.h"

namespace qor::monitor {

using namespace qor::proto;

namespace {

// The fire label alternates between these two values. m_strFireColor starts empty, so the first
// blink paints black.
const QString kRed = QStringLiteral("ff0000");
const QString kGrey = QStringLiteral("666666");

// The tree mark of a zone status: 2 fire, 3 supervise, 4 fault, 5 disabled.
int categoryOf(int status)
{
    switch (status) {
    case 2:
        return DEVICE_STATUS_FIRE;
    case 3:
        return DEVICE_STATUS_ACTION;
    case 4:
        return DEVICE_STATUS_FAULT;
    case 5:
        return DEVICE_STATUS_ISOLATED;
    default:
        return 0;
    }
}

} // namespace

AlarmIndication::AlarmIndication(MonitorState& state, const ModLng& texts, MonitorView& window, AlarmSounds& sounds,
    ZoneTreeLogic& tree, DispatchClock& clock)
    : TimerDraw(clock, IntervalMs, [this] { TimerDraw_Timer(); })
    , m_state(state)
    , m_texts(texts)
    , m_window(window)
    , m_sounds(sounds)
    , m_tree(tree)
{
}

void AlarmIndication::TimerDraw_Timer()
{
    Indicate();
    // The labels show the counts of the last recount, with a project or not.
    m_window.ShowAlarmCounts(m_state.m_nZoneType, m_state.counts);
}

void AlarmIndication::Indicate()
{
    // With no project or no shown zones nothing is indicated, though TimerDraw_Timer still shows
    // the counts.
    if (!m_state.bPrjReady || m_state.colShowZones.isEmpty())
        return;
    // The first zone becomes current without being drawn: the next ticks
    // draw it.
    if (!m_state.curZone) {
        // colShowZones is indexed from 1.
        m_state.curZone = m_state.colShowZones.Item(1);
        m_state.m_nZoneIndex = 1;
    }
    for (const auto& zone : m_state.colShowZones)
        UpdateZoneAlarm(zone);

    // Ticks 0 to 5 draw the zone, flipping the flash phase each time. The seventh tick pages and
    // resets the counter to 0, giving a cycle of seven seconds.
    if (m_state.m_nDrawTick <= 5) {
        m_window.DrawZone(m_state.m_bFlash);
        m_state.m_bFlash = !m_state.m_bFlash;
        ++m_state.m_nDrawTick;
    } else {
        if (!m_window.IsZoneLocked())
            cycleZone();
        m_state.m_nDrawTick = 0;
    }

    const AlarmCounts& n = m_state.counts;
    const std::uint8_t type = m_state.m_nZoneType;
    const bool fire = n.nFireCount > 0;
    const bool action = n.nActionCount > 0;
    const bool supervise = n.nSuperviseCount > 0;
    const bool plant = n.nPlantCount > 0;
    const bool fault = n.nFaultCount > 0;
    const bool disabled = n.nIsoCount > 0;
    // Bits are only dropped here: a category muted while still counted stays
    // silent until a new alarm of its kind sets its bit again.
    if (!fire)
        m_state.m_soundstat &= ~DEVICE_STATUS_FIRE;
    // The action bit follows the action count in type 0 and the supervise count in type 1.
    if ((type == 0 && !action) || (type == 1 && !supervise))
        m_state.m_soundstat &= ~DEVICE_STATUS_ACTION;
    if (!fault)
        m_state.m_soundstat &= ~DEVICE_STATUS_FAULT;
    m_sounds.PlaySounds(type);

    // Plant and disabled counts never keep a sound going. When none of the sounding categories is
    // counted, the sound stops and every bit is cleared.
    const bool nothingSounds
        = (type == 0 && !fire && !action && !fault) || (type == 1 && !fire && !supervise && !fault);
    if (nothingSounds) {
        if (!m_state.m_soundfile.isEmpty())
            m_sounds.StopSound();
        m_state.m_soundfile.clear();
        m_state.m_soundstat = 0;
    }

    // m_bLampOn flips every tick, so the lamp of a counted category alternates between its alarm
    // colour and green each second.
    SetFlash(QStringLiteral("fire"), m_bLampOn && fire);
    if (type == 0)
        SetFlash(QStringLiteral("switch"), m_bLampOn && action);
    if (type == 1) {
        SetFlash(QStringLiteral("plant"), m_bLampOn && plant);
        SetFlash(QStringLiteral("supervise"), m_bLampOn && supervise);
    }
    SetFlash(QStringLiteral("fault"), m_bLampOn && fault);
    SetFlash(QStringLiteral("isolation"), m_bLampOn && disabled);
    m_bLampOn = !m_bLampOn;

    // The fire label blinks only while a last-alarm text exists and fire is counted.
    if (!m_state.strLastAlarm.isEmpty() && fire) {
        if (m_strFireColor == kRed) {
            m_window.SetFireInfoColour(Red);
            m_strFireColor = kGrey;
        } else {
            m_window.SetFireInfoColour(Black);
            m_strFireColor = kRed;
        }
    }
    // Rewritten on every tick for as long as no last alarm is known.
    if (m_state.strLastAlarm.isEmpty()) {
        const QString none = m_texts.mc_StrLastAlarmInfo + QStringLiteral(": ") + m_texts.mc_Strnone;
        m_window.SetStatusText(4, none);
        m_window.SetFireInfoColour(Black);
        SetWebFireInfo(none);
    }
}

void AlarmIndication::UpdateZoneAlarm(const std::shared_ptr<ClsZone>& zone)
{
    if (!zone)
        return;
    // The priority is fire, then supervise, then fault, then disabled; a zone with only action or
    // plant flags gets status 0.
    std::int16_t status = 0;
    if (zone->cfire)
        status = 2;
    else if (zone->csupervise)
        status = 3;
    else if (zone->cfault)
        status = 4;
    else if (zone->cisolation)
        status = 5;
    zone->nStatus = status;
    // The tree is told only of changes, so an unchanged zone causes no tree update on a tick.
    if (status == zone->nOldSatus)
        return;
    zone->nOldSatus = status;
    m_tree.SetAlarmZone(categoryOf(status), zone);
}

void AlarmIndication::cycleZone()
{
    m_window.ClearOneBorder();
    const auto& zones = m_state.colShowZones;
    const int count = zones.Count();
    const std::shared_ptr<ClsZone> start = m_state.curZone;
    const AlarmCounts& n = m_state.counts;
    // Each zone is examined at most once, the paging position moving with
    // the walk; the first counted category alone decides which zones
    // qualify.
    for (int step = 0; step < count; ++step) {
        int& position = m_state.m_nZoneIndex;
        // Wraps to 1 past the end: with 3 zones, position 3 moves to 1 and position 1 moves to 2.
        position = (position < 1 || position >= count) ? 1 : position + 1;
        const std::shared_ptr<ClsZone>& candidate = zones.Item(position);
        // Back at the starting zone, no other zone qualifies and the view stays where it is.
        if (candidate == start)
            return;
        bool qualifies = true;
        // Only fire, action and fault steer the paging; with none of them counted, the next zone
        // always qualifies.
        if (n.nFireCount > 0)
            qualifies = candidate->cfire;
        else if (n.nActionCount > 0)
            qualifies = candidate->caction;
        else if (n.nFaultCount > 0)
            qualifies = candidate->cfault;
        if (qualifies) {
            m_window.SetCurrentZone(position);
            return;
        }
    }
}

void AlarmIndication::SetFlash(const QString& strControl, bool bstart)
{
    struct Word {
        const char* word;
        AlarmLamp lamp;
    };
    static const Word words[] = { { "fire", AlarmLamp::Fire }, { "switch", AlarmLamp::Action },
        { "plant", AlarmLamp::Plant }, { "supervise", AlarmLamp::Supervise }, { "fault", AlarmLamp::Fault },
        { "isolation", AlarmLamp::Disable } };
    for (const Word& w : words) {
        if (strControl == QLatin1String(w.word)) {
            // A fire alarm is red and every other category yellow; a lamp that is off is green.
            const std::int32_t alarm = w.lamp == AlarmLamp::Fire ? Red : Yellow;
            m_window.SetLampColour(w.lamp, bstart ? alarm : Green);
            return;
        }
    }
}

void AlarmIndication::SetWebFireInfo(const QString& strinfo)
{
    m_window.SetWebFireInfo(strinfo);
}

void AlarmIndication::RefreshAlarmLabels()
{
    // Project types other than 0 and 1 leave the lamps as they are.
    if (m_state.m_nZoneType == 0) {
        for (const char* word : { "fire", "switch", "fault", "isolation" })
            SetFlash(QLatin1String(word), false);
    } else if (m_state.m_nZoneType == 1) {
        for (const char* word : { "fire", "plant", "supervise", "fault", "isolation" })
            SetFlash(QLatin1String(word), false);
    }
    m_window.SetCheckAuto(true);
    const QString none = m_texts.mc_StrLastAlarmInfo + QStringLiteral(": ") + m_texts.mc_Strnone;
    m_window.SetStatusText(4, none);
    m_window.SetFireInfoColour(Black);
    m_state.strLastAlarm.clear();
    SetWebFireInfo(none);
}

} // namespace qor::monitor
