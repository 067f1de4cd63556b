#include "ServerEvents.h"

#include "AlarmDisplay.h"
#include "AlarmSounds.h"
#include "ConnectionWatch.h"
#include "DeviceEventProcessor.h"
#include "DisableList.h"
#include "DispatchClock.h"
#include "EventDispatch.h"
#include "FrmMain.h"
#include "MonitorState.h"
#include "PanelAlarmActions.h"
#include "SystemEventProcessor.h"

namespace qor::monitor {

ServerEvents::ServerEvents(FrmMain& window, AlarmDisplay& alarms)
    : m_state(window.logic().state())
    , m_window(window)
    , m_alarms(alarms)
    , clock(this)
    , disableList(m_state)
    , devices(m_state, window.logic().texts(), disableList)
    , system(m_state, window.logic().texts())
    , dispatch(m_state, window.logic().texts(), clock, system, devices)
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
    // The panel's own reset, silence, resound and mute reach the alarm state
    // and the sounds.
    PanelAlarmActions* actions = &alarms.panelActions();
    AlarmSounds* sounds = &alarms.sounds();
    auto& panel = system.actions;
    panel.resetAlarmState = [actions](const ClsSysEvent& ev) { actions->ResetAlarmState(ev); };
    actions->print = [this](const QString& line) { dispatch.printer.Add(line); };
    panel.silenceSounders = [actions](bool silence, std::int16_t id) { actions->SilenceSounders(silence, id); };
    panel.soundAllSounders = [actions](std::int16_t id) { actions->SoundAllSounders(id); };
    panel.stopAlarmSound = [sounds] { sounds->StopSound(); };
}

ServerEvents::~ServerEvents()
{
    // The window and the alarm display outlive these parts: none of their
    // hooks may call into them once they are gone.
    FrmMainLogic& logic = m_window.logic();
    logic.hooks.statusTick = nullptr;
    logic.hooks.connectTick = nullptr;
    logic.hooks.logTick = nullptr;
    m_alarms.panelActions().print = nullptr;
}

} // namespace qor::monitor
