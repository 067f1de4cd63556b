#include "MonitorClient.h"

#include "AlarmDisplay.h"
#include "FrmMain.h"
#include "MainDialogs.h"
#include "ServerEvents.h"

namespace qor::monitor {

MonitorClient::MonitorClient(MonitorState& state, ModLng& texts)
    : m_window(std::make_unique<FrmMain>(state, texts))
    , m_alarms(std::make_unique<AlarmDisplay>(*m_window))
    , m_dialogs(std::make_unique<MainDialogs>(*m_window, m_alarms->sounds()))
    , m_events(std::make_unique<ServerEvents>(*m_window, *m_alarms))
{
}

MonitorClient::~MonitorClient()
{
    // The collaborators go first, newest first, while the window whose
    // widgets and controller they use is still whole.
    m_events.reset();
    m_dialogs.reset();
    m_alarms.reset();
    m_window.reset();
}

} // namespace qor::monitor
