#pragma once

#include <QString>

#include <cstdint>

namespace qor::monitor {

class FrmExceptionInfoLogic;
class MonitorState;
class MonitorView;
class PrintQueue;
struct ClsSysEvent;
struct ModLng;

// The client's reactions to a panel's notices that change many devices at
// once (reset, sounders silenced or sounding again, evacuation). Each ends
// with the recount of the abnormal-state list's logic.
class PanelAlarmActions
{
public:
    // The recount and the list hidden at a reset are those of `lists`; a
    // reset's printed line goes to `printer`, so that it keeps its place
    // among the device events' lines.
    PanelAlarmActions(MonitorState& state, const ModLng& texts, MonitorView& window, FrmExceptionInfoLogic& lists,
        PrintQueue& printer);

    // The panel of the notice was reset: the line in the message log (and on
    // the printer when resets are printed), the abnormal-state list hidden
    // until the recount finds something again, every device of that panel back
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

private:
    MonitorState& m_state;
    const ModLng& m_texts;
    MonitorView& m_window;
    FrmExceptionInfoLogic& m_lists;
    PrintQueue& m_printer;
};

} // namespace qor::monitor
