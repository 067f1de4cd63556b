#include "CMessageServer.h"
#include "CNetMessage.h"
#include "MessageDecoder.h"
#include "MessageIds.h"
#include "MessageTestSupport.h"
#include "StalledPeer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace qor::proto;

namespace {

// The owner side: records every callback and lets a test act inside one.
// These tests follow silent connections as the door takes them in: the
// system's wait for a connection's first bytes is left out (the tests
// against the whole server keep it).
class RecordingServer : public CMessageServer
{
public:
    RecordingServer() { SetFirstBytesWait(0); }

    struct Disconnect {
        int id;
        int reason;
    };

    std::vector<int> connected;
    std::vector<std::pair<int, CNetMessage>> messages;
    std::vector<Disconnect> disconnected;
    std::vector<std::pair<int, long>> pings;
    std::function<void(int, const CNetMessage&)> onMessage;
    std::function<bool()> canAccept;
    std::function<void(int)> onConnect;
    // OnLoginGivenUp: the id and whether its login had come.
    std::vector<std::pair<int, bool>> givenUp;

protected:
    bool CanAcceptClient() override { return canAccept ? canAccept() : CMessageServer::CanAcceptClient(); }
    void OnClientConnect(int id) override
    {
        connected.push_back(id);
        if (onConnect)
            onConnect(id);
    }
    void OnClientMessage(int id, const CNetMessage& message) override
    {
        messages.emplace_back(id, message);
        if (onMessage)
            onMessage(id, message);
    }
    void OnClientDisconnect(int id, int reason) override { disconnected.push_back({ id, reason }); }
    void OnClientPing(int id, long elapsedMs) override { pings.emplace_back(id, elapsedMs); }
    void OnLoginGivenUp(int id, bool loginSent) override { givenUp.emplace_back(id, loginSent); }
    void OnClientNotReading(int id, qint64 unsentBytes) override
    {
        notReading.emplace_back(id, unsentBytes);
        // Still there to look at, as the owner is promised.
        EXPECT_TRUE(HasConnection(id));
    }

public:
    std::vector<std::pair<int, qint64>> notReading;
};

// A client as the control would be: a socket and everything it received.
class TestClient
{
public:
    // From the loopback address, or from another one of 127.0.0.0/8 when
    // given (a peer of its own to the server).
    explicit TestClient(int port, const QHostAddress& from = {})
        : m_socket(std::make_unique<QTcpSocket>())
    {
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { m_received += m_socket->readAll(); });
        if (!from.isNull())
            m_socket->bind(from, 0);
        m_socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    }

    bool waitConnected()
    {
        return qortest::waitUntil([this] { return m_socket->state() == QAbstractSocket::ConnectedState; });
    }
    bool waitClosed()
    {
        return qortest::waitUntil([this] { return m_socket->state() == QAbstractSocket::UnconnectedState; });
    }
    bool waitBytes(qsizetype count)
    {
        return qortest::waitUntil([this, count] { return m_received.size() >= count; });
    }
    void sendRaw(const QByteArray& bytes)
    {
        m_socket->write(bytes);
        m_socket->flush();
    }
    void send(const CNetMessage& message) { sendRaw(message.Encode()); }

    // The messages decoded from what has been received so far.
    std::vector<CNetMessage> messages() const { return qortest::decodeAll(m_received); }

    // Sends a client ping and waits for its echo: proof the connection is
    // still served.
    bool pingEchoed()
    {
        CNetMessage ping(MSG_SYS_CLIENT_PING);
        ping.AddValue(long(0x12345678));
        const QByteArray bytes = ping.Encode();
        const qsizetype before = m_received.size();
        send(ping);
        return waitBytes(before + bytes.size()) && m_received.mid(before) == bytes;
    }

    QTcpSocket& socket() { return *m_socket; }
    const QByteArray& received() const { return m_received; }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_received;
};

int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// The TCP_NODELAY option of this process's TCP socket with that local port
// and that peer port, as the kernel has it; -1 when there is no such socket.
int noDelayOf(int localPort, int peerPort)
{
    const QStringList fds
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        struct stat st {
        };
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage local {};
        sockaddr_storage peer {};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0
            || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || portOf(local) != localPort
            || portOf(peer) != peerPort)
            continue;
        int value = 0;
        socklen_t size = sizeof value;
        return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0 ? (value ? 1 : 0) : -1;
    }
    return -1;
}

CNetMessage textMessage(const QString& text)
{
    CNetMessage m(MSG_TEXT);
    m.AddValue(text);
    return m;
}

// A whole login, as the door tells one from anything else.
CNetMessage loginMessage(const QString& name = QStringLiteral("someone"))
{
    CNetMessage m(MSG_LOGIN);
    m.AddValue(name);
    return m;
}

class MessageServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.StartListening(0)); }

    // Connects a client and waits until the server has taken it.
    TestClient& connectClient(const QHostAddress& from = {})
    {
        const std::size_t before = server.connected.size();
        clients.push_back(std::make_unique<TestClient>(server.GetPort(), from));
        EXPECT_TRUE(clients.back()->waitConnected());
        EXPECT_TRUE(qortest::waitUntil([&] { return server.connected.size() == before + 1; }));
        return *clients.back();
    }

    RecordingServer server;
    std::vector<std::unique_ptr<TestClient>> clients;
};

} // namespace

TEST_F(MessageServerTest, ListensOnAFreePortAndRefusesASecondStart)
{
    EXPECT_TRUE(server.IsListening());
    const int port = server.GetPort();
    EXPECT_GT(port, 0);
    TestClient& a = connectClient();
    TestClient& b = connectClient();

    EXPECT_FALSE(server.StartListening(0));
    EXPECT_FALSE(server.StartListening(port));
    EXPECT_TRUE(server.IsListening());
    EXPECT_EQ(server.GetPort(), port);
    EXPECT_EQ(server.GetConnectionCount(), 2);
    EXPECT_TRUE(a.pingEchoed());
    EXPECT_TRUE(b.pingEchoed());
    // The listener still takes new connections.
    EXPECT_TRUE(connectClient().pingEchoed());
}

TEST_F(MessageServerTest, PortInUseFails)
{
    RecordingServer other;
    EXPECT_FALSE(other.StartListening(server.GetPort()));
    EXPECT_FALSE(other.IsListening());
    EXPECT_EQ(other.GetPort(), -1);
}

TEST_F(MessageServerTest, ClientPingIsEchoedWithItsTickOnly)
{
    // A ping as the control sends it comes back byte for byte; whatever
    // else a ping carries stays behind, so a peer cannot make the server
    // hold a large echo for it.
    CNetMessage plain(MSG_SYS_CLIENT_PING);
    plain.AddValue(long(-123456));
    CNetMessage padded = plain;
    padded.AddValue(QStringLiteral("extra value"));
    padded.AddValue(QByteArray(1 << 20, 'x'));
    CNetMessage textOnly(MSG_SYS_CLIENT_PING);
    textOnly.AddValue(QString(300000, QLatin1Char('t')));
    const struct {
        const char* name;
        CNetMessage ping;
        CNetMessage echo;
    } cases[] = {
        { "the control's ping", plain, plain },
        { "a tick and a megabyte", padded, plain },
        { "no tick, a long text", textOnly, CNetMessage(MSG_SYS_CLIENT_PING) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient& client = connectClient();
        const QByteArray echo = c.echo.Encode();
        client.send(c.ping);
        ASSERT_TRUE(client.waitBytes(echo.size()));
        qortest::spinFor(std::chrono::milliseconds(20));
        EXPECT_EQ(client.received(), echo);
    }
    EXPECT_TRUE(server.messages.empty());
}

// What the server holds for a peer that takes nothing is bounded: the
// write that would take its unsent bytes over the bound cuts it, and the
// owner is told before it goes.
TEST_F(MessageServerTest, APeerThatTakesNothingIsCutAtTheUnsentBound)
{
    qortest::StalledPeer peer(quint16(server.GetPort()));
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(qortest::waitUntil([&] { return server.connected.size() == 1; }));
    const int id = server.connected.back();
    CNetMessage block(MSG_TEXT);
    block.AddValue(QByteArray(64 * 1024, 'b'));
    const qint64 blockBytes = block.Encode().size();
    int sent = 0;
    while (sent < 1000 && server.SendToClient(id, block))
        ++sent;
    EXPECT_EQ(sent, int(CClientConnection::MaxUnsentBytes / blockBytes));
    ASSERT_EQ(server.notReading.size(), 1u);
    EXPECT_EQ(server.notReading[0].first, id);
    EXPECT_GT(server.notReading[0].second, CClientConnection::MaxUnsentBytes - blockBytes);
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0].id, id);
    EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_SEND_FAILED);
    EXPECT_EQ(server.GetConnectionCount(), 0);
    EXPECT_EQ(server.GetUnsentBytes(id), 0);
    EXPECT_TRUE(qortest::waitUntil([&] { return peer.ended(); }));
    // Others are served as before.
    EXPECT_TRUE(connectClient().pingEchoed());
}

// A peer that stops taking what it is sent is cut once none of it has gone
// out for the stall limit, however little waits; one that takes some, even
// slowly, is not.
TEST(MessageServerStall, APeerThatStopsTakingIsCutAfterTheStallLimit)
{
    RecordingServer server;
    qint64 now = 1000000;
    server.SetClock([&] { return now; });
    ASSERT_TRUE(server.StartListening(0));
    qortest::StalledPeer peer(quint16(server.GetPort()));
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(qortest::waitUntil([&] { return server.connected.size() == 1; }));
    const int id = server.connected.back();
    // Written until bytes wait on the server's side after the system has
    // taken all it will.
    CNetMessage block(MSG_TEXT);
    block.AddValue(QByteArray(256 * 1024, 'b'));
    const auto fill = [&] {
        for (int i = 0; i < 200 && server.GetUnsentBytes(id) < 512 * 1024; ++i) {
            ASSERT_TRUE(server.SendToClient(id, block));
            qortest::spinFor(std::chrono::milliseconds(5));
        }
        ASSERT_GE(server.GetUnsentBytes(id), 512 * 1024);
        ASSERT_LT(server.GetUnsentBytes(id), CClientConnection::MaxUnsentBytes);
    };
    ASSERT_NO_FATAL_FAILURE(fill());

    const qint64 step = CClientConnection::MaxOutputStallMs - 1000;
    server.CheckIdleConnections(now);
    now += step;
    server.CheckIdleConnections(now);
    EXPECT_TRUE(server.HasConnection(id));
    // The peer takes some: the limit runs again from here.
    const qint64 waiting = server.GetUnsentBytes(id);
    ASSERT_TRUE(qortest::waitUntil(
        [&] {
            peer.drain();
            return server.GetUnsentBytes(id) < waiting;
        },
        std::chrono::seconds(20)));
    // It may have taken all; more waits again.
    ASSERT_NO_FATAL_FAILURE(fill());
    now += step;
    server.CheckIdleConnections(now);
    EXPECT_TRUE(server.HasConnection(id)) << "it took some within the limit";
    EXPECT_TRUE(server.notReading.empty());
    now += 2000;
    server.CheckIdleConnections(now);
    EXPECT_FALSE(server.HasConnection(id));
    ASSERT_EQ(server.notReading.size(), 1u);
    EXPECT_EQ(server.notReading[0].first, id);
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_SEND_FAILED);
    EXPECT_TRUE(qortest::waitUntil([&] { return peer.ended(); }));
}

TEST_F(MessageServerTest, MessagesToAClientAreNotHeldBackForItsAcknowledgement)
{
    // A quiet client acknowledges late; the server's side of every
    // connection must send each message at once, whatever is unacknowledged.
    TestClient& first = connectClient();
    TestClient& second = connectClient();
    for (TestClient* client : { &first, &second }) {
        const int clientPort = client->socket().localPort();
        EXPECT_EQ(noDelayOf(server.GetPort(), clientPort), 1);
        // The client's own end keeps the system's default: the lookup
        // tells the two ends apart.
        EXPECT_EQ(noDelayOf(clientPort, server.GetPort()), 0);
    }
}

TEST_F(MessageServerTest, ClientCloseIsAnsweredWithDropAndTheSocketCloses)
{
    TestClient& client = connectClient();
    TestClient& other = connectClient();
    client.send(CNetMessage(MSG_SYS_CLIENT_CLOSE));

    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.received(), CNetMessage(MSG_SYS_DROP_CLIENT).Encode());
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0].id, 1);
    EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_CLIENT_CLOSED);
    EXPECT_EQ(server.GetConnectionCount(), 1);
    EXPECT_TRUE(other.pingEchoed());
    EXPECT_TRUE(server.messages.empty());
}

TEST_F(MessageServerTest, WithEveryoneLoggedInTheTwentyFirstConnectionIsClosedWithoutAByte)
{
    for (int i = 0; i < MAX_CLIENTS; ++i)
        connectClient(QHostAddress(QStringLiteral("127.0.%1.1").arg(i + 1)));
    ASSERT_EQ(server.GetConnectionCount(), MAX_CLIENTS);
    for (int id = 1; id <= MAX_CLIENTS; ++id)
        ASSERT_TRUE(server.SetConnectionLoggedIn(id, true));

    TestClient extra(server.GetPort());
    ASSERT_TRUE(extra.waitClosed());
    qortest::spinFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(extra.received().isEmpty());
    EXPECT_EQ(server.GetConnectionCount(), MAX_CLIENTS);
    EXPECT_EQ(server.connected.size(), std::size_t(MAX_CLIENTS));
    EXPECT_TRUE(server.disconnected.empty());
    EXPECT_TRUE(clients.front()->pingEchoed());
    EXPECT_TRUE(clients.back()->pingEchoed());

    // A refused connection got no id: once there is room the next is 21.
    clients.front()->send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
    ASSERT_TRUE(clients.front()->waitClosed());
    connectClient();
    EXPECT_EQ(server.connected.back(), MAX_CLIENTS + 1);
}

// With every slot taken, a newcomer whose whole login came displaces the
// oldest connection that has not logged in (each from a network of its
// own); that one gets the drop message an idle connection gets. A newcomer
// that has sent no login waits in the room and displaces nobody.
TEST_F(MessageServerTest, ANewcomerDisplacesTheOldestConnectionNotLoggedIn)
{
    struct Case {
        const char* name;
        std::vector<int> loggedIn; // ids logged in before the newcomer comes
        int displaced;
    };
    const std::vector<Case> cases = {
        { "nobody logged in", {}, 1 },
        { "the oldest ones logged in", { 1, 2, 3 }, 4 },
        { "only the newest waits",
            [] {
                std::vector<int> ids;
                for (int id = 1; id < MAX_CLIENTS; ++id)
                    ids.push_back(id);
                return ids;
            }(),
            MAX_CLIENTS },
    };
    const auto own = [](int i) { return QHostAddress(QStringLiteral("127.0.%1.1").arg(i + 1)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.StopListening();
        clients.clear();
        server.connected.clear();
        server.disconnected.clear();
        ASSERT_TRUE(server.StartListening(0));
        for (int i = 0; i < MAX_CLIENTS; ++i)
            connectClient(own(i));
        const int firstId = server.connected.front();
        for (int offset : c.loggedIn)
            ASSERT_TRUE(server.SetConnectionLoggedIn(firstId + offset - 1, true));

        connectClient(own(MAX_CLIENTS + 1));
        EXPECT_TRUE(server.disconnected.empty()) << "nothing sent: it waits in the room";
        EXPECT_EQ(server.GetWaitingCount(), 1);
        clients.pop_back();
        ASSERT_TRUE(qortest::waitUntil([&] { return server.GetWaitingCount() == 0; }));
        server.disconnected.clear();

        connectClient(own(MAX_CLIENTS));
        clients.back()->send(loginMessage());
        ASSERT_TRUE(qortest::waitUntil([&] { return !server.disconnected.empty(); }));
        EXPECT_EQ(server.GetConnectionCount(), MAX_CLIENTS);
        ASSERT_EQ(server.disconnected.size(), 1u);
        EXPECT_EQ(server.disconnected[0].id, firstId + c.displaced - 1);
        EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_NORMAL);
        TestClient& displaced = *clients[std::size_t(c.displaced - 1)];
        ASSERT_TRUE(displaced.waitClosed());
        EXPECT_EQ(displaced.received(), CNetMessage(MSG_SYS_DROP_CLIENT).Encode());
        EXPECT_EQ(server.connected.back(), firstId + MAX_CLIENTS + 1);
        EXPECT_TRUE(clients.back()->pingEchoed());
        EXPECT_TRUE(clients[c.displaced == 1 ? 1 : 0]->pingEchoed());
    }
}

// A source holds a few connections not logged in, slots free or not: its
// newcomer beyond them displaces its own oldest, never another source's; a
// connection whose login is being checked never goes; with only such ones
// left, the newcomer itself goes with the drop message.
TEST_F(MessageServerTest, ASourceOverItsShareMakesRoomOutOfItsOwn)
{
    const QHostAddress flood(QStringLiteral("127.0.0.2"));
    const QHostAddress floodNeighbour(QStringLiteral("127.0.0.3"));
    connectClient(QHostAddress(QStringLiteral("127.0.1.3")));
    connectClient(QHostAddress(QStringLiteral("127.0.2.4")));
    for (int i = 0; i < Admission::Share; ++i)
        connectClient(i % 2 ? flood : floodNeighbour);
    const int firstFlood = 3;
    ASSERT_TRUE(server.SetLoginBeingChecked(firstFlood, true));
    EXPECT_TRUE(server.disconnected.empty()) << "within its share";

    const auto displacedBy = [&](const QHostAddress& from) {
        server.disconnected.clear();
        connectClient(from);
        EXPECT_EQ(server.disconnected.size(), 1u);
        return server.disconnected.empty() ? 0 : server.disconnected.front().id;
    };
    EXPECT_EQ(displacedBy(flood), firstFlood + 1) << "its oldest not being checked";
    EXPECT_EQ(displacedBy(floodNeighbour), firstFlood + 2) << "its /24 is one source";
    EXPECT_TRUE(clients[0]->pingEchoed());
    EXPECT_TRUE(clients[1]->pingEchoed());
    EXPECT_TRUE(server.HasConnection(firstFlood));
    EXPECT_EQ(server.GetConnectionCount(), 2 + Admission::Share);

    // Every one of its connections being checked: its newcomer goes.
    for (int id : server.connected) {
        if (id > 2 && server.HasConnection(id)) {
            ASSERT_TRUE(server.SetLoginBeingChecked(id, true));
        }
    }
    server.disconnected.clear();
    TestClient extra(server.GetPort(), flood);
    ASSERT_TRUE(extra.waitClosed());
    EXPECT_EQ(extra.received(), CNetMessage(MSG_SYS_DROP_CLIENT).Encode());
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0].id, server.connected.back()) << "the newcomer";
}

// With every slot taken, the network with points against it makes room
// first among networks holding as many, the one with more misbehaving
// addresses before the one with fewer, however new their connections are.
TEST_F(MessageServerTest, WithEverySlotTakenAPenalisedSourceMakesRoomFirst)
{
    for (int i = 0; i < MAX_CLIENTS; ++i)
        connectClient(QHostAddress(QStringLiteral("127.0.%1.1").arg(i + 1)));
    // Two addresses of one network misbehaved, one of another.
    server.Door().Penalise(QHostAddress(QStringLiteral("127.0.18.9")));
    server.Door().Penalise(QHostAddress(QStringLiteral("127.0.18.8")));
    server.Door().Penalise(QHostAddress(QStringLiteral("127.0.12.9")));
    const auto displacedBy = [&](const QHostAddress& from) {
        server.disconnected.clear();
        connectClient(from).send(loginMessage());
        EXPECT_TRUE(qortest::waitUntil([&] { return !server.disconnected.empty(); }));
        EXPECT_EQ(server.disconnected.size(), 1u);
        return server.disconnected.empty() ? 0 : server.disconnected.front().id;
    };
    EXPECT_EQ(displacedBy(QHostAddress(QStringLiteral("127.0.30.1"))), 18);
    EXPECT_EQ(displacedBy(QHostAddress(QStringLiteral("127.0.31.1"))), 12);
    EXPECT_EQ(displacedBy(QHostAddress(QStringLiteral("127.0.32.1"))), 1) << "then the oldest";
}

namespace {

// An owner that holds a connection on its first message, as the server
// does with a login until it is decided.
class HoldingServer : public RecordingServer
{
public:
    HoldingServer()
    {
        onMessage = [this](int id, const CNetMessage&) { HoldConnection(id); };
    }
};

// Every slot taken, one after the other (ids 1 to MAX_CLIENTS), each by a
// client of a /24 of its own; the ones from the id given on log in. Fewer
// clients come back when a slot was not taken in time.
std::vector<std::unique_ptr<TestClient>> takeEverySlot(HoldingServer& server, int firstLoggedIn)
{
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < MAX_CLIENTS; ++i) {
        clients.push_back(
            std::make_unique<TestClient>(server.GetPort(), QHostAddress(QStringLiteral("127.0.%1.1").arg(i + 1))));
        if (!qortest::waitUntil([&] { return int(server.connected.size()) == i + 1; }))
            return {};
    }
    for (int id = firstLoggedIn; id <= MAX_CLIENTS; ++id) {
        if (!server.SetConnectionLoggedIn(id, true))
            return {};
    }
    return clients;
}

} // namespace

// A login that came with a newcomer's connection is taken in before the
// choice: with every slot taken, its whole login takes the slot of the oldest
// connection without one. A part of a login is no login: such a newcomer
// waits in the room and takes no one's slot. The one told it goes learns
// whether its login had come.
TEST(MessageServerDoor, ALoginThatCameWithItsConnectionCountsAPartOfOneDoesNot)
{
    HoldingServer server;
    ASSERT_TRUE(server.StartListening(0));
    // All but the two oldest log in.
    const auto clients = takeEverySlot(server, 3);
    ASSERT_EQ(clients.size(), std::size_t(MAX_CLIENTS));
    std::vector<int> fds;
    const QByteArray login = loginMessage().Encode();
    const auto newcomer = [&](const char* from, const QByteArray& bytes) {
        server.disconnected.clear();
        server.givenUp.clear();
        const std::size_t before = server.connected.size();
        fds.push_back(qortest::rawConnect(server.GetPort(), QHostAddress(QString::fromLatin1(from)), bytes));
        EXPECT_GE(fds.back(), 0);
        EXPECT_TRUE(qortest::waitUntil([&] { return server.connected.size() == before + 1; }));
    };
    newcomer("127.0.40.1", login);
    ASSERT_TRUE(qortest::waitUntil([&] { return !server.disconnected.empty(); }));
    EXPECT_EQ(server.disconnected.front().id, 1) << "its login came with it: the oldest open goes";
    EXPECT_EQ(server.givenUp, (std::vector<std::pair<int, bool>> { { 1, false } }));
    const int whole = server.connected.back();
    EXPECT_EQ(server.GetConnectionCount(), MAX_CLIENTS);

    newcomer("127.0.41.1", login.left(5));
    qortest::spinFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(server.disconnected.empty()) << "a part of a login takes no one's slot";
    EXPECT_EQ(server.GetWaitingCount(), 1);
    newcomer("127.0.42.1", login);
    ASSERT_TRUE(qortest::waitUntil([&] { return !server.disconnected.empty(); }));
    EXPECT_EQ(server.disconnected.front().id, 2) << "the next whole login takes the next open slot";
    EXPECT_EQ(server.GetWaitingCount(), 1) << "the part waits on";
    EXPECT_TRUE(server.HasConnection(whole));
    EXPECT_EQ(server.GetConnectionCount(), MAX_CLIENTS);
    for (int fd : fds)
        ::close(fd);
}

// Every slot logged in or with its login waiting for its decision: a
// newcomer is not closed but waits in the door's room, unanswered, and is
// given a slot once one frees; with every slot logged in it is closed at
// once.
TEST(MessageServerDoor, NewcomersWaitInTheRoomWhileLoginsWaitForTheirDecision)
{
    HoldingServer server;
    ASSERT_TRUE(server.StartListening(0));
    // All but the oldest log in.
    const auto clients = takeEverySlot(server, 2);
    ASSERT_EQ(clients.size(), std::size_t(MAX_CLIENTS));
    clients[0]->send(textMessage(QStringLiteral("login")));
    ASSERT_TRUE(qortest::waitUntil([&] { return server.messages.size() == 1; }));

    TestClient waiting(server.GetPort(), QHostAddress(QStringLiteral("127.0.50.1")));
    ASSERT_TRUE(waiting.waitConnected());
    ASSERT_TRUE(qortest::waitUntil([&] { return server.GetWaitingCount() == 1; }));
    waiting.send(CNetMessage(MSG_SYS_CLIENT_PING));
    qortest::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(server.GetConnectionCount(), MAX_CLIENTS) << "no slot for it";
    EXPECT_EQ(waiting.socket().state(), QAbstractSocket::ConnectedState) << "not closed";
    EXPECT_TRUE(waiting.received().isEmpty()) << "what it sends waits for its slot";

    // The held login ends (its client goes): the waiting one has its slot.
    clients[0]->socket().abort();
    ASSERT_TRUE(qortest::waitUntil([&] { return server.GetWaitingCount() == 0; }));
    EXPECT_EQ(server.GetConnectionCount(), MAX_CLIENTS);
    ASSERT_TRUE(qortest::waitUntil([&] { return !waiting.received().isEmpty(); })) << "its ping answered";
    EXPECT_TRUE(waiting.pingEchoed());

    // Every slot logged in: the next one is closed at once.
    ASSERT_TRUE(server.SetConnectionLoggedIn(server.connected.back(), true));
    TestClient extra(server.GetPort(), QHostAddress(QStringLiteral("127.0.51.1")));
    ASSERT_TRUE(extra.waitClosed());
}

// A login that comes once its connection has a slot is known to the door by
// its name as one that came with its connection: with every place taken, a
// login of a name that has failed in the network holding the most gives its
// place to one of a name that has not.
TEST(MessageServerDoor, ALoginThatComesInASlotIsKnownByItsName)
{
    HoldingServer server;
    ASSERT_TRUE(server.StartListening(0));
    for (int i = 0; i < Admission::FreeFailures; ++i)
        server.Door().Finished(Admission::LoginOf(QHostAddress(QStringLiteral("127.0.9.200")), "flood"), true);
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<int> withLogins;
    const auto comes = [&](int host, const QString& name, bool seatedFirst) {
        const QHostAddress from(QStringLiteral("127.0.9.%1").arg(host));
        const std::size_t messages = server.messages.size();
        if (seatedFirst) {
            clients.push_back(std::make_unique<TestClient>(server.GetPort(), from));
            EXPECT_TRUE(clients.back()->waitConnected());
            EXPECT_TRUE(qortest::waitUntil([&] { return server.GetConnectionCount() == host; }));
            clients.back()->send(loginMessage(name));
        } else {
            // Sent before the server's loop runs again: there when it is
            // taken in, as the system's wait for first bytes makes it.
            withLogins.push_back(qortest::rawConnect(server.GetPort(), from, loginMessage(name).Encode()));
            EXPECT_GE(withLogins.back(), 0);
        }
        EXPECT_TRUE(qortest::waitUntil([&] { return server.messages.size() == messages + 1; }));
    };
    // The network's share, each seated before its login came; then as many
    // with their logins at once.
    for (int i = 1; i <= Admission::Share; ++i)
        comes(i, QStringLiteral("flood"), true);
    for (int i = Admission::Share + 1; i <= 2 * Admission::Share; ++i)
        comes(i, QStringLiteral("fine%1").arg(i), false);
    ASSERT_EQ(server.GetConnectionCount(), 2 * Admission::Share);
    const int lastFlood = server.messages[Admission::Share - 1].first;
    // Every other place taken by whole logins, each of a /24 of its own.
    std::vector<int> others;
    for (int i = 0; i < Admission::Slots + Admission::RoomSize - 2 * Admission::Share; ++i) {
        const std::size_t before = server.connected.size();
        others.push_back(qortest::rawConnect(server.GetPort(),
            QHostAddress(QStringLiteral("127.%1.%2.1").arg(10 + i / 250).arg(i % 250)), loginMessage().Encode()));
        ASSERT_GE(others.back(), 0);
        ASSERT_TRUE(qortest::waitUntil([&] { return server.connected.size() == before + 1; }));
    }
    ASSERT_TRUE(qortest::waitUntil([&] { return server.GetWaitingCount() == Admission::RoomSize; }));
    ASSERT_TRUE(server.disconnected.empty());

    const int newcomer = qortest::rawConnect(
        server.GetPort(), QHostAddress(QStringLiteral("127.0.9.100")), loginMessage(QStringLiteral("operator")).Encode());
    ASSERT_GE(newcomer, 0);
    ASSERT_TRUE(qortest::waitUntil([&] { return !server.disconnected.empty(); }));
    EXPECT_EQ(server.disconnected.front().id, lastFlood) << "the newest login of the failed name goes";
    EXPECT_EQ(server.givenUp, (std::vector<std::pair<int, bool>> { { lastFlood, true } }));
    ::close(newcomer);
    for (int fd : others)
        ::close(fd);
    for (int fd : withLogins)
        ::close(fd);
}

// The room behind the slots is bounded. With every slot holding a login
// being decided, newcomers wait there; a full room makes room as the slots
// do (a connection that sent nothing goes for a whole login), and while it
// is full of whole logins a newcomer is still taken in and judged: one of
// equal standing is turned away at once, none waits in the system's queue.
TEST(MessageServerDoor, TheRoomIsBounded)
{
    HoldingServer server;
    ASSERT_TRUE(server.StartListening(0));
    const QByteArray login = loginMessage().Encode();
    std::vector<int> fds;
    // Each from a /24 of its own: no share is full. The test's own connects wait for the server, which runs on this
    // same thread: each is taken in before the next is made, while the door takes newcomers.
    const auto connectFrom = [&](const QByteArray& bytes, bool taken = true) {
        const int i = int(fds.size());
        const std::size_t before = server.connected.size();
        fds.push_back(qortest::rawConnect(
            server.GetPort(), QHostAddress(QStringLiteral("127.%1.%2.1").arg(10 + i / 250).arg(i % 250)), bytes));
        EXPECT_GE(fds.back(), 0);
        if (taken) {
            EXPECT_TRUE(qortest::waitUntil([&] { return server.connected.size() == before + 1; }));
        }
    };
    for (int i = 0; i < MAX_CLIENTS; ++i)
        connectFrom(login);
    ASSERT_TRUE(qortest::waitUntil([&] { return server.messages.size() == std::size_t(MAX_CLIENTS); }));
    connectFrom(QByteArray());
    ASSERT_TRUE(qortest::waitUntil([&] { return server.GetWaitingCount() == 1; }));
    const int silent = server.connected.back();
    for (int i = 1; i < Admission::RoomSize; ++i)
        connectFrom(login);
    ASSERT_TRUE(qortest::waitUntil([&] { return server.GetWaitingCount() == Admission::RoomSize; }));
    EXPECT_EQ(server.messages.size(), std::size_t(MAX_CLIENTS)) << "what waits is not handled";

    connectFrom(login);
    ASSERT_TRUE(qortest::waitUntil([&] { return !server.givenUp.empty(); }));
    EXPECT_EQ(server.givenUp, (std::vector<std::pair<int, bool>> { { silent, false } }));
    EXPECT_EQ(server.GetWaitingCount(), Admission::RoomSize);

    const std::size_t taken = server.connected.size();
    for (int i = 0; i < 5; ++i)
        connectFrom(login);
    ASSERT_TRUE(qortest::waitUntil([&] { return server.givenUp.size() == 6; }));
    for (std::size_t i = 1; i < server.givenUp.size(); ++i)
        EXPECT_EQ(server.givenUp[i], std::make_pair(server.connected[taken + i - 1], true)) << "the newcomer, told";
    EXPECT_EQ(server.GetWaitingCount(), Admission::RoomSize);

    // A slot comes free: the room's earliest takes it.
    ::close(fds[0]);
    ASSERT_TRUE(qortest::waitUntil([&] { return server.messages.size() == std::size_t(MAX_CLIENTS) + 1; }));
    EXPECT_EQ(server.messages.back().first, silent + 1) << "the earliest whole login in the room";
    EXPECT_EQ(server.GetWaitingCount(), Admission::RoomSize - 1);
    EXPECT_EQ(server.GetConnectionCount(), MAX_CLIENTS);
    for (std::size_t i = 1; i < fds.size(); ++i)
        ::close(fds[i]);
}

// What a connection does without logging in counts against its source: its
// peer closing it, breaking the protocol or letting its login time run out;
// being displaced or turned away by the server does not, nor anything a
// logged-in connection does.
TEST(MessageServerDoor, LeavingWithoutALoginCountsAgainstTheSource)
{
    RecordingServer server;
    qint64 now = 0;
    server.SetClock([&now] { return now; });
    ASSERT_TRUE(server.StartListening(0));
    int next = 0;
    const auto source = [&next] { return QHostAddress(QStringLiteral("127.0.%1.1").arg(++next)); };
    struct Case {
        const char* what;
        std::function<void(TestClient&, int id)> act;
        bool counts;
    };
    const Case cases[] = {
        { "closed by its peer", [](TestClient& c, int) { c.socket().abort(); }, true },
        { "the close message", [](TestClient& c, int) { c.send(CNetMessage(MSG_SYS_CLIENT_CLOSE)); }, true },
        { "garbage", [](TestClient& c, int) { c.sendRaw(QByteArray(64, '\xff')); }, true },
        { "login time over, a part of a login sent",
            [&](TestClient& c, int) {
                c.sendRaw(textMessage(QStringLiteral("login")).Encode().left(10));
                now += CMessageServer::DEFAULT_LOGIN_TIMEOUT_MS;
                server.CheckIdleConnections(now);
            },
            true },
        { "login time over, its whole login waiting for its check",
            [&](TestClient&, int id) {
                server.HoldConnection(id);
                now += CMessageServer::DEFAULT_LOGIN_TIMEOUT_MS;
                server.CheckIdleConnections(now);
            },
            false },
        { "dropped by the server", [&](TestClient&, int id) { server.DisconnectClient(id); }, false },
        { "logged in, then closed",
            [&](TestClient& c, int id) {
                server.SetConnectionLoggedIn(id, true);
                c.socket().abort();
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QHostAddress from = source();
        const std::size_t before = server.connected.size();
        TestClient client(server.GetPort(), from);
        ASSERT_TRUE(qortest::waitUntil([&] { return server.connected.size() == before + 1; }));
        const int id = server.connected.back();
        c.act(client, id);
        ASSERT_TRUE(qortest::waitUntil([&] { return !server.HasConnection(id); }));
        EXPECT_EQ(server.Door().SourcePenalty(from) > 0, c.counts);
    }
}

TEST_F(MessageServerTest, OwnerRefusalClosesTheConnection)
{
    server.canAccept = [] { return false; };
    TestClient client(server.GetPort());
    ASSERT_TRUE(client.waitClosed());
    EXPECT_TRUE(client.received().isEmpty());
    EXPECT_TRUE(server.connected.empty());
    EXPECT_EQ(server.GetConnectionCount(), 0);
}

TEST_F(MessageServerTest, IdsStartAtOneAndAreNeverReused)
{
    for (int i = 0; i < 3; ++i)
        connectClient();
    EXPECT_EQ(server.connected, (std::vector<int> { 1, 2, 3 }));

    // Each way out once: client close, server drop, peer gone.
    clients[0]->send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
    EXPECT_TRUE(server.DisconnectClient(2));
    clients[2]->socket().abort();
    ASSERT_TRUE(qortest::waitUntil([&] { return server.GetConnectionCount() == 0; }));

    connectClient();
    EXPECT_EQ(server.connected.back(), 4);
}

TEST_F(MessageServerTest, ServerDropAndPeerLossAreReported)
{
    TestClient& dropped = connectClient();
    TestClient& lost = connectClient();

    EXPECT_TRUE(server.DisconnectClient(1, SRV_DISCONNECT_NORMAL));
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0].id, 1);
    EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_NORMAL);
    ASSERT_TRUE(dropped.waitClosed());
    EXPECT_EQ(dropped.received(), CNetMessage(MSG_SYS_DROP_CLIENT).Encode());

    // A peer that vanishes is noticed by the socket, reported once.
    lost.socket().abort();
    ASSERT_TRUE(qortest::waitUntil([&] { return server.disconnected.size() == 2; }));
    qortest::spinFor(std::chrono::milliseconds(20));
    ASSERT_EQ(server.disconnected.size(), 2u);
    EXPECT_EQ(server.disconnected[1].id, 2);
    EXPECT_EQ(server.disconnected[1].reason, SRV_DISCONNECT_RECEIVE_FAILED);
    EXPECT_EQ(server.GetConnectionCount(), 0);
}

TEST_F(MessageServerTest, StopSendsStopThenDropToEveryClientAndClosesThem)
{
    for (int i = 0; i < 3; ++i)
        connectClient();
    const QByteArray expected = CNetMessage(MSG_SYS_SERVER_STOP).Encode() + CNetMessage(MSG_SYS_DROP_CLIENT).Encode();

    server.StopListening();
    EXPECT_FALSE(server.IsListening());
    EXPECT_EQ(server.GetPort(), -1);
    EXPECT_EQ(server.GetConnectionCount(), 0);
    for (auto& client : clients) {
        ASSERT_TRUE(client->waitClosed());
        EXPECT_EQ(client->received(), expected);
    }
    // The owner ends its logins itself after a stop.
    EXPECT_TRUE(server.disconnected.empty());

    // It can listen again, and ids go on.
    ASSERT_TRUE(server.StartListening(0));
    connectClient();
    EXPECT_EQ(server.connected.back(), 4);
}

TEST_F(MessageServerTest, DestroyingTheServerSendsStopAndDropWithoutCallbacks)
{
    auto owned = std::make_unique<RecordingServer>();
    ASSERT_TRUE(owned->StartListening(0));
    TestClient client(owned->GetPort());
    ASSERT_TRUE(client.waitConnected());
    ASSERT_TRUE(qortest::waitUntil([&] { return owned->GetConnectionCount() == 1; }));

    owned.reset();
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.received(), CNetMessage(MSG_SYS_SERVER_STOP).Encode() + CNetMessage(MSG_SYS_DROP_CLIENT).Encode());
}

TEST_F(MessageServerTest, CoalescedAndSplitMessagesArriveWholeAndInOrder)
{
    std::vector<CNetMessage> sent;
    for (int i = 0; i < 4; ++i)
        sent.push_back(textMessage(QStringLiteral("message %1").arg(i)));
    CNetMessage big(MSG_COMMAND);
    big.AddValue(QStringLiteral("AddSystemLog"));
    big.AddValue(QByteArray(200000, 'x'));
    big.AddValue(QStringLiteral("after the block"));
    sent.push_back(big);
    sent.push_back(textMessage(QStringLiteral("last")));
    QByteArray stream;
    for (const auto& m : sent)
        stream += m.Encode();
    const qsizetype firstLength = sent[0].Encode().size();

    struct Case {
        const char* name;
        std::vector<qsizetype> cuts; // chunk boundaries in the stream
    };
    const std::vector<Case> cases = {
        { "all in one write", {} },
        { "cut inside the first header", { 3 } },
        { "cut inside the first value", { firstLength - 2 } },
        { "many small pieces",
            [&] {
                std::vector<qsizetype> cuts;
                for (qsizetype at = 7; at < stream.size(); at += at < 400 ? 7 : 16411)
                    cuts.push_back(at);
                return cuts;
            }() },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.messages.clear();
        TestClient& client = connectClient();
        client.socket().setSocketOption(QAbstractSocket::LowDelayOption, 1);
        qsizetype from = 0;
        for (qsizetype cut : c.cuts) {
            client.sendRaw(stream.mid(from, cut - from));
            from = cut;
            // Give each piece its own notification where the network allows.
            qortest::spinFor(std::chrono::milliseconds(2));
        }
        client.sendRaw(stream.mid(from));

        ASSERT_TRUE(qortest::waitUntil([&] { return server.messages.size() >= sent.size(); }));
        ASSERT_EQ(server.messages.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(server.messages[i].first, server.connected.back());
            EXPECT_TRUE(server.messages[i].second == sent[i]) << "message " << i;
        }
    }
}

TEST_F(MessageServerTest, SystemMessagesInAStreamAreHandledInPlace)
{
    TestClient& client = connectClient();
    CNetMessage ping(MSG_SYS_CLIENT_PING);
    ping.AddValue(long(77));
    QByteArray stream = textMessage(QStringLiteral("before")).Encode() + ping.Encode()
        + textMessage(QStringLiteral("between")).Encode() + CNetMessage(MSG_SYS_CLIENT_CLOSE).Encode()
        + textMessage(QStringLiteral("after the close")).Encode();
    client.sendRaw(stream);

    ASSERT_TRUE(client.waitClosed());
    ASSERT_EQ(server.messages.size(), 2u);
    EXPECT_TRUE(server.messages[0].second == textMessage(QStringLiteral("before")));
    EXPECT_TRUE(server.messages[1].second == textMessage(QStringLiteral("between")));
    EXPECT_EQ(client.received(), ping.Encode() + CNetMessage(MSG_SYS_DROP_CLIENT).Encode());
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_CLIENT_CLOSED);
}

TEST_F(MessageServerTest, OwnerDroppingAConnectionInsideItsCallbackStopsItsMessages)
{
    TestClient& client = connectClient();
    TestClient& other = connectClient();
    server.onMessage = [&](int id, const CNetMessage&) { server.DisconnectClient(id); };
    client.sendRaw(textMessage(QStringLiteral("one")).Encode() + textMessage(QStringLiteral("two")).Encode()
        + textMessage(QStringLiteral("three")).Encode());

    ASSERT_TRUE(client.waitClosed());
    qortest::spinFor(std::chrono::milliseconds(20));
    ASSERT_EQ(server.messages.size(), 1u);
    EXPECT_TRUE(server.messages[0].second == textMessage(QStringLiteral("one")));
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_NORMAL);
    server.onMessage = nullptr;
    EXPECT_TRUE(other.pingEchoed());
}

TEST_F(MessageServerTest, OwnerStoppingTheServerInsideItsCallback)
{
    TestClient& client = connectClient();
    TestClient& other = connectClient();
    server.onMessage = [&](int, const CNetMessage&) { server.StopListening(); };
    client.sendRaw(textMessage(QStringLiteral("stop")).Encode() + textMessage(QStringLiteral("ignored")).Encode());

    ASSERT_TRUE(client.waitClosed());
    ASSERT_TRUE(other.waitClosed());
    EXPECT_EQ(server.messages.size(), 1u);
    EXPECT_FALSE(server.IsListening());
    EXPECT_EQ(other.received(), CNetMessage(MSG_SYS_SERVER_STOP).Encode() + CNetMessage(MSG_SYS_DROP_CLIENT).Encode());
}

TEST_F(MessageServerTest, OverLimitMessageEndsOnlyThatConnection)
{
    TestClient& bad = connectClient();
    TestClient& good = connectClient();
    // A whole message first, then one whose string claims 2 MiB.
    QByteArray overLimit;
    overLimit.append("\x03\x00\x00\x00\x01\x00\x00\x00\x0A\xFF\xFF\xFF", 12);
    overLimit.append("\x00\x00\x20\x00", 4);
    bad.sendRaw(textMessage(QStringLiteral("fine")).Encode() + overLimit);

    ASSERT_TRUE(bad.waitClosed());
    EXPECT_EQ(bad.received(), CNetMessage(MSG_SYS_DROP_CLIENT).Encode());
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0].id, 1);
    EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_RECEIVE_FAILED);
    ASSERT_EQ(server.messages.size(), 1u);
    EXPECT_TRUE(server.messages[0].second == textMessage(QStringLiteral("fine")));

    EXPECT_EQ(server.GetConnectionCount(), 1);
    EXPECT_TRUE(good.pingEchoed());
}

TEST_F(MessageServerTest, SendingToOneAllAndAGoneId)
{
    TestClient& a = connectClient();
    TestClient& b = connectClient();
    const CNetMessage one = textMessage(QStringLiteral("to one"));
    const CNetMessage all = textMessage(QStringLiteral("to all"));

    EXPECT_TRUE(server.SendToClient(2, one));
    EXPECT_TRUE(server.SendToAllClients(all));
    ASSERT_TRUE(a.waitBytes(all.Encode().size()));
    ASSERT_TRUE(b.waitBytes(one.Encode().size() + all.Encode().size()));
    EXPECT_EQ(a.received(), all.Encode());
    EXPECT_EQ(b.received(), one.Encode() + all.Encode());

    EXPECT_FALSE(server.SendToClient(99, one));
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0].id, 99);
    EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_SEND_FAILED);
    EXPECT_FALSE(server.DisconnectClient(99));
    EXPECT_EQ(server.GetConnectionCount(), 2);
}

TEST_F(MessageServerTest, ServerPingCarriesTheTickAndItsEchoIsTimed)
{
    TestClient& client = connectClient();
    server.PingAllClients();
    ASSERT_TRUE(client.waitBytes(8 + 1 + 8));
    const std::vector<CNetMessage> got = client.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].GetId(), MSG_SYS_SERVER_PING);
    ASSERT_EQ(got[0].GetCount(), 1);
    EXPECT_EQ(got[0].ValueAt(0).Type(), VALUE_TYPE_LONG);

    // The control echoes the message unchanged.
    client.send(got[0]);
    ASSERT_TRUE(qortest::waitUntil([&] { return !server.pings.empty(); }));
    EXPECT_EQ(server.pings[0].first, 1);
    EXPECT_GE(server.pings[0].second, 0);
    EXPECT_LT(server.pings[0].second, 60000);
    EXPECT_TRUE(server.messages.empty());
}

TEST(MessageServerIdle, DropsLateLoginsAndSilentConnectionsOnly)
{
    qint64 now = 1000000;
    RecordingServer server;
    server.SetClock([&now] { return now; });
    ASSERT_TRUE(server.StartListening(0));
    EXPECT_EQ(server.GetLoginTimeoutMs(), 30000);
    EXPECT_EQ(server.GetIdleTimeoutMs(), 30000);

    TestClient active(server.GetPort()); // logged in, pings
    TestClient silent(server.GetPort()); // logged in, says nothing
    TestClient loginless(server.GetPort()); // pings, never logs in
    for (TestClient* c : { &active, &silent, &loginless })
        ASSERT_TRUE(c->waitConnected());
    ASSERT_TRUE(qortest::waitUntil([&] { return server.GetConnectionCount() == 3; }));
    const int activeId = 1, silentId = 2, loginlessId = 3;
    EXPECT_TRUE(server.SetConnectionLoggedIn(activeId, true));
    EXPECT_TRUE(server.SetConnectionLoggedIn(silentId, true));
    EXPECT_FALSE(server.SetConnectionLoggedIn(42, true));
    EXPECT_TRUE(server.IsConnectionLoggedIn(activeId));
    EXPECT_FALSE(server.IsConnectionLoggedIn(loginlessId));

    now += 20000;
    ASSERT_TRUE(active.pingEchoed());
    ASSERT_TRUE(loginless.pingEchoed());

    server.CheckIdleConnections(now + 9999);
    EXPECT_EQ(server.GetConnectionCount(), 3);
    EXPECT_TRUE(server.disconnected.empty());

    server.CheckIdleConnections(now + 10000);
    ASSERT_TRUE(silent.waitClosed());
    ASSERT_TRUE(loginless.waitClosed());
    EXPECT_TRUE(silent.received().endsWith(CNetMessage(MSG_SYS_DROP_CLIENT).Encode()));
    EXPECT_TRUE(loginless.received().endsWith(CNetMessage(MSG_SYS_DROP_CLIENT).Encode()));
    ASSERT_EQ(server.disconnected.size(), 2u);
    EXPECT_EQ(server.disconnected[0].id, silentId);
    EXPECT_EQ(server.disconnected[1].id, loginlessId);
    EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_NORMAL);
    EXPECT_EQ(server.disconnected[1].reason, SRV_DISCONNECT_NORMAL);
    EXPECT_EQ(server.GetConnectionCount(), 1);
    EXPECT_TRUE(active.pingEchoed());

    // A logout starts the login limit again from that moment.
    now += 15000;
    EXPECT_TRUE(server.SetConnectionLoggedIn(activeId, false));
    now += 20000;
    ASSERT_TRUE(active.pingEchoed());
    server.CheckIdleConnections(now + 9999);
    EXPECT_EQ(server.GetConnectionCount(), 1);
    server.CheckIdleConnections(now + 10000);
    EXPECT_EQ(server.GetConnectionCount(), 0);
    ASSERT_TRUE(active.waitClosed());
}

TEST(MessageServerIdle, TheTimerDropsAnIdleConnection)
{
    RecordingServer server;
    server.SetLoginTimeoutMs(100);
    server.SetIdleTimeoutMs(100);
    server.SetIdleCheckIntervalMs(20);
    ASSERT_TRUE(server.StartListening(0));
    TestClient client(server.GetPort());
    ASSERT_TRUE(client.waitConnected());

    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.received(), CNetMessage(MSG_SYS_DROP_CLIENT).Encode());
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0].reason, SRV_DISCONNECT_NORMAL);
}

// ---- The door and the event loop -------------------------------------------

namespace {

// Counts the turns of the event loop: a zero timer runs once in each.
class LoopTurns
{
public:
    LoopTurns()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++turns; });
        m_timer.start(0);
    }
    int turns = 0;

private:
    QTimer m_timer;
};

} // namespace

// A burst of connections never holds the event loop: the door takes a few
// at each of its turns, and a logged-in client is answered between them,
// before the burst is all taken in (the listener once took every queued
// connection in one go, and a deep listen queue kept it at that while the
// logged-in clients waited unread).
TEST(MessageServerLoop, ABurstOfConnectionsIsTakenAFewPerTurnAndTheLoggedInAreServedBetween)
{
    RecordingServer server;
    ASSERT_TRUE(server.StartListening(0));
    TestClient operatorClient(server.GetPort(), QHostAddress(QStringLiteral("127.0.200.1")));
    ASSERT_TRUE(operatorClient.waitConnected());
    ASSERT_TRUE(qortest::waitUntil([&] { return server.connected.size() == 1; }));
    ASSERT_TRUE(server.SetConnectionLoggedIn(server.connected.front(), true));

    LoopTurns loop;
    std::map<int, int> takenInTurn;
    server.onConnect = [&](int) { ++takenInTurn[loop.turns]; };
    // They wait in the system's queue: the server's loop, on this thread,
    // is not turning meanwhile.
    constexpr int Burst = 64;
    std::vector<std::unique_ptr<QTcpSocket>> burst;
    for (int i = 0; i < Burst; ++i) {
        burst.push_back(std::make_unique<QTcpSocket>());
        burst.back()->bind(QHostAddress(QStringLiteral("127.1.%1.1").arg(i)), 0);
        burst.back()->connectToHost(QHostAddress::LocalHost, quint16(server.GetPort()));
    }
    // The operator's message is sent while the burst waits in the system.
    std::size_t takenWhenHandled = 0;
    server.onMessage = [&](int, const CNetMessage&) { takenWhenHandled = server.connected.size() - 1; };
    operatorClient.send(textMessage(QStringLiteral("fire")));
    ASSERT_TRUE(qortest::waitUntil([&] { return !server.messages.empty(); }));
    EXPECT_LT(takenWhenHandled, std::size_t(Burst)) << "handled between the door's turns";
    ASSERT_TRUE(
        qortest::waitUntil([&] { return server.connected.size() == std::size_t(Burst) + 1; }, std::chrono::seconds(60)))
        << server.connected.size() << " taken, " << server.GetConnectionCount() << " in slots, "
        << server.GetWaitingCount() << " waiting";
    int most = 0;
    for (const auto& [turn, taken] : takenInTurn)
        most = std::max(most, taken);
    EXPECT_LE(most, 4) << "a few per turn";
    EXPECT_TRUE(operatorClient.pingEchoed());
}
