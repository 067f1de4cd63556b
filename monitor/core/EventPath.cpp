/*
 * Builds the parts of the event path from the shared state and from each other, and switches all
 * of their timers on or off together.
 */
#include "EventPath.h"

namespace qor::monitor {

// Members are built in their declaration order, not this list's order, so a part can only take
// parts declared above it; for example, dispatch takes system and devices.
EventPath::EventPath(MonitorState& state, FireApiLink& link, const ModLng& texts, MonitorView& main,
    ConfirmGate& gate, PrintQueue& printer, AlarmSounds& sounds, ZoneTreeLogic& tree, DispatchClock& clock)
    : disables(state, main)
    , lists(state, texts, main)
    , actions(state, texts, main, lists, printer)
    , devices(state, texts, main, disables, printer)
    , system(state, link, texts, main, actions, sounds, printer, disables, lists)
    , dispatch(state, texts, main, system, devices, lists, clock)
    , watch(state, link, texts, main, gate, clock)
    , indication(state, texts, main, sounds, tree, clock)
{
}

void EventPath::StartTimers()
{
    dispatch.TimerStatus.start();
    indication.TimerDraw.start();
    watch.TimerConnect.start();
}

void EventPath::StopTimers()
{
    dispatch.TimerStatus.stop();
    indication.TimerDraw.stop();
    watch.TimerConnect.stop();
    watch.Timerlog.stop();
}

} // namespace qor::monitor
