/*
 * Tests the message client against a scripted server on loopback. TestClient records every
 * callback (connect result, disconnect reason, ping round trip, message) in vectors in arrival
 * order, and can pass each message to a hook. Connecting and reading run in the event loop, so the
 * tests poll those vectors with waitUntil instead of expecting results on return. Each test gets a
 * listening server from SetUp, and connectClient waits until both ends agree on one live
 * connection before any traffic is driven. The cases cover server-name parsing, non-blocking
 * connect, ping echo, disconnect reasons, framing across split segments, reopening, deletion
 * inside a callback and the server-silence limit.
 */
#include "CArchive.h"
#include "CMessageClient.h"
#include "MessageIds.h"
#include "ScriptedServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qor::proto;

namespace {

class TestClient : public CMessageClient
{
public:
    // Each vector keeps callbacks in order, so a test can assert an exact sequence such as
    // connects == {true}.
    std::vector<CNetMessage> messages;
    std::vector<int> disconnects;
    std::vector<bool> connects;
    std::vector<long> pings;
    // Optional hook run after a message is recorded; it lets a test act from inside the callback,
    // as the self-deleting test does.
    std::function<void(const CNetMessage&)> onMessage;

protected:
    void OnServerMessage(const CNetMessage& msg) override
    {
        messages.push_back(msg);
        if (onMessage)
            onMessage(msg);
    }
    void OnServerDisconnect(int reason) override { disconnects.push_back(reason); }
    void OnServerPing(long elapsed) override { pings.push_back(elapsed); }
    void OnServerConnect(bool connected) override { connects.push_back(connected); }
};

class MessageClientTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    // Spins 5 ms so socket events still queued are handled before the client and server are
    // destroyed.
    void TearDown() override { qortest::spinFor(std::chrono::milliseconds(5)); }

    // Passes only if there is exactly one connect callback, reporting true, and the server has
    // accepted one connection; an ASSERT failure here returns only from this helper.
    void connectClient(TestClient& client)
    {
        // SERVER_PORT is the default port, used when the address names none.
        ASSERT_TRUE(client.OpenConnection(server.address(), SERVER_PORT));
        ASSERT_TRUE(qortest::waitUntil([&] { return !client.connects.empty(); }));
        ASSERT_EQ(client.connects, std::vector<bool> { true });
        ASSERT_TRUE(client.IsConnected());
        ASSERT_TRUE(server.waitForConnections(1));
    }

    ScriptedServer server;
};

// A message holding one string, used as ordinary traffic.
CNetMessage beam(const QString& text)
{
    CNetMessage m(MSG_BEAM_INFO);
    m.AddValue(text);
    return m;
}

} // namespace

// A bare host takes the default 5999; host:port splits at the colon; outer spaces are trimmed;
// bracketed IPv6 works with or without a port, and a bare "::1" is taken whole as the host. An
// empty, non-numeric or too-large port (70000 > 65535), an empty host, an empty string and an
// unclosed bracket all fail.
TEST(MessageClientNames, SplitsHostAndPort)
{
    struct Case {
        const char* name;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        { "server1", true, "server1", 5999 },
        { "127.0.0.1:6001", true, "127.0.0.1", 6001 },
        { " host:80 ", true, "host", 80 },
        { "[::1]:7000", true, "::1", 7000 },
        { "[::1]", true, "::1", 5999 },
        { "::1", true, "::1", 5999 },
        { "host:", false, "", 0 },
        { "host:x", false, "", 0 },
        { "host:70000", false, "", 0 },
        { ":5999", false, "", 0 },
        { "", false, "", 0 },
        { "[::1", false, "", 0 },
    };
    for (const Case& c : cases) {
        QString host;
        int port = 0;
        EXPECT_EQ(CMessageClient::SplitServerName(QString::fromLatin1(c.name), 5999, &host, &port), c.ok) << c.name;
        // On failure the output values are left unchecked.
        if (c.ok) {
            EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.name;
            EXPECT_EQ(port, c.port) << c.name;
        }
    }
}

// Without a connection, Send and Ping return false, and CloseConnection raises no callback of
// either kind.
TEST_F(MessageClientTest, SendWithoutConnectionFailsQuietly)
{
    TestClient client;
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.Send(beam(QStringLiteral("x"))));
    EXPECT_FALSE(client.Ping());
    client.CloseConnection();
    EXPECT_TRUE(client.disconnects.empty());
    EXPECT_TRUE(client.connects.empty());
}

TEST_F(MessageClientTest, ConnectsWithoutBlockingAndSends)
{
    TestClient client;
    // A true return means the attempt has started, not that it succeeded.
    ASSERT_TRUE(client.OpenConnection(server.address(), SERVER_PORT));
    // The attempt runs in the event loop: nothing is decided yet.
    EXPECT_TRUE(client.IsConnecting());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(client.connects.empty());
    ASSERT_TRUE(qortest::waitUntil([&] { return !client.connects.empty(); }));
    EXPECT_EQ(client.connects, std::vector<bool> { true });
    ASSERT_TRUE(client.Send(beam(QStringLiteral("hello"))));
    ASSERT_TRUE(server.waitForMessages(0, 1));
    // The server decodes what it received; comparing it to a freshly built message checks that
    // encoding round-trips.
    EXPECT_EQ(server.received(0).at(0), beam(QStringLiteral("hello")));
}

TEST_F(MessageClientTest, FailedAttemptIsReportedWithoutDisconnect)
{
    // The port is taken before the server stops, so a connection to it is refused.
    const quint16 closedPort = server.port();
    server.stop();
    TestClient client;
    ASSERT_TRUE(client.OpenConnection(QStringLiteral("127.0.0.1:%1").arg(closedPort), SERVER_PORT));
    ASSERT_TRUE(qortest::waitUntil([&] { return !client.connects.empty(); }));
    // A refused attempt is reported as connects {false} with no disconnect, because no connection
    // ever existed.
    EXPECT_EQ(client.connects, std::vector<bool> { false });
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.IsConnecting());
    EXPECT_TRUE(client.disconnects.empty());
}

TEST_F(MessageClientTest, BadServerNameStartsNoAttempt)
{
    TestClient client;
    // An unparsable name fails at once; the 20 ms spin confirms that no callback follows later.
    EXPECT_FALSE(client.OpenConnection(QStringLiteral("host:notaport"), SERVER_PORT));
    EXPECT_FALSE(client.IsConnecting());
    qortest::spinFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(client.connects.empty());
}

TEST_F(MessageClientTest, ServerPingIsEchoedIdentically)
{
    TestClient client;
    connectClient(client);
    // A server ping is sent back unchanged, byte for byte, and does not reach OnServerMessage.
    CNetMessage ping(MSG_SYS_SERVER_PING);
    ping.AddValue(long(1000));
    server.send(0, ping);
    ASSERT_TRUE(server.waitForMessages(0, 1));
    EXPECT_EQ(server.received(0).at(0).Encode(), ping.Encode());
    EXPECT_TRUE(client.messages.empty());
}

TEST_F(MessageClientTest, ClientPingEchoGivesRoundTrip)
{
    TestClient client;
    connectClient(client);
    // The client's ping carries a long value; when the server echoes it back, the client reports
    // the elapsed milliseconds, checked here to lie in [0, 60000).
    ASSERT_TRUE(client.Ping());
    ASSERT_TRUE(server.waitForMessages(0, 1));
    const CNetMessage ping = server.received(0).at(0);
    EXPECT_EQ(ping.GetId(), MSG_SYS_CLIENT_PING);
    EXPECT_EQ(ping.ValueAt(0).Type(), VALUE_TYPE_LONG);
    server.send(0, ping);
    ASSERT_TRUE(qortest::waitUntil([&] { return !client.pings.empty(); }));
    EXPECT_GE(client.pings.at(0), 0);
    EXPECT_LT(client.pings.at(0), 60000);
}

TEST_F(MessageClientTest, EndsConnectionWithItsReason)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedServer&)> act;
        int reason;
    };
    // Each case ends the connection one way: a drop message; a stop message; stop and drop in one
    // write, where stop is handled first and its reason wins; the server closing the socket; and a
    // header that announces MAX_MESSAGE_VALUES + 1 values, which the client rejects as a receive
    // failure.
    const Case cases[] = {
        { "drop", [](ScriptedServer& s) { s.send(0, CNetMessage(MSG_SYS_DROP_CLIENT)); },
            CMessageClient::CLI_DISCONNECT_DROPPED },
        { "stop", [](ScriptedServer& s) { s.send(0, CNetMessage(MSG_SYS_SERVER_STOP)); },
            CMessageClient::CLI_DISCONNECT_SERVER_STOP },
        { "stop and drop in one segment",
            [](ScriptedServer& s) {
                s.sendRaw(0, CNetMessage(MSG_SYS_SERVER_STOP).Encode() + CNetMessage(MSG_SYS_DROP_CLIENT).Encode());
            },
            CMessageClient::CLI_DISCONNECT_SERVER_STOP },
        { "peer closes", [](ScriptedServer& s) { s.closePeer(0); }, CMessageClient::CLI_DISCONNECT_RECEIVE_FAILED },
        { "over-limit value count",
            [](ScriptedServer& s) {
                // Only a header is written, the message id and the value count, with no values
                // after it; the count alone is over the limit.
                QByteArray bytes;
                CArchive ar(&bytes);
                ar.WriteInt32(MSG_DEVICE_STATE);
                ar.WriteInt32(MAX_MESSAGE_VALUES + 1);
                s.sendRaw(0, bytes);
            },
            CMessageClient::CLI_DISCONNECT_RECEIVE_FAILED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server for each case, so its only peer is always index 0.
        ScriptedServer local;
        ASSERT_TRUE(local.listen());
        TestClient client;
        ASSERT_TRUE(client.OpenConnection(local.address(), SERVER_PORT));
        ASSERT_TRUE(local.waitForConnections(1));
        ASSERT_TRUE(qortest::waitUntil([&] { return client.IsConnected(); }));
        c.act(local);
        ASSERT_TRUE(qortest::waitUntil([&] { return !client.disconnects.empty(); }));
        // The spin after the first report gives a second report time to appear; exactly one reason
        // must be recorded and no message delivered.
        qortest::spinFor(std::chrono::milliseconds(20));
        EXPECT_EQ(client.disconnects, std::vector<int> { c.reason });
        EXPECT_FALSE(client.IsConnected());
        EXPECT_TRUE(client.messages.empty());
    }
}

TEST_F(MessageClientTest, MessagesArriveWholeAndInOrder)
{
    TestClient client;
    connectClient(client);
    // Two messages back to back; the last 3 bytes are held back so the second one arrives in two
    // parts.
    const QByteArray bytes = beam(QStringLiteral("first")).Encode() + beam(QStringLiteral("second")).Encode();
    // Split inside the second message: it is handled once it is whole.
    server.sendRaw(0, bytes.left(bytes.size() - 3));
    ASSERT_TRUE(qortest::waitUntil([&] { return client.messages.size() == 1; }));
    // The spin confirms that the incomplete second message is not delivered early.
    qortest::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(client.messages.size(), 1u);
    server.sendRaw(0, bytes.right(3));
    ASSERT_TRUE(qortest::waitUntil([&] { return client.messages.size() == 2; }));
    EXPECT_EQ(client.messages.at(0), beam(QStringLiteral("first")));
    EXPECT_EQ(client.messages.at(1), beam(QStringLiteral("second")));
}

TEST_F(MessageClientTest, ReopeningClosesFirstAndReportsNormal)
{
    TestClient client;
    connectClient(client);
    // Reopening while connected closes first: CLI_DISCONNECT_NORMAL is reported before the call
    // returns and MSG_SYS_CLIENT_CLOSE is sent, then a second connection and a second connect
    // callback follow.
    ASSERT_TRUE(client.OpenConnection(server.address(), SERVER_PORT));
    EXPECT_EQ(client.disconnects, std::vector<int> { CMessageClient::CLI_DISCONNECT_NORMAL });
    ASSERT_TRUE(server.waitForMessages(0, 1));
    EXPECT_EQ(server.received(0).at(0).GetId(), MSG_SYS_CLIENT_CLOSE);
    ASSERT_TRUE(server.waitForConnections(2));
    ASSERT_TRUE(qortest::waitUntil([&] { return client.connects.size() == 2; }));
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(MessageClientTest, ClientEndedByItsOwnCallbackStopsReading)
{
    // Allocated on the heap so the callback can delete it while a second message is already
    // buffered.
    auto* client = new TestClient;
    connectClient(*client);
    int handled = 0;
    client->onMessage = [&](const CNetMessage&) {
        ++handled;
        // After this delete the client must not go on to deliver "b"; being destroyed sends
        // MSG_SYS_CLIENT_CLOSE, which the server checks for.
        delete client;
    };
    server.sendRaw(0, beam(QStringLiteral("a")).Encode() + beam(QStringLiteral("b")).Encode());
    ASSERT_TRUE(qortest::waitUntil([&] { return handled > 0; }));
    qortest::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(handled, 1);
    ASSERT_TRUE(server.waitForMessages(0, 1));
    EXPECT_EQ(server.received(0).at(0).GetId(), MSG_SYS_CLIENT_CLOSE);
}

TEST_F(MessageClientTest, AServerSilentPastTheLimitFailsThePingAndEndsTheConnection)
{
    TestClient client;
    // The limit is 1000 ms without hearing from the server.
    client.SetServerSilenceLimit(1000);
    connectClient(client);

    // Heard from just now: the ping goes out.
    server.send(0, beam(QStringLiteral("alive")));
    ASSERT_TRUE(qortest::waitUntil([&] { return client.messages.size() == 1; }));
    EXPECT_TRUE(client.Ping());
    ASSERT_TRUE(server.waitForMessages(0, 1));
    EXPECT_TRUE(client.IsConnected());

    // Silent past the limit (a hung server's host still takes the bytes):
    // the ping fails and the connection ends as a failed send.
    qortest::spinFor(std::chrono::milliseconds(1300));
    // 1300 ms after the last message is past the 1000 ms limit, so Ping fails and the connection
    // ends with CLI_DISCONNECT_SEND_FAILED.
    EXPECT_FALSE(client.Ping());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.disconnects, std::vector<int> { CMessageClient::CLI_DISCONNECT_SEND_FAILED });
}
