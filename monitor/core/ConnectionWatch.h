#pragma once

#include "RepeatingTimer.h"

#include <QString>

#include <cstdint>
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
    // A login's stream still open after this many ticks (half a minute) is
    // told to the operator: until it ends, what is shown may hold alarms
    // and isolations that are over. The server holds its end while it
    // learns a panel, as long as the panel takes to tell its conditions
    // (for ever for one that never does); a large site's stream takes
    // minutes of itself (50 records a server tick), and what is shown
    // meanwhile may be over just the same.
    static constexpr int StreamPatienceTicks = 15;
    static const QString StreamOpenText;
    static const QString StreamOpenStatus;
    // The same in a short form, for a status bar too narrow for the whole.
    static const QString StreamOpenShort;
    static const QString StreamEndedText;

    // The status bar, the pop-up and the history window are `main`'s; the
    // re-confirmation's count is the one gate's; the timers run on `clock`.
    ConnectionWatch(MonitorState& state, FireApiLink& link, const ModLng& texts, MonitorView& main, ConfirmGate& gate,
        DispatchClock& clock);

    // While connected: asks the control whether the connection is alive and
    // shows the answer in the status bar; a broken connection also shows the
    // system message pop-up (again, if something hid it). A project download
    // that runs is shown there instead of a connection that is ok, and the
    // stream's patience waits for its end: nothing of the login's state is
    // shown before the project is (and the server streams it after the
    // files). A login's stream open past its patience is shown there instead
    // of a connection that is ok, and told once in the message log. Then counts the tick towards
    // the re-confirmation: two-second ticks without a command make the next
    // command ask for it again.
    void TimerConnect_Timer();

    // A login's stream begins, or ends. Its end tells the operator that
    // what is shown is the server's whole state again, when they were told
    // it was not.
    static void StreamBegins(MonitorState& state);
    static void StreamEnds(MonitorState& state, MonitorView& main);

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
