#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <set>

// Paces the password checks, so that a flood of wrong passwords can neither
// hold the server nor keep every worker busy, nor keep an operator out:
// - at most MaxChecksRunning() checks run at once, whatever their address
//   (half the machine's cores, at most MaxChecksRunningLimit), so the
//   hashing leaves the event loop a core and a check that is started is
//   really running, not waiting for a worker;
// - at most MaxChecksPerAddress of one address run at once;
// - after FreeFailures failed logins from an address each further check
//   waits longer (doubling up to a limit) after its last failure; a success
//   from the address, or a quiet ForgetAfterMs, clears its failures;
// - when a place to run frees, the check that is due from the address with
//   the fewest failures goes first (an address that never failed before any
//   that did), and among equals the one that came first.
// The waits are timers on the event loop, never a sleep.
class LoginThrottle
{
public:
    static constexpr int MaxChecksPerAddress = 2;
    static constexpr int MaxChecksRunningLimit = 4;
    static constexpr int FreeFailures = 3;
    static constexpr qint64 FirstDelayMs = 500;
    static constexpr qint64 MaxDelayMs = 16000;
    static constexpr qint64 ForgetAfterMs = 15 * 60 * 1000;
    static constexpr std::size_t SweepAboveAddresses = 256;

    // Starts a check; false when there is nothing to check any more (the
    // connection went), so the check takes no place.
    using Start = std::function<bool()>;
    // Whether a waiting check is still wanted (its connection is there);
    // one that is not is forgotten before it reaches its turn.
    using Wanted = std::function<bool()>;
    using Clock = std::function<qint64()>;

    LoginThrottle();

    // Queues a check of the address; it starts at once when it may run now.
    void Enqueue(const QString& address, Start start, Wanted wanted = {});
    // A started check of the address has ended.
    void Finished(const QString& address, bool failed);

    // The wait after the last failure before a check of an address with
    // that many failures may start.
    qint64 DelayMs(int failures) const;

    int Failures(const QString& address) const;
    int Running(const QString& address) const;
    int Waiting(const QString& address) const;
    int RunningTotal() const { return m_running; }
    int MaxChecksRunning() const { return m_maxRunning; }

    // Tests make the waits short, the clock their own and the number of
    // checks at once their own.
    void SetDelays(qint64 firstMs, qint64 maxMs);
    void SetClock(Clock clock);
    void SetMaxChecksRunning(int checks);

private:
    struct Check {
        quint64 order;
        Start start;
        Wanted wanted;
    };
    struct AddressState {
        int failures = 0;
        qint64 lastFailureMs = 0;
        int running = 0;
        bool timerArmed = false;
        std::deque<Check> waiting;
    };
    using Addresses = std::map<QString, AddressState>;

    // Starts the checks that may run now, best first.
    void Pump();
    // The moment the address's next check may start, arming its timer when
    // that is later than nowMs.
    bool IsDue(const QString& address, AddressState& state, qint64 nowMs);
    void Forget(AddressState& state, qint64 nowMs) const;
    // Drops the address when nothing goes on for it and nothing is held
    // against it, so the table does not grow with every address ever seen.
    void EraseIfIdle(Addresses::iterator it);

    Addresses m_addresses;
    // The addresses with waiting checks: a flood's many addresses with
    // failures and nothing waiting are never walked.
    std::set<QString> m_queued;
    int m_running = 0;
    int m_maxRunning = 1;
    quint64 m_nextOrder = 0;
    qint64 m_firstDelayMs = FirstDelayMs;
    qint64 m_maxDelayMs = MaxDelayMs;
    Clock m_clock;
    // Context of the wait timers: they die with the throttle.
    QObject m_timers;
};
