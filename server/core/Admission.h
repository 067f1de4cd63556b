#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

// The door: the server's admission of connections and of their logins.
//
// The rule. A peer counts in its source, the network of its address (the
// /24 of an IPv4 address, the /64 of an IPv6 one), so a peer that takes a
// new address for every try is one source; only an address from which a
// password was verified since the start is a source of its own and stands
// first. Nothing else earns credit: being turned away earns nothing. A
// source, and the address within it, is penalised for a while (a point,
// halving every PenaltyHalfLifeMs) for every connection of it that ends
// without a login answered, by its peer's close or by its login time
// running out with no whole login, and for every wrong password; its block
// (the /16 of an IPv4 address, the /48 of an IPv6 one) gets the point too,
// and of sources equally penalised the one of the less penalised block
// stands better, so a peer that takes a new network for every try still
// counts against the block it takes them from.
// Only a whole login message is a login; a connection whose whole login
// has come and holds a slot is never displaced. A connection is judged
// with what it sent: a newcomer, or one of its source, chosen to go before
// it has sent anything in its first FirstMomentMs waits, unseen by the
// choices, until its first bytes come or that moment ends, and is judged
// again then (twice Share of a source at most at once; beyond them it
// goes). A source holds at most Share connections that have not logged
// in: its newcomer beyond that displaces the source's own oldest
// connection without a whole login, or else goes itself, unless it stands
// better than one whose login waits there, by its address's points (none,
// beside some) or by its login's name (one that has failed fewer than
// FreeFailures times from the source, beside a login of one that has
// failed as often): then it may stay, up to twice the share.
// When every slot is taken, the newcomer displaces the oldest connection
// without a whole login of the source holding the most connections not
// logged in (of equal ones the most penalised, then the oldest), never one
// of a source holding fewer. With none to displace (every slot logged in
// or with a whole login), it waits in a room behind the slots, unless
// every slot is logged in (then it goes): RoomSize connections, each read
// up to RoomBytes and not handled, counted in the shares and made room in
// by the same choice when full; while the room is full of whole logins,
// newcomers wait in the system's queue. A slot that comes free goes to the
// room's best: a whole login with a password verified since the start,
// then whole logins before the rest, a verified address, the least
// penalised source (then block), the earliest. Whole logins are checked at
// most MaxChecksRunning at once and MaxChecksPerSource of a source, in the
// same order (verified addresses first, then the least penalised source
// (then block), the least penalised address, the earliest); a login of a name that has failed
// FreeFailures times from its source waits, from its own arrival, 0.5 s
// doubling with each further failure up to MaxDelayMs, whatever fails
// after it. A password verified since the start is accepted again at once
// without a check (see CUserAccount), so a returning client waits behind
// nothing once it holds a slot.
//
// Every table is bounded (MaxSources, MaxAddresses, MaxVerified, the room);
// the waits are timers on the event loop, never a sleep.
class Admission
{
public:
    static constexpr int Share = 4;
    // A newcomer's first moment, in which what it sends first may still
    // be on its way (a client sends its login as soon as it is connected).
    static constexpr qint64 FirstMomentMs = 250;
    // The waiting room behind the slots, and what is read of each of its
    // connections (a login is far smaller) until it has a slot.
    static constexpr int RoomSize = 100;
    static constexpr qint64 RoomBytes = 4096;
    static constexpr int MaxChecksPerSource = 2;
    static constexpr int MaxChecksRunningLimit = 4;
    static constexpr int FreeFailures = 3;
    static constexpr int MaxFailedNames = 16;
    static constexpr qint64 FirstDelayMs = 500;
    static constexpr qint64 MaxDelayMs = 4000;
    static constexpr qint64 PenaltyHalfLifeMs = 60000;
    // A source's failed names are forgotten this long after its last failure.
    static constexpr qint64 ForgetNamesAfterMs = 15 * 60 * 1000;
    static constexpr std::size_t MaxSources = 4096;
    static constexpr std::size_t MaxAddresses = 16384;
    static constexpr std::size_t MaxVerified = 1024;

    // The source an address counts in: "a.b.c.0/24", or the first 64 bits
    // of an IPv6 address with "/64" (an IPv4 address mapped into IPv6
    // counts as the IPv4 one).
    static QString SourceOf(const QHostAddress& address);
    // The block a source lies in: "a.b.0.0/16", or the first 48 bits of an
    // IPv6 address with "/48".
    static QString BlockOf(const QHostAddress& address);

    using Clock = std::function<qint64()>;

    Admission();

    // ---- Standing ------------------------------------------------------
    // A connection from the address ended without its login answered, by
    // its peer or by its login time.
    void Penalise(const QHostAddress& address);
    // A password from the address was verified (by a check, or accepted
    // again at once).
    void NoteVerified(const QHostAddress& address);
    bool IsVerified(const QHostAddress& address) const { return m_verified.count(address.toString()) != 0; }
    // The points of the address's source (of the address itself when it is
    // verified), of its block, and of the address alone, as they stand now.
    int SourcePenalty(const QHostAddress& address) const;
    int BlockPenalty(const QHostAddress& address) const;
    int AddressPenalty(const QHostAddress& address) const;

    // ---- Room ----------------------------------------------------------
    // A connection as the door sees it.
    struct Connection {
        int id = 0;
        QHostAddress address;
        // When it came (or its login ended): the older goes first.
        qint64 sinceMs = 0;
        bool loggedIn = false;
        // Its whole login has come (it waits for a slot, or for or in its
        // check).
        bool wholeLogin = false;
        // Its whole login carries a password verified since the start.
        bool verifiedLogin = false;
        // The name its whole login gives.
        QString name = {};
    };
    // The connections, the newcomer among them, after the newcomer came
    // with what it sent: the id of the one that goes now, or 0 when none
    // must. With more connections than slots one always goes.
    int ChooseToGo(const std::vector<Connection>& connections, int newcomer, int slotCount) const;
    // The one ChooseToGo let go for the newcomer has sent nothing yet:
    // whether it waits for its first bytes instead, to be judged again with
    // them (the newcomer, or one of its source, in its first FirstMomentMs,
    // while fewer than twice Share of the source wait so).
    bool WaitsForFirstBytes(const Connection& goes, const Connection& newcomer, int waitingOfSource) const;
    // The connections waiting in the room: the id of the one that takes a
    // freed slot, or 0 when none waits.
    int ChooseToSeat(const std::vector<Connection>& waiting) const;

    // ---- Checks --------------------------------------------------------
    struct Login {
        QString address;
        QString source;
        QString name;
    };
    static Login LoginOf(const QHostAddress& address, const QString& name);
    // Starts a check; false when there is nothing to check any more (the
    // connection went), so the check takes no place.
    using Start = std::function<bool()>;
    // Whether a waiting check is still wanted (its connection is there).
    using Wanted = std::function<bool()>;

    // Queues the check of a whole login; it starts at once when it may.
    void Enqueue(const Login& login, Start start, Wanted wanted = {});
    // A started check has ended.
    void Finished(const Login& login, bool failed);
    // A login accepted without a check: its password had been verified.
    void Succeeded(const Login& login);

    // The wait of a login of a name that has failed that many times from
    // its source.
    qint64 DelayMs(int failures) const;
    int NameFailures(const QString& source, const QString& name) const;
    int Running(const QString& source) const;
    int Waiting(const QString& source) const;
    int RunningTotal() const { return m_running; }
    int MaxChecksRunning() const { return m_maxRunning; }
    std::size_t SourcesRemembered() const { return m_sources.size(); }
    std::size_t AddressesRemembered() const { return m_addresses.size(); }

    // Tests make the waits short, the clock and the checks at once their own.
    void SetDelays(qint64 firstMs, qint64 maxMs);
    void SetClock(Clock clock);
    void SetMaxChecksRunning(int checks);

private:
    // Points that halve every PenaltyHalfLifeMs.
    struct Points {
        int points = 0;
        qint64 atMs = 0;
        int At(qint64 nowMs) const;
        void Add(qint64 nowMs);
    };
    struct Check {
        quint64 order;
        QString address;
        QString name;
        qint64 dueMs;
        Start start;
        Wanted wanted;
    };
    struct SourceState {
        Points penalty;
        int running = 0;
        std::deque<Check> waiting;
        // The names that failed from here with their failures, while few;
        // any other name counts the failures of the names beyond them.
        std::vector<std::pair<QString, int>> failedNames;
        int otherNamesFailures = 0;
        qint64 lastFailureMs = 0;
    };
    using Sources = std::map<QString, SourceState>;
    // How an address stands against others: the points of its source (of
    // itself when verified), then those of its block; smaller stands better.
    using Standing = std::pair<int, int>;
    // How a check ranks: smaller goes first.
    using Rank = std::tuple<bool, Standing, int, quint64>;

    QString GroupOf(const QHostAddress& address) const;
    Standing StandingOf(const QHostAddress& address, qint64 nowMs) const;
    int PointsOf(const QString& key, qint64 nowMs) const;
    Rank RankOf(const Check& check, qint64 nowMs) const;
    void PenaliseAt(const QHostAddress& address, qint64 nowMs);
    int FailuresOf(const SourceState& state, const QString& name) const;
    void Pump();
    // Drops the source when nothing goes on for it and nothing is held
    // against it, so the table does not grow with every source ever seen.
    void EraseIfIdle(Sources::iterator it, qint64 nowMs);
    void KeepBounded(qint64 nowMs);

    Sources m_sources;
    // The sources with waiting checks.
    std::set<QString> m_queued;
    // The points of addresses and of blocks (their keys end in "/16" or
    // "/48", so they never meet an address's).
    std::unordered_map<QString, Points> m_addresses;
    std::set<QString> m_verified;
    int m_running = 0;
    int m_maxRunning = 1;
    quint64 m_nextOrder = 0;
    qint64 m_firstDelayMs = FirstDelayMs;
    qint64 m_maxDelayMs = MaxDelayMs;
    Clock m_clock;
    // Wakes the queue when the next waiting check falls due; dies with it.
    QObject m_context;
    QTimer m_wake;
};
