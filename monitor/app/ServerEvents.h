#pragma once

#include "ConnectionWatch.h"
#include "DeviceEventProcessor.h"
#include "DisableList.h"
#include "DispatchClock.h"
#include "EventDispatch.h"
#include "SystemEventProcessor.h"

#include <QObject>

#include <memory>

namespace qor::monitor {

class AlarmDisplay;
class FrmMain;
class MonitorState;

// What the server sends, taken in: the event dispatch on the window's
// TimerStatus, the connection watch on TimerConnect and the history rows on
// Timerlog, with the panel's own reset, silence and mute reaching the alarm
// display.
class ServerEvents : public QObject
{
public:
    ServerEvents(FrmMain& window, AlarmDisplay& alarms);
    ~ServerEvents() override;

private:
    MonitorState& m_state;
    FrmMain& m_window;
    AlarmDisplay& m_alarms;

public:
    DispatchClock clock;
    DisableList disableList;
    DeviceEventProcessor devices;
    SystemEventProcessor system;
    EventDispatch dispatch;
    ConnectionWatch watch;
};

} // namespace qor::monitor
