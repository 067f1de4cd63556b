#pragma once

#include "MonitorView.h"
#include "RepeatingTimer.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace qor::monitor {

class AlarmSounds;
class ClsZone;
class DispatchClock;
class MonitorState;
class ZoneTreeLogic;
struct ModLng;

// The main window's alarm indication, one tick a second: marks the zones in
// the zone tree, blinks the current zone for six ticks and on the seventh
// moves the view on to the next zone of the first alarm category counted
// (fire, action, fault) unless the view is locked, keeps the alarm sound
// in step with the counted categories, flashes the lamps and lets the fire
// label blink. It works only from the results of the last recount.
class AlarmIndication
{
public:
    static constexpr int IntervalMs = 1000;
    static constexpr std::int32_t Red = 0x0000FF;
    static constexpr std::int32_t Yellow = 0x00FFFF;
    static constexpr std::int32_t Green = 0x00FF00;
    static constexpr std::int32_t Black = 0x000000;

    // The timer runs on `clock`.
    AlarmIndication(MonitorState& state, const ModLng& texts, MonitorView& window, AlarmSounds& sounds,
        ZoneTreeLogic& tree, DispatchClock& clock);

    // The tick of the 1000 ms timer; at the end the lamps' labels show the
    // counts of the last recount.
    void TimerDraw_Timer();
    // The timer, off until the main window starts its timers.
    RepeatingTimer TimerDraw;

    // Paints a lamp by its category word ("fire", "switch", "plant",
    // "supervise", "fault", "isolation"): the alarm colour (red for fire,
    // yellow for the others) or green. Another word does nothing.
    void SetFlash(const QString& strControl, bool bstart);
    // The caption of the fire label.
    void SetWebFireInfo(const QString& strinfo);
    // Every lamp green, the view unlocked, no last alarm: the indication at
    // rest, as the main window starts.
    void RefreshAlarmLabels();

    bool lampOn() const { return m_bLampOn; }
    const QString& fireColour() const { return m_strFireColor; }

private:
    void Indicate();
    void UpdateZoneAlarm(const std::shared_ptr<ClsZone>& zone);
    void cycleZone();

    MonitorState& m_state;
    const ModLng& m_texts;
    MonitorView& m_window;
    AlarmSounds& m_sounds;
    ZoneTreeLogic& m_tree;
    bool m_bLampOn = false;
    QString m_strFireColor;
};

} // namespace qor::monitor
