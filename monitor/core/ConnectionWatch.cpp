#include "ConnectionWatch.h"

#include "ClsQorFire.h"
#include "MonitorEvents.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "MonitorView.h"

namespace qor::monitor {

ConnectionWatch::ConnectionWatch(MonitorState& state, const ModLng& texts)
    : m_state(state)
    , m_texts(texts)
{
}

void ConnectionWatch::TimerConnect_Timer()
{
    if (!m_state.bConnected)
        return;
    bool alive = false;
    try {
        alive = m_state.FireApi().IsConnected();
    } catch (...) {
        alive = false;
    }
    if (MonitorView* view = m_state.view) {
        if (alive) {
            view->SetStatusText(1, m_texts.mc_StrSysMsg + QLatin1Char(':') + m_texts.mc_StrCnnOkCS);
        } else {
            view->SetStatusText(1, m_texts.mc_StrSysMsg + QLatin1Char(':') + m_texts.mc_StrCnnBknCS);
            view->ShowSysMsg(m_texts.mc_StrCnnBknCS);
        }
    }
    if (confirmExpiry)
        confirmExpiry();
}

void ConnectionWatch::Timerlog_Timer()
{
    if (m_state.colShowZones.isEmpty())
        return;
    MonitorView* view = m_state.view;
    if (m_state.colSyslogs.isEmpty()) {
        if (view)
            view->DisableLogTimer();
        return;
    }
    const std::shared_ptr<ClsSyslog> row = m_state.colSyslogs.Item(1);
    m_state.colSyslogs.Remove(1);
    if (view && row && view->IsHistoryVisible())
        view->AddHistoryLog(*row);
}

} // namespace qor::monitor
