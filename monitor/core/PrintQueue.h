#pragma once

#include <QString>

#include <deque>

namespace qor::monitor {

class DispatchClock;
class FireApiLink;
class MonitorState;
class MonitorView;

// The real-time printer: the one way a line reaches the USB printer. Lines
// are printed one by one in the order they were given, each followed by a
// half-second pause (and a turn for the events already waiting), so that a
// slow printer keeps up with a burst of alarms. The events that caused them
// do not wait for it: the plans, counters and sounds show an event at once
// however slow (or absent) the printer is.
//
// A line that the printer did not take (or a control that cannot be
// reached) writes one line in the message log: a printer fault is never
// silent, and it never holds up the alarm that caused the line.
class PrintQueue
{
public:
    // The pause after each line.
    static constexpr int PauseMs = 500;

    // The lines not printed go to `main`'s message log.
    PrintQueue(MonitorState& state, FireApiLink& link, MonitorView& main, DispatchClock& clock);
    PrintQueue(const PrintQueue&) = delete;
    PrintQueue& operator=(const PrintQueue&) = delete;

    void Add(const QString& line);
    // Lines given and not printed yet.
    int Waiting() const { return int(m_lines.size()); }

    // The message log's line for a line that was not printed.
    static QString NotPrintedLine(const QString& line);

private:
    void PrintNext();
    void Print(const QString& line);

    MonitorState& m_state;
    FireApiLink& m_link;
    MonitorView& m_main;
    DispatchClock& m_clock;
    std::deque<QString> m_lines;
    bool m_printing = false;
};

} // namespace qor::monitor
