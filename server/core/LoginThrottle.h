#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

class QHostAddress;

// Paces the password checks, so that a flood of wrong passwords can neither
// hold the server nor keep every worker busy, nor keep an operator out.
// Failures are counted per network (the /24 of an IPv4 address, the /64 of
// an IPv6 one): a peer that takes a new address for every try within its
// network is one peer.
// - at most MaxChecksRunning() checks run at once, whatever their network
//   (half the machine's cores, at most MaxChecksRunningLimit), so the
//   hashing leaves the event loop a core and a check that is started is
//   really running, not waiting for a worker;
// - at most MaxChecksPerNetwork of one network run at once;
// - after FreeFailures failed logins from a network each further check of
//   a name that failed there waits longer (doubling up to a limit) after its
//   last failure; a success clears its name's failures, a quiet
//   ForgetAfterMs all of the network's. A name that never failed from the
//   network (while it has failed with fewer than MaxFailedNames names) is
//   not held back;
// - when a place to run frees, the due check goes first that is, in turn:
//   from an address that has logged in since the start (trusted), of a name
//   that never failed from its network, from the network with the fewest
//   failures, from the address turned away without an answer longest ago
//   (see NoteTurnedAway), and the one that came first.
// The waits are timers on the event loop, never a sleep.
class LoginThrottle
{
public:
    static constexpr int MaxChecksPerNetwork = 2;
    static constexpr int MaxChecksRunningLimit = 4;
    static constexpr int FreeFailures = 3;
    static constexpr int MaxFailedNames = 16;
    static constexpr qint64 FirstDelayMs = 500;
    static constexpr qint64 MaxDelayMs = 16000;
    static constexpr qint64 ForgetAfterMs = 15 * 60 * 1000;
    static constexpr std::size_t SweepAboveNetworks = 256;
    // Networks remembered for their failures at most: beyond it the ones
    // that failed longest ago are forgotten first.
    static constexpr std::size_t MaxNetworks = 4096;
    static constexpr std::size_t MaxTrustedAddresses = 1024;
    // Addresses remembered as turned away without an answer at most, and
    // for how long one is remembered after its last turning away.
    static constexpr std::size_t MaxTurnedAway = 16384;
    static constexpr qint64 ForgetTurnedAwayMs = 60000;

    // One login to check: where it comes from and the name it gives.
    struct Login {
        QString address;
        QString network;
        QString name;
    };
    // The network an address counts in: "a.b.c.0/24", or the first 64 bits
    // of an IPv6 address with "/64" (an IPv4 address mapped into IPv6 counts
    // as the IPv4 one).
    static QString NetworkOf(const QHostAddress& address);
    static Login LoginOf(const QHostAddress& address, const QString& name);

    // Starts a check; false when there is nothing to check any more (the
    // connection went), so the check takes no place.
    using Start = std::function<bool()>;
    // Whether a waiting check is still wanted (its connection is there);
    // one that is not is forgotten before it reaches its turn.
    using Wanted = std::function<bool()>;
    using Clock = std::function<qint64()>;

    LoginThrottle();

    // Queues a check; it starts at once when it may run now.
    void Enqueue(const Login& login, Start start, Wanted wanted = {});
    // A started check has ended.
    void Finished(const Login& login, bool failed);
    // A login accepted without a check (its password had been verified
    // before): it counts as a success from its address and network.
    void Succeeded(const Login& login);

    // The wait after the last failure before a check of a failed name from
    // a network with that many failures may start.
    qint64 DelayMs(int failures) const;

    // An address some login from succeeded since the start.
    bool IsTrusted(const QString& address) const { return m_trusted.count(address) != 0; }

    // A connection from the address went without an answer to its login
    // (no room for it, displaced, or its login time ran out). A peer that
    // comes back from the same address after that is one that waits for
    // its answer, as a client does; a flood that takes a new address for
    // every try never does. Such an address goes before the ones never
    // turned away, the one turned away first before the others, until its
    // login is answered. The addresses least recently turned away are
    // forgotten first beyond MaxTurnedAway, so ever new ones push out
    // neither a client that keeps trying nor the throttle's memory.
    void NoteTurnedAway(const QHostAddress& address);
    // When the address was first turned away (of those remembered), or -1.
    qint64 TurnedAwaySinceMs(const QHostAddress& address);
    std::size_t TurnedAwayRemembered() const { return m_turnedAway.size(); }
    int Failures(const QString& network) const;
    int Running(const QString& network) const;
    int Waiting(const QString& network) const;
    int RunningTotal() const { return m_running; }
    int MaxChecksRunning() const { return m_maxRunning; }
    std::size_t NetworksRemembered() const { return m_networks.size(); }

    // Tests make the waits short, the clock their own and the number of
    // checks at once their own.
    void SetDelays(qint64 firstMs, qint64 maxMs);
    void SetClock(Clock clock);
    void SetMaxChecksRunning(int checks);

private:
    struct Check {
        quint64 order;
        QString address;
        QString name;
        Start start;
        Wanted wanted;
    };
    struct NetworkState {
        int failures = 0;
        qint64 lastFailureMs = 0;
        int running = 0;
        bool timerArmed = false;
        std::deque<Check> waiting;
        // The names that failed from here, while there are few.
        std::vector<QString> failedNames;
        bool tooManyNames = false;
    };
    using Networks = std::map<QString, NetworkState>;
    // How a waiting check ranks: greater goes first.
    struct Rank {
        bool trusted = false;
        bool freshName = false;
        int failures = 0;
        // When the address was first turned away; -1 for never.
        qint64 turnedAwayMs = -1;
        quint64 order = 0;
        bool operator>(const Rank& other) const;
    };

    // Starts the checks that may run now, best first.
    void Pump();
    bool IsFreshName(const NetworkState& state, const QString& name) const;
    // The best waiting check of the network, when one is due at nowMs;
    // else arms the network's timer for when one is.
    Check* DueCheck(const QString& network, NetworkState& state, qint64 nowMs, Rank& rank);
    void Forget(NetworkState& state, qint64 nowMs) const;
    void NoteSuccess(NetworkState& state, const Login& login);
    // Drops the network when nothing goes on for it and nothing is held
    // against it, so the table does not grow with every network ever seen.
    void EraseIfIdle(Networks::iterator it);
    // Keeps the table within MaxNetworks.
    void Sweep();
    // The login from the address has been answered.
    void ForgetTurnedAway(const QString& address);

    // An address turned away: when first, and when last (its place in the
    // order of m_turnedAwayOrder, where older places of it are stale).
    struct TurnedAway {
        qint64 firstMs = 0;
        qint64 lastMs = 0;
    };

    Networks m_networks;
    // The networks with waiting checks: a flood's many networks with
    // failures and nothing waiting are never walked.
    std::set<QString> m_queued;
    std::set<QString> m_trusted;
    std::unordered_map<QString, TurnedAway> m_turnedAway;
    // Addresses in the order they were turned away, each with the time:
    // an entry whose time is not its address's last is stale.
    std::deque<std::pair<QString, qint64>> m_turnedAwayOrder;
    // The table is swept when it grows over this (doubling with what a
    // sweep leaves, up to MaxNetworks), so a flood costs few sweeps.
    std::size_t m_sweepAbove = SweepAboveNetworks;
    int m_running = 0;
    int m_maxRunning = 1;
    quint64 m_nextOrder = 0;
    qint64 m_firstDelayMs = FirstDelayMs;
    qint64 m_maxDelayMs = MaxDelayMs;
    Clock m_clock;
    // Context of the wait timers: they die with the throttle.
    QObject m_timers;
};
