#pragma once

#include "RepeatingTimer.h"

#include <functional>

namespace qor::monitor {

class ConfirmGate;
class DispatchClock;
class FireApiLink;
class MonitorState;
class MonitorView;
struct ModLng;

// Two small timers of the main window: the connection watch (TimerConnect,
// every 2 s) and the forwarding of a history query's rows into the history
// window (Timerlog, every 100 ms while rows wait).
class ConnectionWatch
{
public:
    static constexpr int ConnectInterval = 2000;
    static constexpr int LogInterval = 100;

    // The status bar, the pop-up and the history window are `main`'s; the
    // re-confirmation's count is the one gate's; the timers run on `clock`.
    ConnectionWatch(MonitorState& state, FireApiLink& link, const ModLng& texts, MonitorView& main, ConfirmGate& gate,
        DispatchClock& clock);

    // While connected: asks the control whether the connection is alive and
    // shows the answer in the status bar; a broken connection also shows the
    // system message pop-up (again, if something hid it). Then counts the
    // tick towards the re-confirmation: two-second ticks without a command
    // make the next command ask for it again.
    void TimerConnect_Timer();

    // Moves one queued row into the history window, or drops it when that
    // window is not shown; switches itself off once the queue is empty. The
    // rows wait while no zone is shown.
    void Timerlog_Timer();

    // The timers, off until started: TimerConnect by the main window,
    // Timerlog while log rows wait.
    RepeatingTimer TimerConnect;
    RepeatingTimer Timerlog;

private:
    MonitorState& m_state;
    FireApiLink& m_link;
    const ModLng& m_texts;
    MonitorView& m_main;
    ConfirmGate& m_gate;
};

} // namespace qor::monitor
