#include "LoginThrottle.h"

#include "TickCount.h"

#include <QThread>
#include <QTimer>

#include <chrono>
#include <iterator>

LoginThrottle::LoginThrottle()
    // Half the machine, and few enough that a flood's checks hold only a
    // few of the client slots: a flood is answered more slowly, never at
    // the cost of the event loop, of what else runs here, or of a slot.
    : m_maxRunning(qBound(1, QThread::idealThreadCount() / 2, MaxChecksRunningLimit))
    , m_clock(qor::monotonicMs)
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

void LoginThrottle::SetMaxChecksRunning(int checks)
{
    m_maxRunning = qMax(1, checks);
    Pump();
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

void LoginThrottle::EraseIfIdle(Addresses::iterator it)
{
    const AddressState& state = it->second;
    if (state.waiting.empty() && state.running == 0 && !state.timerArmed && state.failures == 0)
        m_addresses.erase(it);
}

void LoginThrottle::Enqueue(const QString& address, Start start, Wanted wanted)
{
    // Addresses whose failures are forgotten and that have nothing going
    // on leave the table, however many peers have come and gone.
    if (m_addresses.size() > SweepAboveAddresses) {
        const qint64 now = m_clock();
        for (auto it = m_addresses.begin(); it != m_addresses.end();) {
            Forget(it->second, now);
            EraseIfIdle(it++);
        }
    }
    AddressState& state = m_addresses[address];
    // A peer that reconnects for every try leaves a check behind each time;
    // the ones whose connection went are dropped here, so what waits for
    // an address is bounded by its connections.
    std::erase_if(state.waiting, [](const Check& check) { return check.wanted && !check.wanted(); });
    state.waiting.push_back({ m_nextOrder++, std::move(start), std::move(wanted) });
    m_queued.insert(address);
    Pump();
}

void LoginThrottle::Finished(const QString& address, bool failed)
{
    const auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        return;
    AddressState& state = it->second;
    if (state.running > 0) {
        --state.running;
        --m_running;
    }
    if (failed) {
        Forget(state, m_clock());
        ++state.failures;
        state.lastFailureMs = m_clock();
    } else {
        state.failures = 0;
    }
    Pump();
    if (const auto still = m_addresses.find(address); still != m_addresses.end())
        EraseIfIdle(still);
}

bool LoginThrottle::IsDue(const QString& address, AddressState& state, qint64 nowMs)
{
    Forget(state, nowMs);
    const qint64 due = state.failures == 0 ? nowMs : state.lastFailureMs + DelayMs(state.failures);
    if (nowMs >= due)
        return true;
    if (!state.timerArmed) {
        state.timerArmed = true;
        QTimer::singleShot(std::chrono::milliseconds(due - nowMs), &m_timers, [this, address] {
            const auto found = m_addresses.find(address);
            if (found == m_addresses.end())
                return;
            found->second.timerArmed = false;
            Pump();
            if (const auto still = m_addresses.find(address); still != m_addresses.end())
                EraseIfIdle(still);
        });
    }
    return false;
}

void LoginThrottle::Pump()
{
    while (m_running < m_maxRunning) {
        const qint64 now = m_clock();
        Addresses::iterator best = m_addresses.end();
        for (auto name = m_queued.begin(); name != m_queued.end();) {
            const auto it = m_addresses.find(*name);
            if (it == m_addresses.end() || it->second.waiting.empty()) {
                name = m_queued.erase(name);
                continue;
            }
            AddressState& state = it->second;
            if (state.running < MaxChecksPerAddress && IsDue(*name, state, now)) {
                const AddressState* chosen = best == m_addresses.end() ? nullptr : &best->second;
                if (!chosen || state.failures < chosen->failures
                    || (state.failures == chosen->failures
                        && state.waiting.front().order < chosen->waiting.front().order))
                    best = it;
            }
            ++name;
        }
        if (best == m_addresses.end())
            return;
        const QString address = best->first;
        Check check = std::move(best->second.waiting.front());
        best->second.waiting.pop_front();
        ++best->second.running;
        ++m_running;
        // A check that has nothing to check gives its place back at once.
        // (The start may answer at once and so come back in here: the
        // address is looked up again.)
        if (!check.start()) {
            --m_running;
            if (const auto it = m_addresses.find(address); it != m_addresses.end()) {
                --it->second.running;
                EraseIfIdle(it);
            }
        }
    }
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
