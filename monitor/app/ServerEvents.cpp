#include "ServerEvents.h"

#include "AlarmDisplay.h"
#include "AlarmSounds.h"
#include "ConnectionWatch.h"
#include "DeviceEventProcessor.h"
#include "DisableList.h"
#include "EventDispatch.h"
#include "FrmMain.h"
#include "MonitorState.h"
#include "SystemEventProcessor.h"

namespace qor::monitor {

ServerEvents::ServerEvents(FrmMain& window, AlarmDisplay& alarms, DisableList& disables, PrintQueue& printer)
    : m_state(window.logic().state())
    , m_window(window)
    , devices(m_state, window.logic().texts(), disables, printer)
    , system(m_state, window.logic().texts(), alarms.panelActions(), alarms.sounds(), printer)
    , dispatch(m_state, window.logic().texts(), system, devices)
    , watch(m_state, window.logic().texts())
{
    FrmMainLogic& logic = window.logic();
    // While connected, two-second ticks without a command make the next
    // command ask for the confirmation again.
    watch.confirmExpiry = [this, &gate = logic.gate()] {
        if (m_state.bConnected)
            gate.WatchTick();
    };
    logic.hooks.statusTick = [this] { dispatch.TimerStatus_Timer(); };
    logic.hooks.connectTick = [this] { watch.TimerConnect_Timer(); };
    logic.hooks.logTick = [this] { watch.Timerlog_Timer(); };
}

ServerEvents::~ServerEvents()
{
    // The window outlives these parts: none of its hooks may call into them
    // once they are gone.
    FrmMainLogic& logic = m_window.logic();
    logic.hooks.statusTick = nullptr;
    logic.hooks.connectTick = nullptr;
    logic.hooks.logTick = nullptr;
}

} // namespace qor::monitor
