#include "EventDispatch.h"

#include "CommandResults.h"
#include "DeviceEventProcessor.h"
#include "FrmExceptionInfoLogic.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "SystemEventProcessor.h"

#include <limits>

namespace qor::monitor {

namespace {

// The queue's first record, out of the queue.
template <typename T> std::shared_ptr<T> takeFirst(Collection<std::shared_ptr<T>>& queue)
{
    std::shared_ptr<T> first = queue.Item(1);
    queue.Remove(1);
    return first;
}

// A login stream's count of the records still to come, other than its end.
bool IsStreamProgress(const ClsSysEvent& ev)
{
    return ev.mEventType == SystemEventProcessor::DeviceCount && ev.mValue != 0;
}

constexpr std::uint64_t NoEvent = std::numeric_limits<std::uint64_t>::max();

// The serial of the queue's first record; NoEvent for an empty queue.
template <typename T> std::uint64_t firstSerial(const Collection<std::shared_ptr<T>>& queue)
{
    if (queue.isEmpty())
        return NoEvent;
    const std::shared_ptr<T>& first = queue.Item(1);
    return first ? first->mSerial : 0;
}

} // namespace

EventDispatch::EventDispatch(MonitorState& state, const ModLng& texts, MonitorView& main, SystemEventProcessor& sys,
    DeviceEventProcessor& dev, FrmExceptionInfoLogic& lists, DispatchClock& clock)
    : TimerStatus(clock, IntervalBeforeLoad, [this] { TimerStatus_Timer(); })
    , m_state(state)
    , m_texts(texts)
    , m_main(main)
    , m_sys(sys)
    , m_dev(dev)
    , m_lists(lists)
{
}

void EventDispatch::TimerStatus_Timer()
{
    if (busy())
        return;
    m_phase = Phase::Events;
    m_commandsDone = false;
    m_until = m_state.nEventSerial;
    m_recountDue = false;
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

void EventDispatch::Recount()
{
    if (!m_recountDue)
        return;
    m_recountDue = false;
    try {
        m_lists.SetDeviceEvent();
    } catch (...) {
    }
}

void EventDispatch::DropBeforeReset(const ClsSysEvent& reset)
{
    auto& queue = m_state.colDevEvents;
    for (int i = queue.Count(); i >= 1; --i) {
        const auto& ev = queue.Item(i);
        if (!ev || (ev->mControllerID == reset.mConrollerID && ev->mSerial < reset.mSerial))
            queue.Remove(i);
    }
}

void EventDispatch::Resume()
{
    for (;;) {
        switch (m_phase) {
        case Phase::Idle:
            return;
        case Phase::Events: {
            // The earlier of the two queues' first events, of this pass.
            const std::uint64_t sys = firstSerial(m_state.colSysEvents);
            const std::uint64_t dev = m_state.bPrjReady ? firstSerial(m_state.colDevEvents) : NoEvent;
            const bool sysDue = sys <= m_until;
            const bool devNext = dev <= m_until && (!sysDue || dev < sys);
            // The command results come after the system events before the
            // first device event, and before the device events.
            if (!m_commandsDone && (devNext || !sysDue)) {
                m_phase = Phase::Commands;
                m_left = m_state.colCmdEvents.Count();
                continue;
            }
            if (devNext) {
                const auto ev = takeFirst(m_state.colDevEvents);
                if (ev && ev->mStruckOut)
                    continue; // a newer state of its device and class follows
                m_recountDue = true;
                try {
                    m_dev.ProcessDevEvent(ev);
                } catch (...) {
                }
                continue;
            }
            if (!sysDue) {
                Recount();
                m_phase = Phase::Exit;
                continue;
            }
            const auto ev = takeFirst(m_state.colSysEvents);
            // What came before the notice is counted before it is handled,
            // but for a login stream's count of the records still to come:
            // it changes nothing counted and waits for nothing, and the
            // stream sends one after every 50 records, so a recount of a
            // large project before each held the pass (and a fire queued
            // behind the stream) for seconds. The records before it are
            // counted with the rest of the pass.
            if (!ev || !IsStreamProgress(*ev))
                Recount();
            if (ev && ev->mEventType == SystemEventProcessor::Panel && ev->mValue == SystemEventProcessor::PanelReset)
                DropBeforeReset(*ev);
            if (!Call([&](std::function<void()> done) { m_sys.ProcessSysEvent(ev, std::move(done)); }))
                return;
            continue;
        }
        case Phase::Commands:
            if (m_left <= 0 || m_state.colCmdEvents.isEmpty()) {
                m_commandsDone = true;
                m_phase = Phase::Events;
                continue;
            }
            --m_left;
            try {
                ProcessCmdEvent(m_state, m_texts, m_main, takeFirst(m_state.colCmdEvents));
            } catch (...) {
            }
            continue;
        case Phase::Exit:
            m_phase = Phase::Idle;
            if (m_main.IsExitRequested())
                m_main.CloseMainWindow();
            return;
        }
    }
}

} // namespace qor::monitor
