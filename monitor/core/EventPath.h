#pragma once

#include "AlarmIndication.h"
#include "ConnectionWatch.h"
#include "DeviceEventProcessor.h"
#include "DisableList.h"
#include "EventDispatch.h"
#include "FrmExceptionInfoLogic.h"
#include "PanelAlarmActions.h"
#include "SystemEventProcessor.h"

namespace qor::monitor {

class AlarmSounds;
class ConfirmGate;
class DispatchClock;
class FireApiLink;
class MonitorState;
class MonitorView;
class PrintQueue;
class ZoneTreeLogic;
struct ModLng;

// What the server sends, from the control's queues to what the operator
// sees: the disable list, the abnormal-state list's logic with the one
// recount of the client, the panel-wide alarm actions, the device and system
// event processors, the event dispatch on its TimerStatus, the connection
// watch on its TimerConnect and Timerlog, and the alarm indication on its
// TimerDraw. Each part is made here with the references it needs, so the
// client and its tests run the same path.
//
// The parts reach the server through `link`, the main window through `main`;
// printed lines go to `printer`; the alarm sounds and the zone tree are
// `sounds` and `tree`; the connection watch counts its ticks for `gate`;
// every timer runs on `clock`.
// The parts' timers are off until the main window starts them.
class EventPath
{
public:
    EventPath(MonitorState& state, FireApiLink& link, const ModLng& texts, MonitorView& main, ConfirmGate& gate,
        PrintQueue& printer, AlarmSounds& sounds, ZoneTreeLogic& tree, DispatchClock& clock);
    EventPath(const EventPath&) = delete;
    EventPath& operator=(const EventPath&) = delete;

    // Declared in the order they are made: each only uses those above it.
    DisableList disables;
    FrmExceptionInfoLogic lists;
    PanelAlarmActions actions;
    DeviceEventProcessor devices;
    SystemEventProcessor system;
    EventDispatch dispatch;
    ConnectionWatch watch;
    AlarmIndication indication;

    // The parts' timers as the main window runs them (MonitorView's
    // StartTimers and StopTimers): the dispatch, the indication and the
    // connection watch start in that order; stopping also stops the log
    // timer, so nothing of the path runs from a timer.
    void StartTimers();
    void StopTimers();
};

} // namespace qor::monitor
