#include "PrintQueue.h"

#include "RealtimePrint.h"

namespace qor::monitor {

PrintQueue::PrintQueue(MonitorState& state, DispatchClock& clock)
    : m_state(state)
    , m_clock(clock)
{
}

void PrintQueue::Add(const QString& line)
{
    m_lines.push_back(line);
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
    PrintAndPause(m_state, m_clock, line, [this] { PrintNext(); });
}

} // namespace qor::monitor
