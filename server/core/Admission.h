#pragma once

#include "MessageIds.h"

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
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

// The door: the server's admission of connections and of their logins. It
// holds the door's side of every connection (where it stands, what it has
// sent) and makes every choice; the transport carries the choices out.
// Each choice looks at the newcomer's own network and at counts kept as
// connections come and go, never at every connection held, so its work
// per newcomer does not grow with them.
//
// Places (Slots, RoomSize). Slots client slots, and a room of RoomSize
// behind them where a connection waits, read up to RoomBytes and not
// handled, until it has a slot. The door takes newcomers whatever the
// places hold (at most a few a turn, see CMessageServer): each is read as
// it is taken and judged with what it sent (see First bytes), so none
// waits in the system's listen queue for room. While every slot is logged
// in a newcomer is closed at once (no slot can come free by a check's
// end). The door holds at most Slots + RoomSize connections not logged
// in: 120 connections, each with at most RoomBytes read and a socket,
// about 1 MB in all however fast newcomers come.
//
// Network and block. A peer counts in its network, the /24 of an IPv4
// address or the /64 of an IPv6 one (an IPv4 address mapped into IPv6
// counts as the IPv4 one), and its network in its block, the /16 or the
// /48. A peer that takes a new address for every try is one network.
//
// Verified (none but a verified login). A whole login whose password was
// verified since the start (see CUserAccount), of an account with a login
// turn left (see Account logins), goes in as its bytes come: it is seated
// before every other and accepted at once, without a check; it never waits
// in the room, never goes for another and is never suspect. With every slot
// taken by connections not logged in, it takes the slot of the worst of
// them (see Making room). An address earns nothing, whichever account
// logged in from it.
//
// Share (Share). A network holds at most Share connections that have not
// logged in without a whole login: its newcomer beyond them makes the
// network's oldest such connection go. A whole login never goes by its
// network's share: the network's logins wait their turn in the order they
// came, and share its checks (see Checks) and, with every place taken, its
// places (see Making room). A peer keeps its place by what it does itself,
// never by what a neighbour does.
//
// Penalties (PenaltyHalfLifeMs). A connection not logged in that ends by
// itself (closed by its peer, silent, or its login time run out before its
// whole login came: see End) and a wrong password give its address a point,
// halving every PenaltyHalfLifeMs. Its network gets a point only when the
// address had none, and its block only when the network had none: a
// network stands worse for how many of its addresses misbehave, a block
// for how many of its networks do, never for how often one does, so no
// address can pin more than a point on its neighbours. Being turned away
// or made room for is the server's doing and counts for nothing.
//
// Making room. A logged-in connection never goes to make room, nor one
// being checked, nor a verified login. With more newcomers than places,
// the network holding the most connections not logged in makes room (of
// equal ones one with a connection without a whole login, then the worst
// standing, network then block, then the oldest): its oldest connection
// without a whole login goes. Failing that, a newcomer's whole login stays
// only if it stands better than that network's worst waiting whole login,
// which then goes; else the newcomer goes, told the server is busy. So a
// flood holding many places gives them, not a network whose one
// connection's login is on its way. A login's merit, best first: not
// suspect (its address has points and its name has failed FreeFailures
// times from its network), its name not failed there, its network's,
// block's and address's points. A whole login stands by its merit, then
// its network holding fewer, then the earlier: of equals the newest goes,
// so a network's flood cannot push out a login that came before its latest
// try. A slot that comes free goes to the room's best: a verified login,
// then whole logins before the rest, then the best merit, then the
// earliest; with every slot taken, a whole login in the room takes the
// slot of a connection without one, and a verified login that of a
// waiting whole login too, chosen the same way among the slots.
//
// First bytes (FirstBytesWaitSeconds). The system hands a connection over
// only once its first bytes came, or after FirstBytesWaitSeconds without
// them (see CMessageServer): a client sends its login as soon as it is
// connected, and is judged by it, never on nothing in the moment before
// it, when its network's connections waiting for their first bytes would
// crowd out a verified login. The connections waiting so are the system's
// memory, not the server's. One handed over with nothing has been silent
// that long already: it is judged as it stands, and goes at once when it
// is chosen to.
//
// Checks (MaxChecksRunning, MaxChecksPerSource). Whole logins are checked
// at most MaxChecksRunning at once (a check per core but one, the event
// loop's; at least one, at most MaxChecksRunningLimit) and
// MaxChecksPerSource of a network, the best merit first (see Making room),
// then the earliest: within a flooded network a login of a name that has
// not failed there goes before the flood's failed names. The hashing runs
// on threads of its own (qor::hashLater), never on the event loop.
//
// Account logins (LoginBurst, LoginEveryMs). An account logs in at most
// LoginBurst times in a row, then once every LoginEveryMs: a login beyond
// is refused for the moment (its client tries again) and is no verified
// login, so that no account, however right its password, fills the system
// log with its logins and logouts (at most 8,640 a day).
//
// Failed names (FreeFailures, FirstDelayMs, MaxDelayMs). A login of a name
// that has failed FreeFailures times from its network waits, from its own
// arrival, FirstDelayMs doubling with each further failure up to
// MaxDelayMs; later failures do not move it on. A name that has not failed
// there goes at once, as any login does. A network keeps MaxFailedNames
// names; a new failed name beyond them takes the place of the one with the
// fewest failures (the oldest of equals), so ever-new names neither wait
// nor make any other name wait, and a name failing often stays counted.
//
// Bounds (MaxSources, MaxPoints). Every table is bounded; the waits are
// timers on the event loop, never a sleep.
class Admission
{
public:
    static constexpr int Slots = qor::proto::MAX_CLIENTS;
    static constexpr int RoomSize = 100;
    static constexpr qint64 RoomBytes = 4096;
    static constexpr int Share = 4;
    static constexpr qint64 PenaltyHalfLifeMs = 60000;
    static constexpr int FirstBytesWaitSeconds = 1;
    static constexpr int MaxChecksPerSource = 2;
    static constexpr int MaxChecksRunningLimit = 4;
    static constexpr int FreeFailures = 3;
    static constexpr int MaxFailedNames = 16;
    static constexpr qint64 FirstDelayMs = 500;
    static constexpr qint64 MaxDelayMs = 4000;
    // A network's failed names are forgotten this long after its last failure.
    static constexpr qint64 ForgetNamesAfterMs = 15 * 60 * 1000;
    static constexpr int LoginBurst = 6;
    static constexpr qint64 LoginEveryMs = 10000;
    static constexpr std::size_t MaxSources = 4096;
    static constexpr std::size_t MaxPoints = 16384;

    // "a.b.c.0/24", or the first 64 bits of an IPv6 address with "/64".
    static QString SourceOf(const QHostAddress& address);
    // "a.b.0.0/16", or the first 48 bits of an IPv6 address with "/48".
    static QString BlockOf(const QHostAddress& address);

    using Clock = std::function<qint64()>;

    Admission();

    // ---- A connection's life in the door --------------------------------
    enum class Stage {
        // In the room: no slot yet.
        Room,
        // In a slot, with no whole login (nothing, or a part of one).
        Slot,
        // In a slot, its whole login waiting for its check.
        Login,
        // In a slot, its login being checked: never made to go.
        Checking,
        LoggedIn,
    };
    // What a connection has sent, as the door tells logins apart.
    enum class Sent { Nothing, Part, Login, VerifiedLogin };

    // Whether a newcomer taken from the system's queue is judged, or closed
    // at once (every slot logged in).
    enum class Intake { Take, Refuse };
    Intake ToTakeIn() const;
    // A newcomer taken in: it waits in the room until it is judged.
    void Add(int id, const QHostAddress& address);
    // What a connection in the room (or in a slot, before its login) has
    // sent so far; a login's name with it.
    void NoteSent(int id, Sent sent, const QString& name = {});
    // The owner's word: a slot's whole login came, it logged in, or out
    // (its login time runs again from now).
    void SetStage(int id, Stage stage);
    void Remove(int id);
    Stage StageOf(int id) const;
    bool Knows(int id) const { return m_entries.count(id) != 0; }
    // Since when it has not been logged in (when it came, or logged out).
    qint64 NotLoggedInSinceMs(int id) const;
    // Its whole login has come (in the room, or being decided in a slot).
    bool LoginCame(int id) const;
    int InSlots() const { return m_inSlots; }
    int InRoom() const { return m_inRoom; }

    // The choice made for a newcomer taken in with what it sent: the one
    // that goes now, 0 for none.
    int Judge(int id);
    // The next step of seating the room: one to take a slot, and the one
    // that gives it up first (0 for none). Nothing to do: both 0.
    struct Seating {
        int seat = 0;
        int goes = 0;
    };
    Seating NextSeating() const;
    // The room's connection takes its slot.
    void Seat(int id);

    // How a connection that has not logged in ends by itself.
    enum class End {
        // Its peer closed it, or its input failed.
        PeerClosed,
        // It sent nothing for the idle time.
        Silent,
        // Its login time ran out.
        LoginLate,
    };
    // What its end weighs (see Penalties): a point for its address unless
    // it is logged in, or its login time ran out with its whole login come
    // (it waited on the server). Called before it is removed.
    void Ends(int id, End how);

    // ---- Standing -----------------------------------------------------
    void Penalise(const QHostAddress& address);
    int SourcePenalty(const QHostAddress& address) const;
    int BlockPenalty(const QHostAddress& address) const;
    int AddressPenalty(const QHostAddress& address) const;

    // ---- Checks --------------------------------------------------------
    struct Login {
        QString address;
        QString source;
        QString block;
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

    // ---- Account logins ------------------------------------------------
    // Whether the account may log in now (see Account logins).
    bool HasLoginTurn(const QString& name) const;
    // The account logs in: false, and nothing taken, when it has no turn.
    bool TakeLoginTurn(const QString& name);

    // The wait of a login of a name that has failed that many times from
    // its network.
    qint64 DelayMs(int failures) const;
    int NameFailures(const QString& source, const QString& name) const;
    int Running(const QString& source) const;
    int Waiting(const QString& source) const;
    int RunningTotal() const { return m_running; }
    int MaxChecksRunning() const { return m_maxRunning; }
    std::size_t SourcesRemembered() const { return m_sources.size(); }
    std::size_t PointsRemembered() const { return m_points.size(); }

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
    struct Entry {
        // The keys of its address, network and block, made once.
        QString address;
        QString source;
        QString block;
        qint64 sinceMs = 0;
        Stage stage = Stage::Room;
        Sent sent = Sent::Nothing;
        QString name;
        bool HasLogin() const;
        // Not logged in and no whole login: it may be made to go.
        bool Open() const;
        bool InSlot() const;
    };
    // How a peer stands: its network's points, its block's, its own;
    // smaller stands better.
    using Standing = std::tuple<int, int, int>;
    struct Check {
        quint64 order;
        QString address;
        QString block;
        QString name;
        qint64 dueMs;
        Start start;
        Wanted wanted;
    };
    struct SourceState {
        int running = 0;
        std::deque<Check> waiting;
        // The names that failed from here with their failures.
        std::vector<std::pair<QString, int>> failedNames;
        qint64 lastFailureMs = 0;
    };
    using Sources = std::map<QString, SourceState>;

    const Entry* Find(int id) const;
    // Of the network's connections that rankOf ranks (std::nullopt passes
    // one over), the one ranked greatest; 0 for none.
    template <typename RankOf>
    int Greatest(const QString& source, RankOf rankOf) const;
    // Counts the entry in (+1) or out (-1) of the door's counts.
    void Count(int id, const Entry& entry, int sign);
    // The oldest open connection of the network (in a slot only, when
    // asked), 0 for none.
    int OldestOpen(const QString& source, bool inSlotOnly) const;
    int NotLoggedIn(const QString& source) const;
    // How a login stands by what was done from its address and network and
    // with its name, best first: not suspect (its address has points and
    // its name has failed FreeFailures times from its network), its name
    // not failed there, its standing.
    using Merit = std::tuple<bool, bool, Standing>;
    Merit MeritOf(
        const QString& address, const QString& source, const QString& block, const QString& name, qint64 nowMs) const;
    // Of the network's whole logins that may go (not verified, not being
    // checked; in a slot only, when asked), the one that stands worst; the
    // newest of equals.
    int WorstWaitingLogin(const QString& source, qint64 nowMs, bool inSlotOnly) const;
    // How a whole login stands against any other (see Making room);
    // greater is worse.
    using LoginRank = std::tuple<Merit, int, qint64, int>;
    LoginRank LoginStanding(int id, const Entry& entry, qint64 nowMs) const;
    // What a network gives to make room: its oldest open connection, or
    // failing that its worst waiting whole login.
    enum class Giving { Open, Either };
    // The one to go when the places are over full: of the network holding
    // the most that has one to give, the one it gives; in a slot only,
    // when asked.
    int ToMakeRoom(bool inSlotOnly, Giving giving) const;
    Standing StandingOf(const QString& address, const QString& source, const QString& block, qint64 nowMs) const;
    int PointsOf(const QString& key, qint64 nowMs) const;
    // A point for the address, for its network and its block as told.
    void PenaliseAt(const QString& address, const QString& source, const QString& block, qint64 nowMs);
    int FailuresOf(const SourceState& state, const QString& name) const;
    void Pump();
    // Drops the network's check state when nothing goes on for it, so the
    // table does not grow with every network ever seen.
    void EraseIfIdle(Sources::iterator it, qint64 nowMs);
    void KeepBounded(qint64 nowMs);

    std::unordered_map<int, Entry> m_entries;
    // The connections of each network that are not logged in.
    std::unordered_map<QString, std::vector<int>> m_members;
    int m_inSlots = 0;
    int m_loggedIn = 0;
    int m_inRoom = 0;
    int m_openInSlots = 0;
    int m_openInRoom = 0;
    int m_loginsInRoom = 0;

    Sources m_sources;
    // The networks with waiting checks.
    std::set<QString> m_queued;
    // The points of addresses, networks and blocks (their keys never meet).
    std::unordered_map<QString, Points> m_points;
    int m_running = 0;
    int m_maxRunning = 1;
    quint64 m_nextOrder = 0;
    // Each account's next login turn, as a time: a login may come while it
    // is at most (LoginBurst - 1) turns ahead of now. Only accounts whose
    // password checked come in, so it holds no more than the accounts.
    std::unordered_map<QString, qint64> m_loginTurns;
    qint64 m_firstDelayMs = FirstDelayMs;
    qint64 m_maxDelayMs = MaxDelayMs;
    Clock m_clock;
    // Wakes the queue when the next waiting check falls due; dies with it.
    QObject m_context;
    QTimer m_wake;
};
