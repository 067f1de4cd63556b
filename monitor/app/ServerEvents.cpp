#include "ServerEvents.h"

#include "AlarmDisplay.h"
#include "AlarmSounds.h"
#include "ConnectionWatch.h"
#include "DeviceEventProcessor.h"
#include "DisableList.h"
#include "DispatchClock.h"
#include "DoubleClickLabel.h"
#include "EventDispatch.h"
#include "FrmMain.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "PanelAlarmActions.h"
#include "SystemEventProcessor.h"

#include <QLabel>

namespace qor::monitor {

// The window as the dispatch sees it: the controller's services, and the
// timers, dialogs and lamps of the window for the rest.
class DispatchWindowView : public MonitorView
{
public:
    DispatchWindowView(FrmMain& window, MonitorView* inner)
        : m_window(window)
        , m_inner(inner)
    {
    }

    void LoadTreeNode() override { m_inner->LoadTreeNode(); }
    bool IsLogTimerEnabled() const override { return m_inner->IsLogTimerEnabled(); }
    void EnableLogTimer() override { m_inner->EnableLogTimer(); }
    void SetZone() override { m_inner->SetZone(); }
    void DrawZone(bool flash) override { m_inner->DrawZone(flash); }
    void ResizeControl() override { m_inner->ResizeControl(); }
    void ShowBorder(const std::shared_ptr<ClsDevice>& device, bool show) override { m_inner->ShowBorder(device, show); }
    void ClearOneBorder() override { m_inner->ClearOneBorder(); }
    void SetCurrentZone(int index) override { m_inner->SetCurrentZone(index); }
    bool SetCurrentZone(const std::shared_ptr<ClsZone>& zone) override { return m_inner->SetCurrentZone(zone); }
    void SetWebFireInfo(const QString& text) override { m_inner->SetWebFireInfo(text); }
    void SetStatusText(int panel, const QString& text) override { m_inner->SetStatusText(panel, text); }
    void SetAlarmZone(int nStatus, const std::shared_ptr<ClsZone>& zone) override
    {
        m_inner->SetAlarmZone(nStatus, zone);
    }
    void ShowSysMsg(const QString& text) override { m_inner->ShowSysMsg(text); }
    void HideSysMsg() override { m_inner->HideSysMsg(); }
    void ShowSysMsgLogin(const QString& text) override { m_inner->ShowSysMsgLogin(text); }
    void HideSysMsgLogin() override { m_inner->HideSysMsgLogin(); }
    void CloseLogin() override { m_inner->CloseLogin(); }
    bool IsHistoryVisible() const override { return m_inner->IsHistoryVisible(); }
    void AddHistoryLog(const ClsSyslog& row) override { m_inner->AddHistoryLog(row); }
    void ProjectReloaded(bool loaded, int zonesShown) override { m_inner->ProjectReloaded(loaded, zonesShown); }

    void SetDispatchInterval(int ms) override { m_window.logic().TimerStatus.setInterval(ms); }
    void DisableLogTimer() override { m_window.logic().Timerlog.stop(); }
    void WriteMessageLog(const QString& line) override { m_window.WriteMessageLog(line); }
    void ShowLogin(std::function<void(bool)> done) override { m_window.ShowLogin(std::move(done)); }
    bool IsExitRequested() const override { return m_window.logic().m_bExit; }
    void CloseMainWindow() override { m_window.CloseWindow(); }
    void ArrangeAlarmLamps(int type) override
    {
        if (type != 0 && type != 1)
            return;
        const bool plant = type == 1;
        for (QWidget* w : { static_cast<QWidget*>(m_window.ShpSupervise), static_cast<QWidget*>(m_window.LabSupervise),
                 static_cast<QWidget*>(m_window.ShpPlant), static_cast<QWidget*>(m_window.LabPlant) }) {
            if (w)
                w->setVisible(plant);
        }
        for (QWidget* w : { static_cast<QWidget*>(m_window.ShpAction), static_cast<QWidget*>(m_window.LabAction) }) {
            if (w)
                w->setVisible(!plant);
        }
        // The plant lamp takes the action lamp's place in the row.
        if (plant && m_window.ShpPlant && m_window.ShpAction)
            m_window.ShpPlant->move(m_window.ShpAction->x(), m_window.ShpPlant->y());
        if (plant && m_window.LabPlant && m_window.LabAction)
            m_window.LabPlant->move(m_window.LabAction->x(), m_window.LabPlant->y());
    }

private:
    FrmMain& m_window;
    MonitorView* m_inner;
};

ServerEvents::ServerEvents(FrmMain& window, AlarmDisplay& alarms)
    : m_state(window.logic().state())
    , m_view(std::make_unique<DispatchWindowView>(window, &window.logic()))
    , clock(this)
    , disableList(m_state)
    , devices(m_state, window.logic().texts(), disableList)
    , system(m_state, window.logic().texts())
    , dispatch(m_state, window.logic().texts(), clock, system, devices)
    , watch(m_state, window.logic().texts())
{
    m_state.view = m_view.get();
    FrmMainLogic& logic = window.logic();
    watch.confirmExpiry = [&logic] { logic.TimerConnect_Timer(); };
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
    if (m_state.view == m_view.get())
        m_state.view = nullptr;
}

} // namespace qor::monitor
