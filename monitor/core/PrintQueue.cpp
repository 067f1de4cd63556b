/*
 * Feeds lines to the printer control one at a time. Add appends a line and starts PrintNext only
 * when idle. Each PrintNext call prints the front line, then schedules the next call through the
 * clock. m_printing goes false only once the queue is empty.
 */
#include "PrintQueue.h"

#include "ClsQorFire.h"
#include "DispatchClock.h"
#include "FireApiLink.h"
#include "MonitorState.h"
#include "MonitorView.h"

namespace qor::monitor {

PrintQueue::PrintQueue(MonitorState& state, FireApiLink& link, MonitorView& main, DispatchClock& clock)
    : m_state(state)
    , m_link(link)
    , m_main(main)
    , m_clock(clock)
{
}

QString PrintQueue::NotPrintedLine(const QString& line)
{
    return QStringLiteral("Not printed: ") + line;
}

void PrintQueue::Add(const QString& line)
{
    m_lines.push_back(line);
    // While printing, the already scheduled PrintNext takes the new line.
    if (!m_printing)
        PrintNext();
}

void PrintQueue::PrintNext()
{
    if (m_lines.empty()) {
        m_printing = false;
        return;
    }
    m_printing = true;
    const QString line = m_lines.front();
    m_lines.pop_front();
    Print(line);
    // The zero-delay second step gives events already waiting on the clock their turn before the
    // next line.
    m_clock.after(PauseMs, [this] { m_clock.after(0, [this] { PrintNext(); }); });
}

void PrintQueue::Print(const QString& line)
{
    bool printed = false;
    // A throwing control counts as not printed, so the failure only reaches the log.
    try {
        printed = m_link.FireApi().PrintNote(line);
    } catch (...) {
        printed = false;
    }
    if (!printed)
        m_main.WriteMessageLog(NotPrintedLine(line));
}

} // namespace qor::monitor
