#pragma once

#include "ConfirmGate.h"
#include "DispatchClock.h"
#include "EventPath.h"
#include "FireApiLink.h"
#include "MonitorView.h"
#include "PrintQueue.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace qor::monitor {

class AlarmDisplay;
class DialogOpener;
class FrmExceptionInfo;
class FrmMain;
class MainDialogs;
class MonitorState;
struct ModLng;

// The monitoring client as the operator runs it: the re-confirmation gate,
// the control's wrapper, the real-time printer, the main window and its
// collaborators (the alarm display, the event path of what the server sends,
// the abnormal-state list window, the dialogs), each made here with the
// references it needs. The program and the widget tests both make the client
// through this class, so a test drives the composition the operator runs.
// The collaborators go before the window whose widgets they use.
//
// It is also the main window as the client's core sees it, and the window's
// parts as its controller sees them (MonitorView): each call goes to the one
// part that does it.
class MonitorClient : public MonitorView
{
public:
    // Ends the program's event loop with the status.
    using ProgramExit = std::function<void(int status)>;
    // Without a display a login asked for while the program runs cannot be
    // given: the program ends with this status, the reason on standard
    // error.
    static constexpr int ExitLoginRefused = 3;
    // Without a display and without a login given at start, nobody can
    // type one: the login counts as cancelled and the program ends so.
    static constexpr int ExitLoginCancelled = 4;

    // `createControl` makes the client API control, the client's one way to
    // the server (the program: the registered control, else its own
    // library). `dialogs` puts the login and the re-confirmation before the
    // operator (the program: on the screen). `clock` times the
    // re-confirmation (tests give one they advance by hand); by default a
    // monotonic clock. `exit` ends the program; by default the application's
    // event loop, once the current event is done.
    MonitorClient(MonitorState& state, ModLng& texts, ClsQorFire::ControlFactory createControl, DialogOpener& dialogs,
        ConfirmGate::Clock clock = {}, ProgramExit exit = {});
    ~MonitorClient() override;
    MonitorClient(const MonitorClient&) = delete;
    MonitorClient& operator=(const MonitorClient&) = delete;

    FrmMain& window() { return *m_window; }
    AlarmDisplay& alarms() { return *m_alarms; }
    MainDialogs& dialogs() { return *m_dialogs; }
    EventPath& events() { return *m_events; }
    FrmExceptionInfo* listWindow() const;
    ConfirmGate& gate() { return m_gate; }
    FireApiLink& link() { return m_link; }
    PrintQueue& printer() { return m_printer; }
    DisableList& disables() { return m_events->disables; }

    // Told each time the project file has been read again (the program
    // reports it to whoever started it).
    std::function<void(bool loaded, int zonesShown)> onProjectReloaded;

    // ---- MonitorView ----------------------------------------------------
    void LoadTreeNode() override;
    bool IsLogTimerEnabled() const override;
    void EnableLogTimer() override;
    void SetZone() override;
    void DrawZone(bool flash) override;
    void ResizeControl() override;
    void ShowBorder(const std::shared_ptr<ClsDevice>& device, bool showflag) override;
    void ClearOneBorder() override;
    void SetCurrentZone(int index) override;
    bool SetCurrentZone(const std::shared_ptr<ClsZone>& zone) override;
    bool IsZoneLocked() const override;
    void SetCheckAuto(bool ticked) override;
    void SetWebFireInfo(const QString& text) override;
    void SetFireInfoColour(std::int32_t colour) override;
    void SetLampColour(AlarmLamp lamp, std::int32_t colour) override;
    void SetStatusText(int panel, const QString& text) override;
    void SetSoundWarning(const QString& text) override;
    void SetDispatchInterval(int ms) override;
    void SetAlarmZone(int nStatus, const std::shared_ptr<ClsZone>& zone) override;
    void WriteMessageLog(const QString& line) override;
    void ShowSysMsg(const QString& text) override;
    void HideSysMsg() override;
    void ShowSysMsgLogin(const QString& text) override;
    void HideSysMsgLogin() override;
    void ShowLogin(std::function<void(bool cancelled)> done) override;
    void CloseLogin() override;
    void ArrangeAlarmLamps(int projectType) override;
    void ProjectReloaded(bool loaded, int zonesShown) override;
    bool IsExitRequested() const override;
    void CloseMainWindow() override;
    bool IsHistoryVisible() const override;
    void AddHistoryLog(const ClsSyslog& row) override;
    void ShowAlarmCounts(int projectType, const AlarmCounts& counts) override;
    void StartTimers() override;
    void StopTimers() override;
    void RefreshAlarmLabels() override;
    void StopSound() override;
    void AskConfirmation(std::function<void(bool accepted)> done) override;
    void ShowCntOpt() override;
    void ShowExceptionInfo(int tab) override;
    bool IsPropertyVisible() const override;
    void SetPropertyDevice(const std::shared_ptr<ClsDevice>& device, bool show) override;
    void ShowDeviceTip(const DeviceTipText& text, const QRect& device) override;
    void HideDeviceTip() override;
    void EndProgram() override;

private:
    MonitorState& m_state;
    ProgramExit m_exit;
    ConfirmGate m_gate;
    // The printer's pauses and the parts' timers run on timers of the
    // client's own, which go with it.
    QObject m_timers;
    DispatchClock m_clock { &m_timers };
    // The control's wrapper is made on first use, once the client is whole.
    FireApiLink m_link;
    PrintQueue m_printer;
    std::unique_ptr<FrmMain> m_window;
    std::unique_ptr<AlarmDisplay> m_alarms;
    std::unique_ptr<EventPath> m_events;
    // Owned by the main window; shows the event path's list logic.
    QPointer<FrmExceptionInfo> m_listWindow;
    std::unique_ptr<MainDialogs> m_dialogs;
};

} // namespace qor::monitor
