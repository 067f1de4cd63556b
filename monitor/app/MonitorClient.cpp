#include "MonitorClient.h"

#include "AlarmDisplay.h"
#include "AlarmLamps.h"
#include "AlarmSounds.h"
#include "FrmExceptionInfo.h"
#include "FrmMain.h"
#include "MainDialogs.h"
#include "MessageBox.h"
#include "MonitorState.h"
#include "ZoneTreeLogic.h"

#include <QApplication>
#include <QMetaObject>

namespace qor::monitor {

MonitorClient::MonitorClient(MonitorState& state, ModLng& texts, ClsQorFire::ControlFactory createControl,
    DialogOpener& dialogs, ConfirmGate::Clock clock, ProgramExit exit)
    : m_state(state)
    , m_exit(std::move(exit))
    , m_gate(state, std::move(clock))
    , m_link(state, *this, std::move(createControl))
    , m_printer(state, m_link, *this, m_clock)
    , m_window(std::make_unique<FrmMain>(state, m_link, texts, m_gate, *this))
    , m_alarms(std::make_unique<AlarmDisplay>(*m_window, *this))
    , m_events(std::make_unique<EventPath>(
          state, m_link, texts, *this, m_gate, m_printer, m_alarms->sounds(), m_alarms->tree(), m_clock))
    // The list opens beside the plan, at the top of its column.
    , m_listWindow(new FrmExceptionInfo(
          m_events->lists,
          [window = m_window.get()](
              QWidget& popup) { return window->placeBesidePlan(popup, plan::PopupCorner::TopRight); },
          m_window.get()))
    , m_dialogs(std::make_unique<MainDialogs>(*m_window, m_alarms->sounds(), m_events->disables, dialogs))
{
    if (!m_exit) {
        // Queued: the program may end from inside a handler, or before the
        // event loop runs (a login cancelled at start-up).
        m_exit = [](int status) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
        };
    }
    // The program ends when the main window's unload says so, never because
    // a message box closed while the main window was still hidden (the
    // login's messages at start-up).
    QApplication::setQuitOnLastWindowClosed(false);
}

MonitorClient::~MonitorClient()
{
    // The window's timers and the parts' stop first: nothing runs from them
    // any more. The collaborators go next, newest first, while the window
    // whose widgets and controller they use is still whole.
    m_window->logic().StopTimers();
    m_dialogs.reset();
    delete m_listWindow.data();
    m_events.reset();
    m_alarms.reset();
    m_window.reset();
}

FrmExceptionInfo* MonitorClient::listWindow() const
{
    return m_listWindow;
}

// ---- MonitorView ---------------------------------------------------------------

void MonitorClient::LoadTreeNode()
{
    m_alarms->tree().LoadTreeNode();
}

bool MonitorClient::IsLogTimerEnabled() const
{
    return m_events->watch.Timerlog.isActive();
}

void MonitorClient::EnableLogTimer()
{
    m_events->watch.Timerlog.start();
}

void MonitorClient::SetZone()
{
    m_window->logic().SetZone();
}

void MonitorClient::DrawZone(bool flash)
{
    m_window->logic().DrawZone(flash);
}

void MonitorClient::ResizeControl()
{
    m_window->logic().ResizeControl();
}

void MonitorClient::ShowBorder(const std::shared_ptr<ClsDevice>& device, bool showflag)
{
    m_window->logic().ShowBorder(device, showflag);
}

void MonitorClient::ClearOneBorder()
{
    m_window->logic().ClearOneBorder();
}

void MonitorClient::SetCurrentZone(int index)
{
    m_window->logic().SetCurrentZone(index);
}

bool MonitorClient::SetCurrentZone(const std::shared_ptr<ClsZone>& zone)
{
    return m_window->logic().SetCurrentZone(zone);
}

bool MonitorClient::IsZoneLocked() const
{
    return m_window->logic().m_bLockZone;
}

void MonitorClient::SetCheckAuto(bool ticked)
{
    m_window->logic().SetCheckAuto(ticked);
}

void MonitorClient::SetWebFireInfo(const QString& text)
{
    m_window->logic().SetWebFireInfo(text);
}

void MonitorClient::SetFireInfoColour(std::int32_t colour)
{
    m_alarms->lamps().setFireInfoColour(colour);
}

void MonitorClient::SetLampColour(AlarmLamp lamp, std::int32_t colour)
{
    m_alarms->lamps().setLampColour(lamp, colour);
}

void MonitorClient::SetStatusText(int panel, const QString& text)
{
    m_window->logic().SetStatusText(panel, text);
}

void MonitorClient::SetSoundWarning(const QString& text)
{
    m_alarms->setSoundWarning(text);
}

void MonitorClient::SetDispatchInterval(int ms)
{
    m_events->dispatch.TimerStatus.setInterval(ms);
}

void MonitorClient::SetAlarmZone(int nStatus, const std::shared_ptr<ClsZone>& zone)
{
    m_alarms->tree().SetAlarmZone(nStatus, zone);
}

void MonitorClient::WriteMessageLog(const QString& line)
{
    m_dialogs->writeMessageLog(line);
}

void MonitorClient::ShowSysMsg(const QString& text)
{
    m_dialogs->showSysMsg(text);
}

void MonitorClient::HideSysMsg()
{
    m_dialogs->hideSysMsg();
}

void MonitorClient::ShowSysMsgLogin(const QString& text)
{
    m_dialogs->showSysMsgLogin(text);
}

void MonitorClient::HideSysMsgLogin()
{
    m_dialogs->hideSysMsgLogin();
}

void MonitorClient::ShowLogin(std::function<void(bool cancelled)> done)
{
    // Nobody can type a password without a display: that is a cancel.
    if (!hasDisplay()) {
        done(true);
        // And the program cannot go on: it ends, and its status tells
        // whoever started it whether a login was tried and refused (the
        // reason is on standard error) or none was given. The cancel has
        // ended the program first.
        m_exit(m_window->logic().m_bStarted ? ExitLoginRefused : ExitLoginCancelled);
        return;
    }
    m_dialogs->showLogin(std::move(done));
}

void MonitorClient::CloseLogin()
{
    m_dialogs->closeLogin();
}

void MonitorClient::ArrangeAlarmLamps(int projectType)
{
    m_alarms->lamps().setProjectType(projectType);
}

void MonitorClient::ProjectReloaded(bool loaded, int zonesShown)
{
    if (onProjectReloaded)
        onProjectReloaded(loaded, zonesShown);
}

bool MonitorClient::IsExitRequested() const
{
    return m_window->logic().m_bExit;
}

void MonitorClient::CloseMainWindow()
{
    m_window->CloseWindow();
}

bool MonitorClient::IsHistoryVisible() const
{
    return m_dialogs->isHistoryVisible();
}

void MonitorClient::AddHistoryLog(const ClsSyslog& row)
{
    m_dialogs->addHistoryLog(row);
}

void MonitorClient::ShowAlarmCounts(int projectType, const AlarmCounts& counts)
{
    m_alarms->lamps().setProjectType(projectType);
    m_alarms->lamps().setCounts(counts);
}

void MonitorClient::StartTimers()
{
    m_events->StartTimers();
}

void MonitorClient::StopTimers()
{
    m_events->StopTimers();
}

void MonitorClient::RefreshAlarmLabels()
{
    m_events->indication.RefreshAlarmLabels();
}

void MonitorClient::StopSound()
{
    m_alarms->sounds().StopSound();
}

void MonitorClient::AskConfirmation(std::function<void(bool accepted)> done)
{
    m_dialogs->askConfirmation(std::move(done));
}

void MonitorClient::ShowCntOpt()
{
    m_dialogs->showCntOpt();
}

void MonitorClient::ShowExceptionInfo(int tab)
{
    m_events->lists.ShowList(tab);
}

bool MonitorClient::IsPropertyVisible() const
{
    return m_dialogs->isPropertyVisible();
}

void MonitorClient::SetPropertyDevice(const std::shared_ptr<ClsDevice>& device, bool show)
{
    m_dialogs->setPropertyDevice(device, show);
}

void MonitorClient::ShowDeviceTip(const DeviceTipText& text, const QRect& device)
{
    m_dialogs->showDeviceTip(text, device);
}

void MonitorClient::HideDeviceTip()
{
    m_dialogs->hideDeviceTip();
}

void MonitorClient::EndProgram()
{
    m_dialogs->hideDeviceTip();
    m_window->HideForGood();
    m_exit(0);
}

} // namespace qor::monitor
