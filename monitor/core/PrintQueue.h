#pragma once

#include <QString>

#include <deque>

namespace qor::monitor {

class DispatchClock;
class MonitorState;

// The real-time printer's lines, printed one by one in the order they were
// given, each followed by the printer's half-second pause. The events that
// caused them do not wait for it: the plans, counters and sounds show an
// event at once however slow (or absent) the printer is.
class PrintQueue
{
public:
    PrintQueue(MonitorState& state, DispatchClock& clock);
    PrintQueue(const PrintQueue&) = delete;
    PrintQueue& operator=(const PrintQueue&) = delete;

    void Add(const QString& line);
    // Lines given and not printed yet.
    int Waiting() const { return int(m_lines.size()); }

private:
    void PrintNext();

    MonitorState& m_state;
    DispatchClock& m_clock;
    std::deque<QString> m_lines;
    bool m_printing = false;
};

} // namespace qor::monitor
