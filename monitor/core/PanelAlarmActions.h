#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace qor::monitor {

class AlarmSounds;
class MonitorState;
class MonitorView;
struct ClsSysEvent;
struct ModLng;

// The client's reactions to a panel's notices that change many devices at
// once (reset, sounders silenced or sounding again, evacuation), and the
// operator's silence of the alarm sound. Each ends with a recount.
class PanelAlarmActions
{
public:
    PanelAlarmActions(MonitorState& state, const ModLng& texts, MonitorView& window, AlarmSounds& sounds);

    // Hides the abnormal-state list window (set by the window's owner).
    std::function<void()> hideExceptionList;
    // Whether resets are printed (the print options); none when unset.
    std::function<bool()> printResets;
    // Takes the reset's printed line: the print queue of the device events,
    // so that the line keeps its place among theirs. Unset, it is printed
    // at once.
    std::function<void(const QString&)> print;

    // The panel of the notice was reset: the line in the message log (and on
    // the printer when resets are printed), every device of that panel back
    // to normal (a disabled one stays disabled), that panel's off-plan events
    // and silenced sounders forgotten, the fire-zone queue emptied.
    void ResetAlarmState(const ClsSysEvent& ev);

    // The panel silenced its sounders (true): those sounding, except types
    // 14 and 28, leave their active state and are remembered; or sounded
    // them again (false): the remembered ones still idle become active.
    // Only the devices of the panel `nControllerId` change; 0 means every
    // panel.
    void SilenceSounders(bool bSilence, std::int16_t nControllerId = 0);

    // Evacuation: every idle sounder of the panel (0: of every panel)
    // becomes active. The client's own alarm sound does not change.
    void SoundAllSounders(std::int16_t nControllerId = 0);

    // The operator's silence, once the re-confirmation has passed: sends
    // MuteController for the panel and, only when it was sent, silences the
    // client's alarm sound until the next new alarm. False when nothing was
    // sent (the sound goes on).
    bool MutePanel(std::uint8_t nControllerId);

private:
    MonitorState& m_state;
    const ModLng& m_texts;
    MonitorView& m_window;
    AlarmSounds& m_sounds;
    // Owns the pauses after printed lines: none goes on once this is gone.
    QObject m_pauses;
};

} // namespace qor::monitor
