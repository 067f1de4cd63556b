// The door's rule, case by case, on the unit the server runs: who goes to
// make room for a newcomer, who takes a slot, how penalties count, and the
// order and pace of the password checks.
#include "Admission.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include <sched.h>

namespace {

using Stage = Admission::Stage;
using Sent = Admission::Sent;

// A connection of a row: its address and where it stands. In a slot: 'L'
// logged in, 'W' its whole login waiting for its check, 'C' its login being
// checked, 'o' part of a login. In
// the room: 'w' a whole login (of "someone"), 'n' one of another name, 'V'
// one with a password verified since the start, 'r' part of a login, '-'
// nothing yet.
struct Peer {
    std::string address;
    char state;
};

std::vector<Peer> repeat(const Peer& peer, int times)
{
    return std::vector<Peer>(std::size_t(times), peer);
}

// As many peers, each of a fresh address of the network ("2001:db8::" or
// "10.0.1.", say), from its first..
std::vector<Peer> fresh(const std::string& network, char state, int times, int first = 11)
{
    std::vector<Peer> peers;
    for (int i = 0; i < times; ++i)
        peers.push_back({ network + std::to_string(first + i), state });
    return peers;
}

std::vector<Peer> operator+(std::vector<Peer> a, const std::vector<Peer>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A door whose clock the row moves: each connection comes ten
// milliseconds after the one before, the addresses penalised before them
// (as often as listed).
class Door
{
public:
    explicit Door(const std::vector<const char*>& penalised = {})
    {
        door.SetClock([this] { return now; });
        for (const char* address : penalised)
            door.Penalise(QHostAddress(QString::fromLatin1(address)));
    }

    // Adds the peer as the next connection (ids from 1) and puts it where
    // its state says.
    int add(const Peer& peer)
    {
        now += 10;
        const int id = ++lastId;
        door.Add(id, QHostAddress(QString::fromStdString(peer.address)));
        switch (peer.state) {
        case 'L':
        case 'W':
        case 'C':
        case 'o':
            door.NoteSent(id, Sent::Part);
            door.Seat(id);
            if (peer.state != 'o')
                door.SetStage(id, peer.state == 'L' ? Stage::LoggedIn : peer.state == 'C' ? Stage::Checking : Stage::Login);
            break;
        case 'w':
            door.NoteSent(id, Sent::Login, QStringLiteral("someone"));
            break;
        case 'n':
            door.NoteSent(id, Sent::Login, QStringLiteral("operator"));
            break;
        case 'V':
            door.NoteSent(id, Sent::VerifiedLogin, QStringLiteral("someone"));
            break;
        case 'r':
            door.NoteSent(id, Sent::Part);
            break;
        default:
            break;
        }
        return id;
    }
    // Every place taken, less those the peers given take: the slots by
    // logged-in connections and the room by whole logins, each of a network
    // of its own (never chosen to go, never over a share).
    void fillAllBut(const std::vector<Peer>& peers)
    {
        int inSlots = 0;
        for (const Peer& p : peers)
            inSlots += p.state == 'L' || p.state == 'W' || p.state == 'C' || p.state == 'o';
        const int inRoom = int(peers.size()) - inSlots;
        for (int i = 0; i < Admission::Slots - inSlots; ++i)
            add({ "10.250." + std::to_string(i) + ".1", 'L' });
        for (int i = 0; i < Admission::RoomSize - inRoom; ++i)
            add({ "10.251." + std::to_string(i) + ".1", 'w' });
    }

    qint64 now = 100000;
    int lastId = 0;
    Admission door;
};

// A row of the door's tables: the connections in the order they came (the
// last the newcomer, in the room with what came with it), with every other
// place taken first when full, and the indexes of the ones the door
// chooses (-1: none): the one seated and the one that goes.
struct Row {
    const char* what;
    std::vector<Peer> peers;
    bool full;
    int seat;
    int goes;
    // Addresses penalised before the peers came (as often as listed).
    std::vector<const char*> penalised = {};
    // Wrong passwords for the name "someone", one from each address.
    std::vector<const char*> failed = {};
};

// A row's door with its peers come.
class Scene : public Door
{
public:
    explicit Scene(const Row& row)
        : Door(row.penalised)
    {
        for (const char* address : row.failed)
            door.Finished(
                Admission::LoginOf(QHostAddress(QString::fromLatin1(address)), QStringLiteral("someone")), true);
        if (row.full)
            fillAllBut({ row.peers.begin(), row.peers.end() - 1 });
        for (const Peer& p : row.peers)
            ids.push_back(add(p));
    }
    // The id of the peer of that index; 0 for none.
    int at(int index) const { return index < 0 ? 0 : ids[std::size_t(index)]; }

    std::vector<int> ids;
};

} // namespace

// Who goes when a newcomer comes with what it sent: a network over its
// share gives its own oldest without a whole login; with every place taken
// the network holding the most gives its oldest (the worst standing, then
// the oldest, of equal ones); a whole login or a logged-in connection never
// goes.
TEST(Admission, WhoGoesForANewcomer)
{
    const std::vector<Row> table = {
        { "places left", { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'r' } }, false, -1, -1 },
        // A part of a login is no login.
        { "full, equal networks: the oldest", { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'r' } }, true,
            -1, 0 },
        { "full, the network holding the most, however new",
            { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.2.2", 'o' }, { "10.0.3.1", 'r' } }, true, -1, 1 },
        { "full, a whole login and a logged-in one stay",
            { { "10.0.1.1", 'W' }, { "10.0.2.1", 'L' }, { "10.0.3.1", 'o' }, { "10.0.4.1", 'r' } }, true, -1, 2 },
        { "full, a network's whole logins count, its open one goes",
            { { "10.0.3.1", 'o' }, { "10.0.1.1", 'W' }, { "10.0.1.2", 'W' }, { "10.0.1.3", 'o' }, { "10.0.4.1", 'r' } },
            true, -1, 3 },
        { "full, no one but the newcomer to make room",
            { { "10.0.1.1", 'W' }, { "10.0.2.1", 'L' }, { "10.0.3.1", 'r' } }, true, -1, 2 },
        { "full, the newcomer came with its login", { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'w' } },
            true, -1, 0 },
        { "full, a penalised network first, though newer",
            { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'r' } }, true, -1, 1, { "10.0.2.9" } },
        { "full, the network with more misbehaving addresses first",
            { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'o' }, { "10.0.4.1", 'r' } }, true, -1, 2,
            { "10.0.2.9", "10.0.3.9", "10.0.3.8" } },
        // One address of the first network churns: that weighs one point
        // on its network, against the two of a network where two addresses
        // misbehaved once each.
        { "full, one address's churn is one point on its network",
            { { "10.0.1.1", 'o' }, { "10.0.2.1", 'o' }, { "10.0.3.1", 'r' } }, true, -1, 1,
            { "10.0.1.9", "10.0.1.9", "10.0.1.9", "10.0.1.9", "10.0.1.9", "10.0.2.8", "10.0.2.9" } },
        // Networks never seen stand as their blocks do: a block stands worse
        // for how many of its networks misbehave.
        { "full, of networks equally penalised, the block with more misbehaving networks first",
            { { "10.0.1.1", 'o' }, { "10.5.2.1", 'o' }, { "10.6.3.1", 'r' } }, true, -1, 1,
            { "10.5.9.9", "10.5.8.9", "10.6.9.9", "10.6.9.9", "10.6.9.9" } },
        // A network over its share makes room out of its own, places free or
        // not: its oldest without a whole login goes.
        { "over the share: its own oldest",
            { { "10.0.9.1", 'o' }, { "10.0.1.1", 'o' }, { "10.0.1.1", 'W' }, { "10.0.1.1", 'o' }, { "10.0.1.2", 'o' },
                { "10.0.1.3", 'r' } },
            false, -1, 1 },
        { "over the share, full: its own oldest, not the older other",
            repeat({ "10.0.9.1", 'o' }, 1) + repeat({ "10.0.1.1", 'o' }, 4) + repeat({ "10.0.1.1", 'r' }, 1), true, -1,
            1 },
        // Nothing of its own without a login: a whole login waits its turn,
        // however many of its network's wait; anything else goes.
        { "over the share, a part of a login goes", repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.1.9", 'r' }, 1),
            false, -1, 4 },
        // One that has sent nothing yet goes at once, however young: the
        // system held it for its first bytes already.
        { "over the share, a newcomer that sent nothing goes at once",
            repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.1.9", '-' }, 1), false, -1, 4 },
        { "full, another network's connection that sent nothing goes at once",
            { { "10.0.2.1", '-' }, { "10.0.3.1", 'r' } }, true, -1, 0 },
        { "over the share, a clean address's whole login waits",
            repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.1.9", 'w' }, 1), false, -1, -1, { "10.0.1.1" } },
        { "over the share, a penalised address's whole login of a failed name waits",
            repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.1.9", 'w' }, 1), false, -1, -1, { "10.0.1.9" },
            { "10.0.1.1", "10.0.1.1", "10.0.1.1" } },
        { "over twice the share, a clean address's whole login waits",
            repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.1.2", 'w' }, 4) + repeat({ "10.0.1.9", 'w' }, 1), false, -1,
            -1 },
        // Fresh addresses of one /64, each with a new name, many more than
        // the share: a first login among them waits its turn, before and
        // after it came.
        { "fresh addresses of one /64, a first login after them",
            fresh("2001:db8::", 'W', 6) + fresh("2001:db8::", 'n', 6, 30) + fresh("2001:db8::", 'w', 1, 100), false, -1,
            -1 },
        { "fresh addresses of one /24, a first login after them",
            fresh("10.0.1.", 'W', 6) + fresh("10.0.1.", 'n', 6, 30) + fresh("10.0.1.", 'w', 1, 100), false, -1, -1 },
        // With every place taken, the newest of equals goes: the flood's
        // next try, not the login that came before it.
        { "fresh addresses of one /64, full, one more after a first login",
            fresh("2001:db8::", 'W', 6) + fresh("2001:db8::", 'w', 1, 100) + fresh("2001:db8::", 'n', 6, 30), true, -1,
            12 },
        // A verified login never goes: not for its network's share, not
        // when it is suspect, not with every place taken.
        { "over twice the share, a verified login waits for no one",
            repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.1.2", 'w' }, 4) + repeat({ "10.0.1.9", 'V' }, 1), false, -1,
            -1 },
        { "a verified login from a penalised address of a failed name is no suspect",
            repeat({ "10.0.1.1", 'w' }, 8) + repeat({ "10.0.1.1", 'V' }, 1), true, -1, -1, { "10.0.1.1", "10.0.1.1" },
            { "10.0.1.1", "10.0.1.1", "10.0.1.1" } },
        { "full of whole logins, a verified login stays", { { "10.0.9.1", 'W' }, { "10.0.1.1", 'V' } }, true, -1, -1 },
        // With every place taken, the network holding the most makes room
        // out of its waiting whole logins: its worst goes when the
        // newcomer's stands better, else the newcomer; a login being
        // checked never goes.
        { "full, a newcomer's whole login equal to those of the network holding the most goes",
            repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.1.2", 'w' }, 4) + repeat({ "10.0.1.9", 'w' }, 1), true, -1,
            8 },
        { "full, a clean address's whole login takes a penalised one's place",
            repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.1.2", 'W' }, 4) + repeat({ "10.0.1.9", 'w' }, 1), true, -1,
            3, { "10.0.1.1" } },
        { "full, the address with the most points first",
            { { "10.0.1.1", 'W' }, { "10.0.1.2", 'w' }, { "10.0.1.3", 'W' }, { "10.0.1.4", 'W' }, { "10.0.1.5", 'W' },
                { "10.0.1.6", 'W' }, { "10.0.1.7", 'W' }, { "10.0.1.8", 'W' }, { "10.0.1.9", 'w' } },
            true, -1, 1, { "10.0.1.1", "10.0.1.2", "10.0.1.2" } },
        { "full, a name that has not failed takes a failed name's place",
            { { "10.0.1.1", 'w' }, { "10.0.1.2", 'w' }, { "10.0.1.3", 'w' }, { "10.0.1.4", 'w' }, { "10.0.1.5", 'w' },
                { "10.0.1.6", 'w' }, { "10.0.1.7", 'w' }, { "10.0.1.8", 'w' }, { "10.0.1.9", 'n' } },
            true, -1, 7, {}, { "10.0.1.20", "10.0.1.20", "10.0.1.20" } },
        { "full, a login being checked stays", repeat({ "10.0.1.1", 'C' }, 8) + repeat({ "10.0.1.9", 'w' }, 1), true,
            -1, 8, { "10.0.1.1" } },
        // On a flood's very address an operator's name that has not failed
        // there takes the place of a flood's login of a failed name.
        { "full, on a flood's own address, another name takes a failed name's place",
            repeat({ "10.0.1.1", 'w' }, 8) + repeat({ "10.0.1.1", 'n' }, 1), true, -1, 7, {},
            { "10.0.1.1", "10.0.1.1", "10.0.1.1" } },
        { "full, a suspect newcomer takes the place of a worse one",
            repeat({ "10.0.1.1", 'w' }, 4) + repeat({ "10.0.1.9", 'w' }, 1), true, -1, 3,
            { "10.0.1.1", "10.0.1.1", "10.0.1.1", "10.0.1.1" }, { "10.0.1.9", "10.0.1.9", "10.0.1.9" } },
        // A network that holds fewer stands better than its equal holding
        // the most; a penalised one does not.
        { "full, a whole login of a network holding fewer takes a place",
            repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.2.1", 'w' }, 1), true, -1, 3 },
        // Another network's connection whose login is on its way is not
        // the one to go for the network holding the most.
        { "full, the network holding the most gives a whole login, not another's open one",
            repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.2.1", '-' }, 1) + repeat({ "10.0.5.1", 'w' }, 1), true, -1,
            3 },
        { "full, a whole login of a penalised network holding fewer goes",
            repeat({ "10.0.1.1", 'W' }, 4) + repeat({ "10.0.2.1", 'w' }, 1), true, -1, 4, { "10.0.2.9" } },
        // Fresh addresses of an operator's /24, each with a new name: they
        // earn nothing the operator's first login does not.
        { "fresh addresses of one /24 with new names beside a first login",
            { { "10.0.1.11", 'W' }, { "10.0.1.12", 'W' }, { "10.0.1.13", 'W' }, { "10.0.1.14", 'W' },
                { "10.0.1.15", 'w' }, { "10.0.1.16", 'w' }, { "10.0.1.100", 'w' } },
            false, -1, -1, { "10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4", "10.0.1.5" } },
        // Once they have failed, their addresses give their places to it.
        { "fresh addresses of one /24 with new names, full, beside a first login",
            { { "10.0.1.11", 'W' }, { "10.0.1.12", 'W' }, { "10.0.1.13", 'W' }, { "10.0.1.14", 'W' },
                { "10.0.1.15", 'W' }, { "10.0.1.16", 'W' }, { "10.0.1.17", 'W' }, { "10.0.1.18", 'W' },
                { "10.0.1.100", 'w' } },
            true, -1, 7,
            { "10.0.1.11", "10.0.1.12", "10.0.1.13", "10.0.1.14", "10.0.1.15", "10.0.1.16", "10.0.1.17",
                "10.0.1.18" } },
        // An IPv6 /64 is one network; an IPv4 address mapped into IPv6 is
        // the IPv4 one.
        { "one /64",
            { { "2001:db8::1", 'o' }, { "2001:db8::2", 'o' }, { "2001:db8::3", 'o' }, { "2001:db8::4", 'o' },
                { "2001:db8::ffff:1", 'r' } },
            false, -1, 0 },
        { "mapped IPv4",
            { { "::ffff:10.0.1.1", 'o' }, { "10.0.1.2", 'o' }, { "10.0.1.3", 'o' }, { "10.0.1.4", 'o' },
                { "10.0.1.5", 'r' } },
            false, -1, 0 },
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        Scene s(row);
        EXPECT_EQ(s.door.Judge(s.ids.back()), s.at(row.goes));
    }
}

// Who takes a slot: with a slot free, the room's best (a verified login,
// then whole logins before the rest, then the best standing, the earliest);
// with every slot taken, a whole login in the room takes the slot of a
// connection without one; with every slot logged in the room empties.
TEST(Admission, WhoTakesASlot)
{
    // Slots taken, each by a network of its own; from firstOpen on without
    // a login.
    const auto slotsOf = [](char state, int count, int firstOpen = Admission::Slots) {
        std::vector<Peer> peers;
        for (int i = 0; i < count; ++i)
            peers.push_back({ "10.250." + std::to_string(i) + ".1", i >= firstOpen ? 'o' : state });
        return peers;
    };
    const int last = Admission::Slots - 1;
    const std::vector<Row> table = {
        { "none waits", slotsOf('W', 3), false, -1, -1 },
        { "a free slot: the earliest of equals",
            slotsOf('W', 3) + std::vector<Peer> { { "10.0.1.1", 'w' }, { "10.0.2.1", 'w' } }, false, 3, -1 },
        { "a whole login before an earlier part",
            slotsOf('W', 3) + std::vector<Peer> { { "10.0.1.1", 'r' }, { "10.0.2.1", 'w' } }, false, 4, -1 },
        { "a verified login before earlier whole logins",
            slotsOf('W', 3) + std::vector<Peer> { { "10.0.1.1", 'w' }, { "10.0.2.1", 'w' }, { "10.0.3.1", 'V' } },
            false, 5, -1 },
        { "a verified login from a penalised network",
            slotsOf('W', 3) + std::vector<Peer> { { "10.0.2.1", 'w' }, { "10.0.1.1", 'V' } }, false, 4, -1,
            { "10.0.1.9", "10.0.1.8", "10.0.1.7" } },
        { "the least penalised network before the earlier",
            slotsOf('W', 3) + std::vector<Peer> { { "10.0.1.1", 'w' }, { "10.0.2.1", 'w' } }, false, 4, -1,
            { "10.0.1.9" } },
        // Within a network, what an address did weighs on it alone.
        { "within a network, a clean address before a penalised one",
            slotsOf('W', 3) + std::vector<Peer> { { "10.0.1.1", 'w' }, { "10.0.1.2", 'w' } }, false, 4, -1,
            { "10.0.1.1" } },
        // An account logged in once from an address lends it nothing: a
        // verified address that keeps failing stands behind a clean first
        // login.
        { "a verified address that keeps failing against a clean first login",
            slotsOf('W', 3) + std::vector<Peer> { { "10.0.1.1", 'w' }, { "10.0.2.1", 'w' } }, false, 4, -1,
            { "10.0.1.1", "10.0.1.1", "10.0.1.2" } },
        // A neighbour churning on the operators' /24 weighs a point on it,
        // no more, against networks whose addresses fail.
        { "a network penalised by one address's churn",
            slotsOf('W', 3) + std::vector<Peer> { { "10.0.2.1", 'w' }, { "10.0.3.1", 'w' }, { "10.0.1.1", 'w' } },
            false, 5, -1,
            { "10.0.1.99", "10.0.1.99", "10.0.1.99", "10.0.1.99", "10.0.1.99", "10.0.1.99", "10.0.2.7", "10.0.2.8",
                "10.0.3.7", "10.0.3.8" } },
        { "a network of a penalised block after a later one of a clean block",
            slotsOf('W', 3) + std::vector<Peer> { { "10.5.2.1", 'w' }, { "10.6.2.1", 'w' } }, false, 4, -1,
            { "10.5.9.9" } },
        { "the network's own points before its block's",
            slotsOf('W', 3) + std::vector<Peer> { { "10.6.1.1", 'w' }, { "10.5.2.1", 'w' } }, false, 4, -1,
            { "10.6.1.9", "10.5.9.9", "10.5.8.9", "10.5.7.9" } },
        // Every slot taken.
        { "every slot whole, none seated", slotsOf('W', Admission::Slots) + std::vector<Peer> { { "10.0.1.1", 'w' } },
            false, -1, -1 },
        { "a whole login takes the slot of one without",
            slotsOf('W', Admission::Slots, last) + std::vector<Peer> { { "10.0.1.1", 'r' }, { "10.0.2.1", 'w' } },
            false, Admission::Slots + 1, last },
        // A verified login takes the slot of the worst waiting whole login
        // (of equal networks, the oldest's); one being checked stays.
        { "every slot whole: a verified login takes the oldest one's slot",
            slotsOf('W', Admission::Slots) + std::vector<Peer> { { "10.0.1.1", 'w' }, { "10.0.2.1", 'V' } }, false,
            Admission::Slots + 1, 0 },
        { "every slot whole: a verified login takes a penalised one's slot",
            slotsOf('W', Admission::Slots) + std::vector<Peer> { { "10.0.2.1", 'V' } }, false, Admission::Slots, 5,
            { "10.250.5.1" } },
        { "every slot being checked or logged in: a verified login waits",
            slotsOf('C', 4) + slotsOf('L', Admission::Slots - 4) + std::vector<Peer> { { "10.0.2.1", 'V' } }, false, -1,
            -1 },
        { "a part of a login takes no one's slot",
            slotsOf('W', Admission::Slots, last) + std::vector<Peer> { { "10.0.1.1", 'r' } }, false, -1, -1 },
        { "every slot logged in: the room goes",
            slotsOf('L', Admission::Slots) + std::vector<Peer> { { "10.0.1.1", 'w' } }, false, -1, Admission::Slots },
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        Scene s(row);
        const Admission::Seating seating = s.door.NextSeating();
        EXPECT_EQ(seating.seat, s.at(row.seat));
        EXPECT_EQ(seating.goes, s.at(row.goes));
    }
}

// The door's counts follow each connection's life: the intake refuses while
// every slot is logged in and takes a newcomer to judge it otherwise, the
// room full of whole logins too; a connection that leaves frees its place.
TEST(Admission, TheIntakeFollowsThePlaces)
{
    Door d;
    EXPECT_EQ(d.door.ToTakeIn(), Admission::Intake::Take);
    d.fillAllBut({});
    EXPECT_EQ(d.door.InSlots(), Admission::Slots);
    EXPECT_EQ(d.door.InRoom(), Admission::RoomSize);
    EXPECT_EQ(d.door.ToTakeIn(), Admission::Intake::Refuse) << "every slot logged in";
    d.door.SetStage(1, Stage::Login);
    EXPECT_EQ(d.door.ToTakeIn(), Admission::Intake::Take) << "the room full of whole logins";
    d.door.Remove(Admission::Slots + 1);
    EXPECT_EQ(d.door.InRoom(), Admission::RoomSize - 1);
    d.door.SetStage(1, Stage::LoggedIn);
    d.now += 5000;
    d.door.SetStage(1, Stage::Slot);
    EXPECT_EQ(d.door.NotLoggedInSinceMs(1), d.now) << "logged out: its login time runs from now";
}

// An address's points come from its connections' ends and its wrong
// passwords and fade: halved every half-life, gone after a while. Its
// network gets a point only when the address had none, its block only when
// the network had none. A verified password earns nothing.
TEST(Admission, PenaltiesCountPerAddressAndFade)
{
    Admission door;
    qint64 now = 0;
    door.SetClock([&now] { return now; });
    const QHostAddress a(QStringLiteral("10.0.1.1"));
    const QHostAddress sameNetwork(QStringLiteral("10.0.1.200"));
    const QHostAddress sameBlock(QStringLiteral("10.0.7.1"));
    for (int i = 0; i < 4; ++i)
        door.Penalise(a);
    EXPECT_EQ(door.AddressPenalty(a), 4);
    EXPECT_EQ(door.SourcePenalty(sameNetwork), 1) << "one address, one point on its network";
    EXPECT_EQ(door.AddressPenalty(sameNetwork), 0);
    EXPECT_EQ(door.BlockPenalty(sameBlock), 1);
    door.Penalise(sameNetwork);
    EXPECT_EQ(door.SourcePenalty(a), 2) << "two addresses";
    EXPECT_EQ(door.BlockPenalty(sameBlock), 1) << "one network";
    door.Penalise(sameBlock);
    EXPECT_EQ(door.BlockPenalty(a), 2) << "two networks";
    EXPECT_EQ(door.SourcePenalty(QHostAddress(QStringLiteral("10.0.2.1"))), 0);
    now += Admission::PenaltyHalfLifeMs;
    EXPECT_EQ(door.AddressPenalty(a), 2);
    EXPECT_EQ(door.SourcePenalty(a), 1);
    now += 2 * Admission::PenaltyHalfLifeMs;
    EXPECT_EQ(door.AddressPenalty(a), 0);
    EXPECT_EQ(door.SourcePenalty(a), 0);
    // Once its points are gone the address counts again.
    door.Penalise(a);
    EXPECT_EQ(door.SourcePenalty(a), 1);
    // A wrong password counts too; a right one takes nothing away.
    const QHostAddress b(QStringLiteral("10.0.3.1"));
    const Admission::Login login = Admission::LoginOf(b, QStringLiteral("alice"));
    door.Enqueue(login, [] { return true; });
    door.Finished(login, true);
    EXPECT_EQ(door.AddressPenalty(b), 1);
    door.Enqueue(login, [] { return true; });
    door.Finished(login, false);
    EXPECT_EQ(door.AddressPenalty(b), 1) << "credit for a verified login only, never for an address";
}

// What a connection's end weighs: one not logged in that ends by itself
// gives its address a point, unless its login time ran out while its whole
// login waited on the server.
TEST(Admission, WhatAnEndWeighs)
{
    struct Row {
        const char* what;
        char state;
        Admission::End how;
        int points;
    };
    using End = Admission::End;
    const Row table[] = {
        { "closed by its peer before it sent anything", '-', End::PeerClosed, 1 },
        { "closed by its peer with its whole login in the room", 'w', End::PeerClosed, 1 },
        { "closed by its peer, logged in", 'L', End::PeerClosed, 0 },
        { "silent with a part of a login", 'r', End::Silent, 1 },
        { "silent, logged in", 'L', End::Silent, 0 },
        { "its login time out with nothing", '-', End::LoginLate, 1 },
        { "its login time out with a part of a login in a slot", 'o', End::LoginLate, 1 },
        { "its login time out with its whole login in the room", 'w', End::LoginLate, 0 },
        { "its login time out waiting for its check", 'W', End::LoginLate, 0 },
        { "its login time out in its check", 'C', End::LoginLate, 0 },
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        Door d;
        const int id = d.add({ "10.0.1.1", row.state });
        d.door.Ends(id, row.how);
        d.door.Remove(id);
        EXPECT_EQ(d.door.AddressPenalty(QHostAddress(QStringLiteral("10.0.1.1"))), row.points);
        EXPECT_EQ(d.door.SourcePenalty(QHostAddress(QStringLiteral("10.0.1.1"))), row.points);
    }
}

TEST(Admission, AnAddressCountsInItsNetworkAndItsBlock)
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
    Admission door;
    door.Penalise(QHostAddress(QStringLiteral("::ffff:10.7.200.3")));
    EXPECT_EQ(door.AddressPenalty(QHostAddress(QStringLiteral("10.7.200.3"))), 1) << "mapped is the IPv4 address";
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

// The checks leave a core to the event loop, which takes the newcomers:
// on the cores the server may run on, as many checks at once as cores but
// one, at least one and at most the limit.
TEST(Admission, TheChecksLeaveTheEventLoopACore)
{
    cpu_set_t own;
    ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &own))
            cpus.push_back(cpu);
    }
    const struct {
        int cores;
        int checks;
    } cases[] = { { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 6, Admission::MaxChecksRunningLimit } };
    for (const auto& c : cases) {
        if (c.cores > int(cpus.size()))
            continue;
        SCOPED_TRACE(c.cores);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int i = 0; i < c.cores; ++i)
            CPU_SET(cpus[std::size_t(i)], &some);
        ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
        const int checks = Admission().MaxChecksRunning();
        ASSERT_EQ(::sched_setaffinity(0, sizeof own, &own), 0);
        EXPECT_EQ(checks, c.checks);
    }
}

TEST_F(Checks, AtMostTwoOfOneNetworkRunAndTheRestWaitInOrder)
{
    enqueue(A, QStringLiteral("a1"));
    enqueue(A2, QStringLiteral("a2"));
    enqueue(A, QStringLiteral("a3"));
    enqueue(A2, QStringLiteral("a4"));
    enqueue(B, QStringLiteral("b1"));
    EXPECT_EQ(started, (QStringList { "a1", "a2", "b1" })) << "another network is not held up";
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

// The order of the waiting checks, one place free at a time: the network
// with the fewest misbehaving addresses, then the block with the fewest
// misbehaving networks, then the address with the fewest points, then the
// earliest. An address from which a password was verified stands as any.
TEST_F(Checks, TheBestStandingIsCheckedFirst)
{
    door.SetMaxChecksRunning(1);
    const Admission::Login blocker = from("10.0.9.1");
    enqueue(blocker, QStringLiteral("blocker"));
    // 10.0.1.0/24: two addresses misbehaved, one of them often;
    // 10.0.2.0/24: one; 10.7.0.0/16 is a clean block.
    for (int i = 0; i < 5; ++i)
        door.Penalise(QHostAddress(QStringLiteral("10.0.1.1")));
    door.Penalise(QHostAddress(QStringLiteral("10.0.1.2")));
    door.Penalise(QHostAddress(QStringLiteral("10.0.2.1")));
    door.Succeeded(from("10.0.1.50", "carol"));
    struct Row {
        const char* label;
        Admission::Login login;
    };
    const Row rows[] = {
        { "penalised address of the worst network", from("10.0.1.1") },
        { "clean address of the worst network", from("10.0.1.3") },
        { "clean network, earliest", from("10.0.3.1", "bob") },
        { "penalised network", from("10.0.2.2") },
        { "verified address in the worst network", from("10.0.1.50", "carol") },
        { "clean network, latest", from("10.0.4.1", "dave") },
        { "clean network of a clean block", from("10.7.0.1", "erin") },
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
        (QStringList { "blocker", "clean network of a clean block", "clean network, earliest", "clean network, latest",
            "penalised network", "clean address of the worst network", "verified address in the worst network",
            "penalised address of the worst network" }));
}

// A name that has failed from a network waits, from its own arrival, a
// delay that grows with its failures up to a limit; failures of others
// after it came do not move it on. A name that never failed there, or one
// that succeeded since, goes at once.
// Within a flooded network, fresh addresses with the flood's failed names
// and an operator's first login of its own name: its merit is better, and
// it is checked before the flood's logins that came (and fell due) before
// it.
TEST_F(Checks, WithinAFloodedNetworkANameThatHasNotFailedIsCheckedFirst)
{
    door.SetMaxChecksRunning(1);
    for (int i = 0; i < Admission::FreeFailures; ++i)
        door.Finished(from("10.0.5.9", "flood"), true);
    const Admission::Login blocker = from("10.0.9.1");
    enqueue(blocker, QStringLiteral("blocker"));
    enqueue(from("10.0.5.20", "flood"), QStringLiteral("flood, earlier"));
    enqueue(from("10.0.5.21", "flood"), QStringLiteral("flood, later"));
    now += 1000;
    enqueue(from("10.0.5.30", "operator"), QStringLiteral("operator"));
    door.Finished(blocker, false);
    door.Finished(from("10.0.5.30", "operator"), false);
    EXPECT_EQ(started, (QStringList { "blocker", "operator", "flood, earlier" }));
}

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

// A network remembers a few failed names: ever-new names beyond them
// neither wait nor make another name wait, and a name failing often stays
// counted however many others fail beside it.
TEST_F(Checks, EverNewFailedNamesMakeNoOtherNameWait)
{
    for (int i = 0; i < 5; ++i)
        door.Finished(from("10.0.1.10", "alice"), true);
    for (int i = 0; i < 3 * Admission::MaxFailedNames; ++i)
        door.Finished(from("10.0.1.11", QStringLiteral("new%1").arg(i).toLatin1()), true);
    EXPECT_EQ(door.NameFailures(A.source, QStringLiteral("alice")), 5);
    EXPECT_EQ(door.NameFailures(A.source, QStringLiteral("new0")), 0) << "the fewest failures made way";
    EXPECT_EQ(door.NameFailures(A.source, QStringLiteral("operator")), 0);
    enqueue(from("10.0.1.12", "operator"), QStringLiteral("operator"));
    EXPECT_EQ(started, QStringList { "operator" }) << "a name that never failed here goes at once";
    enqueue(from("10.0.1.12", "alice"), QStringLiteral("alice"));
    EXPECT_EQ(started, QStringList { "operator" }) << "alice waits";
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
    for (int i = 0; i < int(Admission::MaxPoints) + 1000; ++i)
        door.Penalise(QHostAddress(quint32(0x0b000000 + i)));
    EXPECT_LE(door.PointsRemembered(), Admission::MaxPoints + 3);
    EXPECT_LE(door.SourcesRemembered(), Admission::MaxSources + 1);
}
