#pragma once

#include <cstdint>
#include <functional>

namespace qor::monitor {

class DeviceEventProcessor;
class DispatchClock;
class MonitorState;
class SystemEventProcessor;
struct ModLng;

// The dispatch timer's pass (TimerStatus): the queued system events first,
// then the command results, then, while the project is loaded, the device
// events with one recount of the abnormal state after them (and one before
// each event's printed lines, whose pauses would otherwise keep the counters
// behind the plans), and at the end the exit that the operator agreed to.
//
// Handlers may wait (a printed line's pause, the login dialog); the pass then
// goes on from their continuation. It yields to the event loop after each
// device event, so the window stays responsive during a long stream. A tick
// that falls due while a pass runs starts nothing. Each queue's count is
// taken when its step starts: what arrives meanwhile waits for the next
// tick, so a pass always ends.
class EventDispatch
{
public:
    // The timer's interval: short until the first project load after a
    // connection, then long for the rest of the run.
    static constexpr int IntervalBeforeLoad = 500;
    static constexpr int IntervalAfterLoad = 10000;

    EventDispatch(MonitorState& state, const ModLng& texts, DispatchClock& clock, SystemEventProcessor& sys,
        DeviceEventProcessor& dev);

    // The timer's handler.
    void TimerStatus_Timer();
    // A pass is running (waiting in a handler or yielding).
    bool busy() const { return m_phase != Phase::Idle; }

    // Runs after every pass that handled device events, and before a device
    // event's printed lines (the abnormal-state recount); by default the
    // recount of the client core.
    std::function<void()> recount;

private:
    enum class Phase { Idle, System, Commands, Devices, Exit };
    void Resume();
    // Calls a handler; true when it finished before returning.
    bool Call(const std::function<void(std::function<void()>)>& handler);

    MonitorState& m_state;
    const ModLng& m_texts;
    DispatchClock& m_clock;
    SystemEventProcessor& m_sys;
    DeviceEventProcessor& m_dev;
    Phase m_phase = Phase::Idle;
    int m_left = 0;
    bool m_inCall = false;
    bool m_doneInCall = false;
    std::uint64_t m_call = 0;
};

} // namespace qor::monitor
