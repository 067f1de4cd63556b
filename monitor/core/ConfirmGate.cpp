/*
 * Runs the re-confirmation gate: Pass either runs a command at once or routes it through the
 * dialog callback, and the dialog, the commands and the connection watch report back through
 * Accept, Refuse, CommandDone and WatchTick. A command that waits on a dialog runs only if Accept
 * was called before done(true).
 */
#include "ConfirmGate.h"

#include "MonitorState.h"

#include <QElapsedTimer>

#include <memory>

namespace qor::monitor {

namespace {
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

ConfirmGate::ConfirmGate(const MonitorState& state, Clock clock)
    : m_state(state)
    , m_clock(clock ? std::move(clock) : Clock(monotonicMs))
{
}

bool ConfirmGate::IsDue()
{
    if (!m_bConfirm) {
        // Either a different login serial or more than LifetimeMs since the last activity makes a
        // confirmation due; accepted at 10,000 ms, a call at 70,001 ms sets it.
        if (m_confirmedLogin != m_state.nLoginSerial || m_clock() - m_lastActivity > LifetimeMs)
            m_bConfirm = true;
    }
    return m_bConfirm;
}

void ConfirmGate::Pass(const Ask& ask, std::function<void()> command, std::function<void()> refused)
{
    auto refuse = [refused] {
        if (refused)
            refused();
    };
    if (!IsDue()) {
        command();
        return;
    }
    // One dialog at a time: a second command while the first waits for its
    // confirmation is dropped.
    if (m_asking || !ask) {
        refuse();
        return;
    }
    // Nothing counts as confirmed until the dialog says so.
    m_bconfirmok = false;
    m_asking = true;
    // The shared flag makes done act at most once, so a dialog that reports twice, or throws after
    // reporting, cannot run the command twice.
    auto answered = std::make_shared<bool>(false);
    auto done = [this, answered, command = std::move(command), refuse](bool accepted) {
        if (*answered)
            return;
        *answered = true;
        m_asking = false;
        if (accepted && m_bconfirmok && !m_bConfirm)
            command();
        else
            refuse();
    };
    try {
        ask(done);
    } catch (...) {
        m_bconfirmok = false;
        done(false);
    }
}

void ConfirmGate::Accept()
{
    m_bconfirmok = true;
    m_bConfirm = false;
    timecount = 0;
    m_lastActivity = m_clock();
    m_confirmedLogin = m_state.nLoginSerial;
}

void ConfirmGate::Refuse()
{
    m_bconfirmok = false;
}

void ConfirmGate::CommandDone()
{
    timecount = 0;
    m_lastActivity = m_clock();
}

void ConfirmGate::WatchTick()
{
    if (m_bConfirm) {
        timecount = 0;
        return;
    }
    ++timecount;
    if (timecount > WatchTicks)
        m_bConfirm = true;
}

} // namespace qor::monitor
