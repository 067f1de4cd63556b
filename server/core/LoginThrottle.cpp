#include "LoginThrottle.h"

#include "TickCount.h"

#include <QTimer>

#include <chrono>
#include <iterator>

LoginThrottle::LoginThrottle()
    : m_clock(qor::monotonicMs)
{
}

void LoginThrottle::SetDelays(qint64 firstMs, qint64 maxMs)
{
    m_firstDelayMs = firstMs;
    m_maxDelayMs = maxMs;
}

void LoginThrottle::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(qor::monotonicMs);
}

qint64 LoginThrottle::DelayMs(int failures) const
{
    if (failures < FreeFailures)
        return 0;
    qint64 delay = m_firstDelayMs;
    for (int i = FreeFailures; i < failures && delay < m_maxDelayMs; ++i)
        delay *= 2;
    return qMin(delay, m_maxDelayMs);
}

void LoginThrottle::Forget(AddressState& state, qint64 nowMs) const
{
    if (state.failures > 0 && nowMs - state.lastFailureMs >= ForgetAfterMs)
        state.failures = 0;
}

void LoginThrottle::Enqueue(const QString& address, Start start)
{
    // Addresses whose failures are forgotten and that have nothing going
    // on leave the table, however many peers have come and gone.
    if (m_addresses.size() > SweepAboveAddresses) {
        const qint64 now = m_clock();
        for (auto it = m_addresses.begin(); it != m_addresses.end();) {
            AddressState& state = it->second;
            Forget(state, now);
            const bool idle = state.waiting.empty() && state.running == 0 && !state.timerArmed;
            it = idle && state.failures == 0 ? m_addresses.erase(it) : std::next(it);
        }
    }
    m_addresses[address].waiting.push_back(std::move(start));
    Pump(address);
}

void LoginThrottle::Finished(const QString& address, bool failed)
{
    const auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        return;
    AddressState& state = it->second;
    if (state.running > 0)
        --state.running;
    if (failed) {
        Forget(state, m_clock());
        ++state.failures;
        state.lastFailureMs = m_clock();
    } else {
        state.failures = 0;
    }
    Pump(address);
}

void LoginThrottle::Pump(const QString& address)
{
    const auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        return;
    AddressState& state = it->second;
    while (!state.waiting.empty() && state.running < MaxChecksPerAddress) {
        const qint64 now = m_clock();
        Forget(state, now);
        const qint64 due = state.failures == 0 ? now : state.lastFailureMs + DelayMs(state.failures);
        if (now < due) {
            if (!state.timerArmed) {
                state.timerArmed = true;
                QTimer::singleShot(std::chrono::milliseconds(due - now), &m_timers, [this, address] {
                    const auto found = m_addresses.find(address);
                    if (found == m_addresses.end())
                        return;
                    found->second.timerArmed = false;
                    Pump(address);
                });
            }
            return;
        }
        Start start = std::move(state.waiting.front());
        state.waiting.pop_front();
        ++state.running;
        // A check that has nothing to check gives its place back at once.
        if (!start())
            --state.running;
    }
    // An address with nothing going on and nothing against it is dropped,
    // so the table does not grow with every address ever seen.
    if (state.waiting.empty() && state.running == 0 && !state.timerArmed && state.failures == 0)
        m_addresses.erase(it);
}

int LoginThrottle::Failures(const QString& address) const
{
    const auto it = m_addresses.find(address);
    return it == m_addresses.end() ? 0 : it->second.failures;
}

int LoginThrottle::Running(const QString& address) const
{
    const auto it = m_addresses.find(address);
    return it == m_addresses.end() ? 0 : it->second.running;
}

int LoginThrottle::Waiting(const QString& address) const
{
    const auto it = m_addresses.find(address);
    return it == m_addresses.end() ? 0 : int(it->second.waiting.size());
}
