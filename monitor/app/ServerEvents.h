#pragma once

#include "ConnectionWatch.h"
#include "DeviceEventProcessor.h"
#include "EventDispatch.h"
#include "SystemEventProcessor.h"

#include <memory>

namespace qor::monitor {

class AlarmDisplay;
class DisableList;
class DispatchClock;
class FrmMain;
class MonitorState;
class MonitorView;
class PrintQueue;

// What the server sends, taken in: the event dispatch on its TimerStatus,
// the connection watch on its TimerConnect and the history rows on its
// Timerlog, all on `clock`, with the panel's own reset, silence and mute reaching the alarm
// display. Group events keep `disables`, the disable list; printed lines go to
// `printer`.
class ServerEvents
{
public:
    // `main` is the main window as the client's core sees it.
    ServerEvents(FrmMain& window, MonitorView& main, AlarmDisplay& alarms, DisableList& disables, PrintQueue& printer,
        DispatchClock& clock);
    ~ServerEvents();
    ServerEvents(const ServerEvents&) = delete;
    ServerEvents& operator=(const ServerEvents&) = delete;

private:
    MonitorState& m_state;

public:
    DeviceEventProcessor devices;
    SystemEventProcessor system;
    EventDispatch dispatch;
    ConnectionWatch watch;
};

} // namespace qor::monitor
