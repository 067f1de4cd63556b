#pragma once

#include <memory>

namespace qor::monitor {

class AlarmDisplay;
class FrmMain;
class MainDialogs;
class MonitorState;
class ServerEvents;
struct ModLng;

// The monitoring client as the operator runs it: the main window and its
// collaborators (the alarm display, the dialogs, what the server sends),
// each made here with the references it needs. The program and the widget
// tests both make the client through this class, so a test drives the
// composition the operator runs. The collaborators go before the window
// whose widgets they use.
class MonitorClient
{
public:
    MonitorClient(MonitorState& state, ModLng& texts);
    ~MonitorClient();
    MonitorClient(const MonitorClient&) = delete;
    MonitorClient& operator=(const MonitorClient&) = delete;

    FrmMain& window() { return *m_window; }
    AlarmDisplay& alarms() { return *m_alarms; }
    MainDialogs& dialogs() { return *m_dialogs; }
    ServerEvents& events() { return *m_events; }

private:
    std::unique_ptr<FrmMain> m_window;
    std::unique_ptr<AlarmDisplay> m_alarms;
    std::unique_ptr<MainDialogs> m_dialogs;
    std::unique_ptr<ServerEvents> m_events;
};

} // namespace qor::monitor
