// The door's rule, case by case, on the unit the server runs: who goes to
// make room for a newcomer, and the order and pace of the password checks.
#include "Admission.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace {

// A connection of a row: its address and what it has done. 'L' logged in,
// 'W' its whole login has come (waiting or being checked), 'V' the same
// with a password verified since the start, 'o' nothing or a part of a
// login (to the door the same: no login).
struct Peer {
    const char* address;
    char state;
    // The name its whole login gives.
    const char* name = "";
};

// One case of the choice: the connections in the order they came (the last
// is the newcomer, with what came with it), the addresses penalised (once
// each, as often as listed) and verified before, the client slots, and the
// index
// of the connection that goes (-1: none).
struct RoomCase {
    const char* what;
    std::vector<Peer> peers;
    int slotCount;
    int goes;
    std::vector<const char*> penalised = {};
    std::vector<const char*> verified = {};
    // Wrong passwords for a name from an address, one each.
    std::vector<std::pair<const char*, const char*>> failed = {};
};

std::vector<Peer> repeat(const Peer& peer, int times)
{
    return std::vector<Peer>(std::size_t(times), peer);
}

std::vector<Peer> operator+(std::vector<Peer> a, const std::vector<Peer>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Three wrong passwords for the name from the address: its logins wait.
std::vector<std::pair<const char*, const char*>> repeat3(const char* address, const char* name)
{
    return { { address, name }, { address, name }, { address, name } };
}

std::vector<std::pair<const char*, const char*>> operator+(
    std::vector<std::pair<const char*, const char*>> a, const std::vector<std::pair<const char*, const char*>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The connections of a row for the door: ids from 1, ten milliseconds
// apart in the order they came.
std::vector<Admission::Connection> connectionsOf(const std::vector<Peer>& peers)
{
    std::vector<Admission::Connection> connections;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const Peer& p = peers[i];
        connections.push_back({ int(i) + 1, QHostAddress(QString::fromLatin1(p.address)), qint64(i) * 10,
            p.state == 'L', p.state == 'W' || p.state == 'V', p.state == 'V', QString::fromLatin1(p.name) });
    }
    return connections;
}

// A door whose clock stands, with the addresses penalised and verified
// and the names failed.
void prepare(Admission& door, qint64& now, const std::vector<const char*>& penalised,
    const std::vector<const char*>& verified, const std::vector<std::pair<const char*, const char*>>& failed = {})
{
    door.SetClock([&now] { return now; });
    for (const auto& [address, name] : failed)
        door.Finished(Admission::LoginOf(QHostAddress(QString::fromLatin1(address)), QString::fromLatin1(name)), true);
    for (const char* address : penalised)
        door.Penalise(QHostAddress(QString::fromLatin1(address)));
    for (const char* address : verified)
        door.NoteVerified(QHostAddress(QString::fromLatin1(address)));
}

// Four addresses of one /24, each with a whole login waiting.
std::vector<Peer> fourWaiting()
{
    return { { "10.0.1.1", 'W' }, { "10.0.1.2", 'W' }, { "10.0.1.3", 'W' }, { "10.0.1.4", 'W' } };
}

} // namespace

TEST(Admission, WhoMakesRoomForANewcomer)
{
    const std::vector<RoomCase> table = {
        // Free slots, every source within its share: nobody goes.
        { "room left", { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'o' } }, 6, -1 },
        // Every slot taken: of sources holding one each, the oldest goes,
        // whatever it sent (a partial login is no login).
        { "full, equal sources: the oldest", { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'o' } }, 2, 0 },
        // The source holding the most gives its oldest, however new it is,
        // before a source holding fewer.
        { "full, the source holding the most",
            { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.2.2", 'o' }, { "10.0.3.1", 'o' } }, 3, 1 },
        // A whole login is never displaced, nor a logged-in connection.
        { "full, a whole login and a logged-in one stay",
            { { "10.0.1.1", 'W' }, { "10.0.2.1", 'L' }, { "10.0.3.1", 'o' }, { "10.0.4.1", 'o' } }, 3, 2 },
        { "full, a source's whole logins count, its open one goes",
            { { "10.0.3.1", 'o' }, { "10.0.1.1", 'W' }, { "10.0.1.2", 'W' }, { "10.0.1.3", 'o' }, { "10.0.4.1", 'o' } },
            4, 3 },
        // Nothing but whole logins and logged-in ones: the newcomer goes.
        { "full, no one to make room", { { "10.0.1.1", 'W' }, { "10.0.2.1", 'L' }, { "10.0.3.1", 'o' } }, 2, 2 },
        // The newcomer's whole login came with it: it stays, the oldest
        // open one goes.
        { "full, the newcomer came with its login", { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'W' } },
            2, 0 },
        // Of equal holdings a penalised source goes first, though newer;
        // the more penalised before the less.
        { "full, penalised first", { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'o' } }, 2, 1,
            { "10.0.2.9" } },
        { "full, the more penalised first",
            { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'o' }, { "10.0.4.1", 'o' } }, 3, 2,
            { "10.0.2.9", "10.0.3.9", "10.0.3.9" } },
        // A network never seen before stands as its block does: a flood
        // taking a new /24 of 10.5/16 for every try goes before an older
        // connection of a block with no points.
        { "full, of sources equally penalised, the more penalised block first",
            { { "10.0.1.1", 'o' }, { "10.5.2.1", 'o' }, { "10.6.3.1", 'o' } }, 2, 1, { "10.5.9.9" } },
        // Being turned away earns nothing: nothing here can raise a
        // connection above the oldest rule but a verified password. A
        // verified address is a source of its own and goes last of equal
        // holdings, though oldest.
        { "full, a verified address last", { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'o' } }, 2, 1, {},
            { "10.0.1.1" } },
        // A source over its share makes room out of its own, slots free or
        // not: its oldest without a whole login goes. An attacker's own
        // connections compete with each other first.
        { "over the share, with room: its own oldest",
            { { "10.0.9.1", 'o' }, { "10.0.1.1", 'o' }, { "10.0.1.1", 'W' }, { "10.0.1.1", 'o' }, { "10.0.1.2", 'o' },
                { "10.0.1.3", 'o' } },
            20, 1 },
        { "over the share, full: its own oldest, not the older other",
            { { "10.0.9.1", 'o' }, { "10.0.1.1", 'o' }, { "10.0.1.1", 'o' }, { "10.0.1.1", 'o' }, { "10.0.1.1", 'o' },
                { "10.0.1.1", 'o' } },
            5, 1 },
        { "over the share, only its newcomer without a login: it goes",
            fourWaiting() + std::vector<Peer> { { "10.0.1.5", 'o' } }, 20, 4,
            { "10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4", "10.0.1.5" } },
        // ... unless its address stands better than one whose login waits
        // there (an operator beside a wrong-password flood of its /24),
        // up to twice the share.
        { "over the share, a better address stays", fourWaiting() + std::vector<Peer> { { "10.0.1.9", 'o' } }, 20, -1,
            { "10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4" } },
        // Fewer points are not enough: a flood's addresses differ in theirs.
        { "over the share, an address with fewer points but some goes",
            fourWaiting() + std::vector<Peer> { { "10.0.1.5", 'o' } }, 20, 4,
            { "10.0.1.1", "10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4", "10.0.1.5" } },
        { "over twice the share, even a better address goes",
            fourWaiting() + fourWaiting() + std::vector<Peer> { { "10.0.1.9", 'o' } }, 20, 8,
            { "10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4" } },
        // On the flood's very address (its points the same) a login of a
        // name that has not failed stands better than the flood's logins
        // of names that have, up to twice the share; the flood's own
        // names go, as does any beside names that have not failed yet.
        { "over the share on the flood's address, a name that has not failed stays",
            repeat({ "10.0.1.1", 'W', "operator" }, 4) + std::vector<Peer> { { "10.0.1.1", 'W', "alice" } }, 20, -1,
            {}, {}, repeat3("10.0.1.1", "operator") },
        { "over the share on the flood's address, the flood's name goes",
            repeat({ "10.0.1.1", 'W', "operator" }, 4) + std::vector<Peer> { { "10.0.1.1", 'W', "nobody" } }, 20, 4,
            {}, {}, repeat3("10.0.1.1", "operator") + repeat3("10.0.1.1", "nobody") },
        { "over the share beside names not failed often, a new name goes",
            repeat({ "10.0.1.1", 'W', "operator" }, 4) + std::vector<Peer> { { "10.0.1.1", 'W', "alice" } }, 20, 4,
            {}, {}, { { "10.0.1.1", "operator" }, { "10.0.1.1", "operator" } } },
        { "over twice the share, even a name that has not failed goes",
            repeat({ "10.0.1.1", 'W', "operator" }, 8) + std::vector<Peer> { { "10.0.1.1", 'W', "alice" } }, 20, 8,
            {}, {}, repeat3("10.0.1.1", "operator") },
        // A verified address holds a share of its own: its /24's flood
        // counts not against it, nor it against the flood.
        { "a verified address beside its /24's flood",
            repeat({ "10.0.1.1", 'o' }, 4) + std::vector<Peer> { { "10.0.1.9", 'o' } }, 20, -1, {}, { "10.0.1.9" } },
        { "a verified address's own fifth", repeat({ "10.0.1.9", 'o' }, 5), 20, 0, {}, { "10.0.1.9" } },
        // An IPv6 /64 is one source, an IPv4 address mapped into IPv6 is
        // the IPv4 one.
        { "one /64",
            { { "2001:db8::1", 'o' }, { "2001:db8::2", 'o' }, { "2001:db8::3", 'o' }, { "2001:db8::4", 'o' },
                { "2001:db8::ffff:1", 'o' } },
            20, 0 },
        { "mapped IPv4",
            { { "::ffff:10.0.1.1", 'o' }, { "10.0.1.2", 'o' }, { "10.0.1.3", 'o' }, { "10.0.1.4", 'o' },
                { "10.0.1.5", 'o' } },
            20, 0 },
    };
    for (const RoomCase& c : table) {
        SCOPED_TRACE(c.what);
        Admission door;
        qint64 now = 100000;
        prepare(door, now, c.penalised, c.verified, c.failed);
        EXPECT_EQ(door.ChooseToGo(connectionsOf(c.peers), int(c.peers.size()), c.slotCount), c.goes + 1);
    }
}

// Who of the connections in the waiting room takes a slot when one comes
// free: only what cannot be forged stands first (a verified password, then
// a verified address, each once its whole login is seen), then the least
// penalised source, then the earliest.
TEST(Admission, WhoTakesAFreedSlot)
{
    struct SeatCase {
        const char* what;
        std::vector<Peer> waiting;
        int seated;
        std::vector<const char*> penalised = {};
        std::vector<const char*> verified = {};
    };
    const std::vector<SeatCase> table = {
        { "none waits", {}, -1 },
        { "equals: the earliest", { { "10.0.1.1", 'W' }, { "10.0.2.1", 'W' } }, 0 },
        // A part of a login is no login.
        { "a whole login before an earlier part", { { "10.0.1.1", 'o' }, { "10.0.2.1", 'W' } }, 1 },
        // A returning operator after a flood of first logins from networks
        // never seen.
        { "a verified address before earlier newcomers",
            { { "10.0.1.1", 'W' }, { "10.0.2.1", 'W' }, { "10.0.3.1", 'W' } }, 2, {}, { "10.0.3.1" } },
        { "a verified address counts once its whole login is seen", { { "10.0.3.1", 'o' }, { "10.0.2.1", 'W' } }, 1,
            {}, { "10.0.3.1" } },
        { "a verified password before a verified address", { { "10.0.3.1", 'W' }, { "10.0.4.1", 'V' } }, 1, {},
            { "10.0.3.1" } },
        { "a verified password from a penalised source", { { "10.0.2.1", 'W' }, { "10.0.1.1", 'V' } }, 1,
            { "10.0.1.9", "10.0.1.9", "10.0.1.9" } },
        { "the least penalised source before the earlier", { { "10.0.1.1", 'W' }, { "10.0.2.1", 'W' } }, 1,
            { "10.0.1.9" } },
        { "of verified addresses, the one with fewer points", { { "10.0.1.1", 'W' }, { "10.0.2.1", 'W' } }, 1,
            { "10.0.1.1" }, { "10.0.1.1", "10.0.2.1" } },
        // A flood taking a new /24 of one block for every try: its next
        // network, never seen, still counts the block's points.
        { "a network of a penalised block after a later one of a clean block",
            { { "10.5.2.1", 'W' }, { "10.6.2.1", 'W' } }, 1, { "10.5.9.9" } },
        { "the source's own points before its block's",
            { { "10.6.1.1", 'W' }, { "10.5.2.1", 'W' } }, 1, { "10.6.1.9", "10.5.9.9", "10.5.9.9", "10.5.9.9" } },
    };
    for (const SeatCase& c : table) {
        SCOPED_TRACE(c.what);
        Admission door;
        qint64 now = 100000;
        prepare(door, now, c.penalised, c.verified);
        EXPECT_EQ(door.ChooseToSeat(connectionsOf(c.waiting)), c.seated + 1);
    }
}

// One let go before it has sent anything: the newcomer, or one of its
// source, waits for its first bytes in its first moment, a few of a source
// at once; another source's, or one past its moment, goes.
TEST(Admission, WhoWaitsForItsFirstBytes)
{
    struct Row {
        const char* what;
        const char* goes;
        qint64 ageMs;
        bool isNewcomer;
        int waitingOfSource;
        bool waits;
    };
    const Row table[] = {
        { "the newcomer itself, just come", "10.0.1.1", 0, true, 0, true },
        { "one of the newcomer's source", "10.0.1.7", 100, false, 0, true },
        { "another source's", "10.0.2.1", 0, false, 0, false },
        { "past its first moment", "10.0.1.7", Admission::FirstMomentMs, false, 0, false },
        { "the newcomer past its moment", "10.0.1.1", Admission::FirstMomentMs, true, 0, false },
        { "with as many of its source waiting as may", "10.0.1.1", 0, true, 2 * Admission::Share, false },
        { "with one fewer waiting", "10.0.1.1", 0, true, 2 * Admission::Share - 1, true },
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        Admission door;
        qint64 now = 100000;
        door.SetClock([&now] { return now; });
        const Admission::Connection newcomer { 2, QHostAddress(QStringLiteral("10.0.1.1")), now };
        const Admission::Connection goes { row.isNewcomer ? 2 : 1, QHostAddress(QString::fromLatin1(row.goes)),
            now - row.ageMs };
        EXPECT_EQ(door.WaitsForFirstBytes(goes, newcomer, row.waitingOfSource), row.waits);
    }
}

// A source's points come from its connections' ends and its wrong
// passwords and fade: halved every half-life, gone after a while. Nothing
// a peer does raises them above zero's standing but a verified password.
TEST(Admission, PenaltiesCountPerSourceAndFade)
{
    Admission door;
    qint64 now = 0;
    door.SetClock([&now] { return now; });
    const QHostAddress a(QStringLiteral("10.0.1.1"));
    const QHostAddress sameNetwork(QStringLiteral("10.0.1.200"));
    for (int i = 0; i < 4; ++i)
        door.Penalise(a);
    EXPECT_EQ(door.SourcePenalty(sameNetwork), 4);
    EXPECT_EQ(door.AddressPenalty(a), 4);
    EXPECT_EQ(door.AddressPenalty(sameNetwork), 0);
    EXPECT_EQ(door.SourcePenalty(QHostAddress(QStringLiteral("10.0.2.1"))), 0);
    now += Admission::PenaltyHalfLifeMs;
    EXPECT_EQ(door.SourcePenalty(a), 2);
    now += 2 * Admission::PenaltyHalfLifeMs;
    EXPECT_EQ(door.SourcePenalty(a), 0);
    // A wrong password counts too.
    const Admission::Login login = Admission::LoginOf(a, QStringLiteral("alice"));
    door.Enqueue(login, [] { return true; });
    door.Finished(login, true);
    EXPECT_EQ(door.SourcePenalty(a), 1);
    EXPECT_FALSE(door.IsVerified(a));
    door.Enqueue(login, [] { return true; });
    door.Finished(login, false);
    EXPECT_TRUE(door.IsVerified(a)) << "credit for a verified password only";
    EXPECT_FALSE(door.IsVerified(sameNetwork)) << "for its address, not its network";
}

TEST(Admission, AnAddressCountsInItsSourceAndItsBlock)
{
    struct Row {
        const char* address;
        const char* source;
        const char* block;
    };
    const Row table[] = {
        { "10.0.1.1", "10.0.1.0/24", "10.0.0.0/16" },
        { "10.0.1.254", "10.0.1.0/24", "10.0.0.0/16" },
        { "10.7.200.3", "10.7.200.0/24", "10.7.0.0/16" },
        { "::ffff:10.0.1.9", "10.0.1.0/24", "10.0.0.0/16" },
        { "2001:db8:1:2:aa:bb:cc:dd", "2001:db8:1:2::/64", "2001:db8:1::/48" },
        { "2001:db8:1:2::1", "2001:db8:1:2::/64", "2001:db8:1::/48" },
        { "2001:db8:1:3::1", "2001:db8:1:3::/64", "2001:db8:1::/48" },
        { "2001:db8:2:3::1", "2001:db8:2:3::/64", "2001:db8:2::/48" },
        { "::1", "::/64", "::/48" },
    };
    for (const Row& row : table) {
        const QHostAddress address(QString::fromLatin1(row.address));
        EXPECT_EQ(Admission::SourceOf(address), QString::fromLatin1(row.source)) << row.address;
        EXPECT_EQ(Admission::BlockOf(address), QString::fromLatin1(row.block)) << row.address;
    }
    // A point counts for the address, its source and its block.
    Admission door;
    door.Penalise(QHostAddress(QStringLiteral("10.7.200.3")));
    EXPECT_EQ(door.BlockPenalty(QHostAddress(QStringLiteral("10.7.1.1"))), 1);
    EXPECT_EQ(door.SourcePenalty(QHostAddress(QStringLiteral("10.7.1.1"))), 0);
    EXPECT_EQ(door.BlockPenalty(QHostAddress(QStringLiteral("10.8.200.3"))), 0);
}

// ---- The checks ------------------------------------------------------------

namespace {

Admission::Login from(const char* address, const char* name = "alice")
{
    return Admission::LoginOf(QHostAddress(QString::fromLatin1(address)), QString::fromLatin1(name));
}

class Checks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        door.SetClock([this] { return now; });
        door.SetDelays(40, 160);
        door.SetMaxChecksRunning(Admission::MaxChecksRunningLimit);
    }

    // Queues a check that records its start and leaves it running.
    void enqueue(const Admission::Login& login, const QString& label)
    {
        door.Enqueue(login, [this, label] {
            started << label;
            return true;
        });
    }

    qint64 now = 1000;
    Admission door;
    QStringList started;
};

const Admission::Login A = from("10.0.1.1");
const Admission::Login A2 = from("10.0.1.77");
const Admission::Login B = from("10.0.2.1");

} // namespace

TEST_F(Checks, AtMostTwoOfOneSourceRunAndTheRestWaitInOrder)
{
    enqueue(A, QStringLiteral("a1"));
    enqueue(A2, QStringLiteral("a2"));
    enqueue(A, QStringLiteral("a3"));
    enqueue(A2, QStringLiteral("a4"));
    enqueue(B, QStringLiteral("b1"));
    EXPECT_EQ(started, (QStringList { "a1", "a2", "b1" })) << "another source is not held up";
    EXPECT_EQ(door.Running(A.source), 2);
    EXPECT_EQ(door.Waiting(A.source), 2);

    door.Finished(A, false);
    EXPECT_EQ(started.last(), QStringLiteral("a3"));
    door.Finished(A2, false);
    EXPECT_EQ(started.last(), QStringLiteral("a4"));
    EXPECT_EQ(door.Waiting(A.source), 0);

    // A check with nothing left to check gives its place back.
    door.Finished(A, false);
    door.Finished(A, false);
    door.Enqueue(A, [] { return false; });
    EXPECT_EQ(door.Running(A.source), 0);
}

// The order of the waiting checks, one place free at a time: a verified
// address first, then the least penalised source, then the least
// penalised block, then the least penalised address of a source, then the
// earliest. Turned away or not,
// nothing else counts.
TEST_F(Checks, TheBestStandingIsCheckedFirst)
{
    door.SetMaxChecksRunning(1);
    const Admission::Login blocker = from("10.0.9.1");
    enqueue(blocker, QStringLiteral("blocker"));
    // 10.0.1.0/24: two points (both of 10.0.1.1); 10.0.2.0/24: one.
    door.Penalise(QHostAddress(QStringLiteral("10.0.1.1")));
    door.Penalise(QHostAddress(QStringLiteral("10.0.1.1")));
    door.Penalise(QHostAddress(QStringLiteral("10.0.2.1")));
    door.NoteVerified(QHostAddress(QStringLiteral("10.0.1.50")));
    struct Row {
        const char* label;
        Admission::Login login;
    };
    const Row rows[] = {
        { "penalised address of the worst source", from("10.0.1.1") },
        { "clean address of the worst source", from("10.0.1.2") },
        { "clean source, earliest", from("10.0.3.1", "bob") },
        { "penalised source", from("10.0.2.2") },
        { "verified address in the worst source", from("10.0.1.50", "carol") },
        { "clean source, latest", from("10.0.4.1", "dave") },
        { "clean source of a clean block", from("10.7.0.1", "erin") },
    };
    std::map<QString, Admission::Login> logins { { QStringLiteral("blocker"), blocker } };
    for (const Row& row : rows) {
        logins.emplace(QString::fromLatin1(row.label), row.login);
        enqueue(row.login, QString::fromLatin1(row.label));
    }
    // Each check ends before the next may start.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        door.Finished(logins.at(started.last()), false);
    EXPECT_EQ(started,
        (QStringList { "blocker", "verified address in the worst source", "clean source of a clean block",
            "clean source, earliest",
            "clean source, latest", "penalised source", "clean address of the worst source",
            "penalised address of the worst source" }));
}

// A name that has failed from a source waits, from its own arrival, a
// delay that grows with its failures up to a limit; failures of others
// after it came do not move it on (before, each new failure of the source
// pushed every such wait back, so a flood of wrong passwords for an
// operator's name kept the operator out). A name that never failed there,
// or one that succeeded since, goes at once.
TEST_F(Checks, AFailedNameWaitsFromItsOwnArrival)
{
    const std::pair<int, qint64> delays[] = { { 0, 0 }, { 2, 0 }, { 3, 40 }, { 4, 80 }, { 5, 160 }, { 9, 160 } };
    for (const auto& [failures, delay] : delays)
        EXPECT_EQ(door.DelayMs(failures), delay) << failures;
    Admission defaults;
    EXPECT_EQ(defaults.DelayMs(100), Admission::MaxDelayMs);

    std::map<QString, qint64> startTimes;
    const auto enqueueTimed = [&](const Admission::Login& login, const QString& label) {
        door.Enqueue(login, [&, label] {
            started << label;
            startTimes[label] = now;
            return true;
        });
    };
    // Five failures of alice from the /24 (no waits while they are made).
    door.SetDelays(0, 0);
    for (int i = 0; i < 5; ++i) {
        const Admission::Login attempt = from(QStringLiteral("10.0.1.%1").arg(10 + i).toLatin1(), "alice");
        enqueueTimed(attempt, QStringLiteral("wrong%1").arg(i));
        door.Finished(attempt, true);
    }
    EXPECT_EQ(door.NameFailures(A.source, QStringLiteral("alice")), 5);
    EXPECT_EQ(started.size(), 5);

    door.SetDelays(40, 160);
    const qint64 arrived = now;
    enqueueTimed(A2, QStringLiteral("operator"));
    EXPECT_EQ(started.size(), 5) << "held back (by a timer: nothing sleeps)";
    enqueueTimed(from("10.0.1.99", "bob"), QStringLiteral("bob"));
    EXPECT_EQ(started.last(), QStringLiteral("bob")) << "a name that never failed here goes at once";
    // The flood goes on failing alice's name from the /24 while the
    // operator waits, every 10 ms.
    door.SetDelays(0, 0);
    for (int i = 0; i < 30; ++i) {
        now += 10;
        const Admission::Login flood = from("10.0.1.200", "alice");
        enqueueTimed(flood, QStringLiteral("flood"));
        if (started.last() == QStringLiteral("flood"))
            door.Finished(flood, true);
    }
    ASSERT_TRUE(startTimes.count(QStringLiteral("operator")));
    EXPECT_LE(startTimes[QStringLiteral("operator")], arrived + 160 + 10)
        << "due at its arrival and its delay, whatever failed since";
    door.SetDelays(40, 160);

    door.Finished(A2, false);
    EXPECT_EQ(door.NameFailures(A.source, QStringLiteral("alice")), 0) << "a success clears its name";
}

// Floods of ever new addresses and networks leave bounded tables behind.
TEST_F(Checks, TheTablesAreBounded)
{
    for (int i = 0; i < int(Admission::MaxSources) + 1000; ++i) {
        const Admission::Login login
            = Admission::LoginOf(QHostAddress(QStringLiteral("2001:db8:%1::1").arg(i, 0, 16)), "x");
        enqueue(login, QString());
        door.Finished(login, true);
    }
    EXPECT_LE(door.SourcesRemembered(), Admission::MaxSources + 1);
    EXPECT_EQ(door.RunningTotal(), 0);
    for (int i = 0; i < int(Admission::MaxAddresses) + 1000; ++i)
        door.Penalise(QHostAddress(quint32(0x0b000000 + i)));
    EXPECT_LE(door.AddressesRemembered(), Admission::MaxAddresses + 1);
    EXPECT_LE(door.SourcesRemembered(), Admission::MaxSources + 1);
    for (int i = 0; i < int(Admission::MaxVerified) + 10; ++i)
        door.NoteVerified(QHostAddress(quint32(0x0c000000 + i)));
    EXPECT_FALSE(door.IsVerified(QHostAddress(quint32(0x0c000000 + Admission::MaxVerified + 5))));
}
