/*
 * Prints one real-time line through the control and logs it as not printed if that fails. Then it
 * schedules `then` after the pause.
 */
#include "RealtimePrint.h"

#include "ClsQorFire.h"
#include "DispatchClock.h"
#include "MonitorState.h"
#include "MonitorView.h"

namespace qor::monitor {

QString NotPrintedLine(const QString& line)
{
    return QStringLiteral("Not printed: ") + line;
}

void PrintAndPause(MonitorState& state, DispatchClock& clock, const QString& line, std::function<void()> then)
{
    bool printed = false;
    // A throwing control counts as a line not printed.
    try {
        printed = state.FireApi().PrintNote(line);
    } catch (...) {
        printed = false;
    }
    if (!printed && state.view)
        state.view->WriteMessageLog(NotPrintedLine(line));
    // The clock is captured by reference, so it must outlive the pause.
    clock.after(PrintPauseMs, [&clock, then = std::move(then)]() mutable { clock.after(0, std::move(then)); });
}

} // namespace qor::monitor
