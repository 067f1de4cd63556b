/*
 * Drives the two main-window timers and the stream-open notice. Each TimerConnect_Timer tick reads
 * the connection and the download and stream fields of the shared state, picks one status-bar
 * text, then ticks the gate; the static StreamBegins and StreamEnds set the stream fields it
 * reads. Timerlog_Timer drains the queued history rows one per tick.
 */
#include "ConnectionWatch.h"

#include "ClsQorFire.h"
#include "ConfirmGate.h"
#include "FireApiLink.h"
#include "MonitorEvents.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "StatusText.h"

namespace qor::monitor {

const QString ConnectionWatch::StreamOpenText = QStringLiteral(
    "The server has not yet told the whole present state (a panel may still be telling it its conditions): alarms "
    "and isolations shown may have ended meanwhile, and stay shown until it has.");
const QString ConnectionWatch::StreamOpenStatus = QStringLiteral("the server has not yet told the whole present state");
const QString ConnectionWatch::StreamOpenShort = QStringLiteral("Present state not yet whole");
const QString ConnectionWatch::StreamEndedText
    = QStringLiteral("The server has told the whole present state: what is shown is its state.");

ConnectionWatch::ConnectionWatch(MonitorState& state, FireApiLink& link, const ModLng& texts, MonitorView& main,
    ConfirmGate& gate, DispatchClock& clock)
    : TimerConnect(clock, ConnectInterval, [this] { TimerConnect_Timer(); })
    , Timerlog(clock, LogInterval, [this] { Timerlog_Timer(); })
    , m_state(state)
    , m_link(link)
    , m_texts(texts)
    , m_main(main)
    , m_gate(gate)
{
}

void ConnectionWatch::TimerConnect_Timer()
{
    if (!m_state.bConnected)
        return;
    bool alive = false;
    // An exception from the control counts as a dead connection, so the status shows it broken
    // instead of the exception leaving the timer handler.
    try {
        alive = m_link.FireApi().IsConnected();
    } catch (...) {
        alive = false;
    }
    if (alive && (m_state.nDownloadLeft > 0 || !m_state.bPrjReady)) {
        // The project is downloading, or its first download has not been
        // told yet: the stream's patience starts once it is loaded.
        m_state.nStreamOpenTicks = 0;
        m_main.SetStatusText(1,
            m_state.nDownloadLeft > 0 ? DownloadStatus(m_texts, m_state.nDownloadLeft)
                                      : SystemStatus(m_texts, m_texts.mc_StrCnnOkCS));
    } else if (alive && m_state.bStreamOpen && ++m_state.nStreamOpenTicks >= StreamPatienceTicks) {
        // bStreamOpenTold makes the message log line appear once per open stream, while the status
        // bar text is set again on each tick.
        if (!m_state.bStreamOpenTold) {
            m_state.bStreamOpenTold = true;
            m_main.WriteMessageLog(StreamOpenText);
        }
        m_main.SetStatusText(1, WithShortForm(SystemStatus(m_texts, StreamOpenStatus), StreamOpenShort));
    } else if (alive) {
        m_main.SetStatusText(1, SystemStatus(m_texts, m_texts.mc_StrCnnOkCS));
    } else {
        m_main.SetStatusText(1, SystemStatus(m_texts, m_texts.mc_StrCnnBknCS));
        m_main.ShowSysMsg(m_texts.mc_StrCnnBknCS);
    }
    // The gate counts even while the connection is broken, as long as bConnected is set.
    m_gate.WatchTick();
}

void ConnectionWatch::StreamBegins(MonitorState& state)
{
    // Whether the operator was told of an open stream stays: a login again
    // (a dropped connection, a restarted server) does not unsay it, and the
    // next stream's end, whichever login's, tells them it is over.
    state.bStreamOpen = true;
    state.nStreamOpenTicks = 0;
}

void ConnectionWatch::StreamEnds(MonitorState& state, MonitorView& main)
{
    state.bStreamOpen = false;
    state.nStreamOpenTicks = 0;
    if (state.bStreamOpenTold) {
        state.bStreamOpenTold = false;
        main.WriteMessageLog(StreamEndedText);
    }
}

void ConnectionWatch::Timerlog_Timer()
{
    // While no zone is shown the timer keeps running and the rows stay queued.
    if (m_state.colShowZones.isEmpty())
        return;
    if (m_state.colSyslogs.isEmpty()) {
        Timerlog.stop();
        return;
    }
    // Item(1) and Remove(1) take the oldest row, as the collection is 1-based; the row is removed
    // even when the history window is hidden.
    const std::shared_ptr<ClsSyslog> row = m_state.colSyslogs.Item(1);
    m_state.colSyslogs.Remove(1);
    if (row && m_main.IsHistoryVisible())
        m_main.AddHistoryLog(*row);
}

} // namespace qor::monitor
