#include "RepeatingTimer.h"

#include "DispatchClock.h"

namespace qor::monitor {

RepeatingTimer::RepeatingTimer(DispatchClock& clock, int intervalMs, std::function<void()> tick)
    : m_clock(clock)
    , m_interval(intervalMs)
    , m_tick(std::move(tick))
{
}

RepeatingTimer::~RepeatingTimer() = default;

void RepeatingTimer::start()
{
    m_active = true;
    ++*m_round;
    arm();
}

void RepeatingTimer::stop()
{
    m_active = false;
    ++*m_round;
}

void RepeatingTimer::setInterval(int ms)
{
    m_interval = ms;
    if (m_active)
        start();
}

void RepeatingTimer::arm()
{
    m_clock.after(m_interval, [this, round = *m_round, alive = std::weak_ptr<unsigned>(m_round)] {
        const std::shared_ptr<unsigned> current = alive.lock();
        if (!current || *current != round)
            return;
        // The next tick is counted from this one, before the work runs (which
        // may stop the timer or set another interval).
        arm();
        m_tick();
    });
}

} // namespace qor::monitor
