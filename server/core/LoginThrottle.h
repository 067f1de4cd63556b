#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>

// Paces the password checks of each peer address, so that a flood of wrong
// passwords can neither hold the server nor keep every worker busy: at most
// MaxChecksPerAddress checks of one address run at once, the rest wait in
// arrival order, and after FreeFailures failed logins from an address each
// further check waits longer (doubling up to a limit) after its last
// failure. A success from the address, or a quiet ForgetAfterMs, clears its
// failures. The waits are timers on the event loop, never a sleep.
class LoginThrottle
{
public:
    static constexpr int MaxChecksPerAddress = 2;
    static constexpr int FreeFailures = 3;
    static constexpr qint64 FirstDelayMs = 500;
    static constexpr qint64 MaxDelayMs = 16000;
    static constexpr qint64 ForgetAfterMs = 15 * 60 * 1000;
    static constexpr std::size_t SweepAboveAddresses = 256;

    // Starts a check; false when there is nothing to check any more (the
    // connection went), so the check takes no place.
    using Start = std::function<bool()>;
    using Clock = std::function<qint64()>;

    LoginThrottle();

    // Queues a check of the address; it starts at once when the address
    // may have one more running now.
    void Enqueue(const QString& address, Start start);
    // A started check of the address has ended.
    void Finished(const QString& address, bool failed);

    // The wait after the last failure before a check of an address with
    // that many failures may start.
    qint64 DelayMs(int failures) const;

    int Failures(const QString& address) const;
    int Running(const QString& address) const;
    int Waiting(const QString& address) const;

    // Tests make the waits short and the clock their own.
    void SetDelays(qint64 firstMs, qint64 maxMs);
    void SetClock(Clock clock);

private:
    struct AddressState {
        int failures = 0;
        qint64 lastFailureMs = 0;
        int running = 0;
        bool timerArmed = false;
        std::deque<Start> waiting;
    };

    void Pump(const QString& address);
    void Forget(AddressState& state, qint64 nowMs) const;

    std::map<QString, AddressState> m_addresses;
    qint64 m_firstDelayMs = FirstDelayMs;
    qint64 m_maxDelayMs = MaxDelayMs;
    Clock m_clock;
    // Context of the wait timers: they die with the throttle.
    QObject m_timers;
};
