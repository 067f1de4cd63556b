#pragma once

#include <functional>
#include <memory>

namespace qor::monitor {

class DispatchClock;

// A window timer of the client: `tick` runs every interval while the timer
// is on, on the clock of the part that owns it (the window's, or the test's
// clock that a test moves on by hand). Each part owns the timers of its own
// work, so the interval that runs is the one its tests see. Stopped, a
// timer runs nothing more, also what was already due; a timer that is gone
// leaves nothing behind on the clock.
class RepeatingTimer
{
public:
    RepeatingTimer(DispatchClock& clock, int intervalMs, std::function<void()> tick);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    // Starts, or starts again from now.
    void start();
    void stop();
    bool isActive() const { return m_active; }
    // A timer that is on counts the new interval from now.
    void setInterval(int ms);
    int interval() const { return m_interval; }

private:
    void arm();

    DispatchClock& m_clock;
    int m_interval;
    std::function<void()> m_tick;
    bool m_active = false;
    // What the clock holds of this timer: the round it was armed for, valid
    // while the timer lives.
    std::shared_ptr<unsigned> m_round = std::make_shared<unsigned>(0);
};

} // namespace qor::monitor
