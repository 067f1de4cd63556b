#pragma once

#include "RepeatingTimer.h"

#include <cstdint>
#include <functional>

namespace qor::monitor {

class DeviceEventProcessor;
class DispatchClock;
class FrmExceptionInfoLogic;
class MonitorState;
class MonitorView;
class SystemEventProcessor;
struct ClsSysEvent;
struct ModLng;

// The dispatch timer's pass (TimerStatus): the queued system events and,
// while the project is loaded, the device events, both in the order they
// came, the command results before the first device event (or at the end),
// one recount of the abnormal state after the device events, and at the end
// the exit that the operator agreed to. A device event that came before a reset of its panel is never
// applied after the reset: while no project is loaded, such events still
// waiting are dropped by the reset.
//
// The device states of a pass are applied at once; their printed lines go
// to the print queue, whose pace never holds the pass. A system handler may
// wait (the login dialog); the pass then goes on from its continuation. A
// tick that falls due while a pass runs starts nothing. What arrives during
// a pass waits for the next tick, so a pass always ends.
class EventDispatch
{
public:
    // The timer's interval: short until the first project load after a
    // connection, then long for the rest of the run.
    static constexpr int IntervalBeforeLoad = 500;
    static constexpr int IntervalAfterLoad = 10000;

    // The command results go to `main`'s message log, the agreed exit closes
    // `main`. The recount after the device events is the one of `lists`, the
    // abnormal-state list's logic. The timer runs on `clock`.
    EventDispatch(MonitorState& state, const ModLng& texts, MonitorView& main, SystemEventProcessor& sys,
        DeviceEventProcessor& dev, FrmExceptionInfoLogic& lists, DispatchClock& clock);

    // The timer's handler.
    void TimerStatus_Timer();
    // A pass is running (waiting in a handler or yielding).
    bool busy() const { return m_phase != Phase::Idle; }

    // The dispatch timer, IntervalBeforeLoad until the first load; off until
    // the main window starts its timers.
    RepeatingTimer TimerStatus;

private:
    enum class Phase { Idle, Commands, Events, Exit };
    void Resume();
    // The recount after the device events of a pass, and before a system
    // event when device events came before it (not before a login stream's
    // count of the records still to come).
    void Recount();
    // Drops the device events of the panel reset by `reset` that came
    // before it and still wait.
    void DropBeforeReset(const ClsSysEvent& reset);
    // Calls a handler; true when it finished before returning.
    bool Call(const std::function<void(std::function<void()>)>& handler);

    MonitorState& m_state;
    const ModLng& m_texts;
    MonitorView& m_main;
    SystemEventProcessor& m_sys;
    DeviceEventProcessor& m_dev;
    FrmExceptionInfoLogic& m_lists;

    Phase m_phase = Phase::Idle;
    int m_left = 0;
    std::uint64_t m_until = 0; // the serial of the last event of this pass
    bool m_recountDue = false;
    bool m_commandsDone = false;
    bool m_inCall = false;
    bool m_doneInCall = false;
    std::uint64_t m_call = 0;
};

} // namespace qor::monitor
