#pragma once

#include <QString>

#include <functional>

namespace qor::monitor {

class DispatchClock;
class MonitorState;

// The pause after each real-time print line, so that a slow printer keeps
// up with a burst of alarms.
inline constexpr int PrintPauseMs = 500;

// Prints one real-time line on the USB printer through the control, then
// pauses PrintPauseMs (and lets waiting events run once more) before `then`.
// A line that the printer did not take (or a control that cannot be
// reached) writes one line in the message log: a printer fault is never
// silent, and it never holds up the alarm that caused the line.
void PrintAndPause(MonitorState& state, DispatchClock& clock, const QString& line, std::function<void()> then);

// The message log's line for a print line that was not printed.
QString NotPrintedLine(const QString& line);

} // namespace qor::monitor
