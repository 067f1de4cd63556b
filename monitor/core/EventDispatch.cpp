#include "EventDispatch.h"

#include "AbnormalRecount.h"
#include "CommandResults.h"
#include "DeviceEventProcessor.h"
#include "DispatchClock.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "SystemEventProcessor.h"

namespace qor::monitor {

namespace {

// The queue's first record, out of the queue.
template <typename T> std::shared_ptr<T> takeFirst(Collection<std::shared_ptr<T>>& queue)
{
    std::shared_ptr<T> first = queue.Item(1);
    queue.Remove(1);
    return first;
}

} // namespace

EventDispatch::EventDispatch(MonitorState& state, const ModLng& texts, DispatchClock& clock, SystemEventProcessor& sys,
    DeviceEventProcessor& dev)
    : recount([&state] { SetDeviceEvent(state); })
    , m_state(state)
    , m_texts(texts)
    , m_clock(clock)
    , m_sys(sys)
    , m_dev(dev)
{
    m_dev.beforePrint = [this] {
        if (recount)
            recount();
    };
}

void EventDispatch::TimerStatus_Timer()
{
    if (busy())
        return;
    m_phase = Phase::System;
    m_left = m_state.colSysEvents.Count();
    Resume();
}

bool EventDispatch::Call(const std::function<void(std::function<void()>)>& handler)
{
    // The continuation of this call only: a handler that calls it twice, or
    // late after having thrown, cannot move the pass on twice.
    const std::uint64_t call = ++m_call;
    m_inCall = true;
    m_doneInCall = false;
    auto done = [this, call] {
        if (call != m_call)
            return;
        ++m_call;
        if (m_inCall)
            m_doneInCall = true;
        else
            Resume();
    };
    try {
        handler(done);
    } catch (...) {
        // A failing handler loses the rest of its record; the pass goes on.
        if (call == m_call)
            ++m_call;
        m_inCall = false;
        return true;
    }
    m_inCall = false;
    return m_doneInCall;
}

void EventDispatch::Resume()
{
    for (;;) {
        switch (m_phase) {
        case Phase::Idle:
            return;
        case Phase::System:
            if (m_left <= 0 || m_state.colSysEvents.isEmpty()) {
                m_phase = Phase::Commands;
                m_left = m_state.colCmdEvents.Count();
                continue;
            }
            --m_left;
            {
                const auto ev = takeFirst(m_state.colSysEvents);
                if (!Call([&](std::function<void()> done) { m_sys.ProcessSysEvent(ev, std::move(done)); }))
                    return;
            }
            continue;
        case Phase::Commands:
            if (m_left <= 0 || m_state.colCmdEvents.isEmpty()) {
                m_left = m_state.bPrjReady ? m_state.colDevEvents.Count() : 0;
                m_phase = m_left > 0 ? Phase::Devices : Phase::Exit;
                continue;
            }
            --m_left;
            try {
                ProcessCmdEvent(m_state, m_texts, takeFirst(m_state.colCmdEvents));
            } catch (...) {
            }
            continue;
        case Phase::Devices:
            if (m_left <= 0 || m_state.colDevEvents.isEmpty()) {
                m_phase = Phase::Exit;
                try {
                    if (recount)
                        recount();
                } catch (...) {
                }
                continue;
            }
            --m_left;
            {
                const auto ev = takeFirst(m_state.colDevEvents);
                // After each device event the window gets its turn.
                if (!Call([&](std::function<void()> done) {
                        m_dev.ProcessDevEvent(ev, [this, done = std::move(done)] { m_clock.after(0, done); });
                    }))
                    return;
            }
            continue;
        case Phase::Exit:
            m_phase = Phase::Idle;
            if (m_state.view && m_state.view->IsExitRequested())
                m_state.view->CloseMainWindow();
            return;
        }
    }
}

} // namespace qor::monitor
