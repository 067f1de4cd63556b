#include "LocalPeer.h"
#include "MessageIds.h"
#include "SessionTestSupport.h"
#include "StalledPeer.h"
#include "TestSupport.h"
#include "TickCount.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>
#include <memory>

using namespace qor::proto;
using namespace sessiontest;

namespace {

class Sessions : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        alice = addAccount(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Local"), 1);
        bob = addAccount(QStringLiteral("bob"), QStringLiteral("pw2"), QStringLiteral("Remote"), 0);
        api = addAccount(QStringLiteral("api"), QStringLiteral("pw3"), QStringLiteral("QorAPI"), 1);
    }

    bool hasLogRow(const QString& source, const QString& type, const QString& message) const
    {
        for (const GridRow& row : core->RealTimeLogRows()) {
            if (row.cells.value(0) == source && row.cells.value(2) == type && row.cells.value(3) == message)
                return true;
        }
        return false;
    }

    QStringList syslogRows(size_t from = 0) const
    {
        QStringList rows;
        const auto& pending = core->m_syslog.pending();
        for (auto it = pending.begin() + std::min(from, pending.size()); it != pending.end(); ++it) {
            const CSyslogItem& item = *it;
            rows << QStringList { item.m_strUser, item.m_strAction, item.m_strContent, item.m_strController }.join('|');
        }
        return rows;
    }

    CUserAccount* alice = nullptr;
    CUserAccount* bob = nullptr;
    CUserAccount* api = nullptr;
};

struct LoginCase {
    const char* label;
    const char* user;
    const char* password;
    const char* kind;
    const char* computer;
    const char* answer;
    const char* text;
};

const LoginCase LoginCases[] = {
    { "local by computer name", "alice", "pw1", "Client", "QORHOST", "Connected", "Connect Successfully" },
    { "local by loopback name", "alice", "pw1", "Client", "127.0.0.1", "Connected", "Connect Successfully" },
    { "remote client", "bob", "pw2", "Client", "otherpc", "Connected", "Connect Successfully" },
    { "api client", "api", "pw3", "QorAPI", "", "Connected", "Connect Successfully" },
    { "unknown user", "carol", "pw1", "Client", "QORHOST", "RefuseConnect", "Your Password Is not Correct!" },
    { "name differs in case", "Alice", "pw1", "Client", "QORHOST", "RefuseConnect", "Your Password Is not Correct!" },
    { "wrong password", "alice", "pw2", "Client", "QORHOST", "RefuseConnect", "Your Password Is not Correct!" },
    { "local client on a remote account", "bob", "pw2", "Client", "QORHOST", "RefuseConnect",
        "You Can't Connect to System as user type<Local>" },
    { "remote client on a local account", "alice", "pw1", "Client", "otherpc", "RefuseConnect",
        "You Can't Connect to System as user type<Remote>" },
    { "kind compared exactly", "api", "pw3", "QorApi", "", "RefuseConnect",
        "You Can't Connect to System as user type<QorApi>" },
    // The server, not the client, says whether a monitoring client is local.
    { "local kind naming this machine", "alice", "pw1", "Local", "QORHOST", "Connected", "Connect Successfully" },
    { "local kind naming another machine", "alice", "pw1", "Local", "otherpc", "RefuseConnect",
        "You Can't Connect to System as user type<Remote>" },
    { "remote kind naming another machine", "bob", "pw2", "Remote", "otherpc", "Connected", "Connect Successfully" },
};

TEST_F(Sessions, LoginAnswersAndRefusalsDropTheConnection)
{
    for (const LoginCase& c : LoginCases) {
        SCOPED_TRACE(c.label);
        const size_t syslogBefore = core->m_syslog.pendingCount();
        TestClient client(port);
        const QStringList reply = client.login(QString::fromUtf8(c.user), QString::fromUtf8(c.password),
            QString::fromUtf8(c.kind), QString::fromUtf8(c.computer));
        EXPECT_EQ(reply, (QStringList { QString::fromUtf8(c.answer), QString::fromUtf8(c.text) }));
        EXPECT_TRUE(hasLogRow(QString::fromUtf8(c.user), QStringLiteral("Connect"), QString::fromUtf8(c.text)));
        if (QString::fromUtf8(c.answer) == QStringLiteral("Connected")) {
            ASSERT_EQ(core->m_mapSessions.size(), 1u);
            const int id = core->m_mapSessions.begin()->first;
            CUserAccount* account = core->m_mapSessions.begin()->second;
            EXPECT_EQ(account->m_strName, QString::fromUtf8(c.user));
            EXPECT_TRUE(account->m_bOnline);
            EXPECT_EQ(account->m_nConnectionId, id);
            EXPECT_TRUE(core->IsConnectionLoggedIn(id));
            EXPECT_EQ(syslogRows(syslogBefore), QStringList { QString::fromUtf8(c.user) + "|Connect|Login system|" });
            // The account's row in the clients grid says so.
            bool shown = false;
            for (const GridRow& row : core->ClientGridRows())
                shown |= row.cells.value(1) == account->m_strName && row.cells.value(4) == "Connected(0:00)";
            EXPECT_TRUE(shown);
            // Leaving ends the login.
            client.send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
            ASSERT_TRUE(client.waitClosed());
            ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapSessions.empty(); }));
            EXPECT_FALSE(account->m_bOnline);
            EXPECT_EQ(account->m_nConnectionId, -1);
        } else {
            // The reply, then the drop, then the connection closes.
            ASSERT_TRUE(client.waitClosed());
            const auto messages = client.take();
            ASSERT_EQ(messages.size(), 2u);
            EXPECT_EQ(messages[0].GetId(), MSG_LOGIN_REPLY);
            // Each of these is about what the client sent: trying again
            // cannot help, and the client must stop and ask.
            EXPECT_EQ(valuesOf(messages[0]).value(3), QStringLiteral("i%1").arg(LOGIN_REFUSAL_CREDENTIALS));
            EXPECT_EQ(messages[1].GetId(), MSG_SYS_DROP_CLIENT);
            EXPECT_TRUE(core->m_mapSessions.empty());
            EXPECT_TRUE(syslogRows(syslogBefore).isEmpty()) << "a refusal writes no system-log row";
            for (const auto& account : core->m_info.m_arrUsers)
                EXPECT_FALSE(account->m_bOnline);
        }
    }
}

// From another machine no kind a client sends reaches a Local account,
// whichever computer name it gives; a Remote account is reached. The test
// makes a second loopback address stand for another machine.
TEST_F(Sessions, AClientOnAnotherMachineIsRemoteWhateverKindItSends)
{
    const QHostAddress elsewhere(QStringLiteral("127.0.0.2"));
    core->m_isThisMachine = [elsewhere](const QHostAddress& peer) {
        return !peer.isEqual(elsewhere, QHostAddress::TolerantConversion) && qor::IsThisMachineAddress(peer);
    };
    // Each case a login turn of the account's later: its logins are
    // bounded in rate.
    const auto later = std::make_shared<qint64>(0);
    core->SetClock([later] { return qor::monotonicMs() + *later; });
    for (const char* kind : { "Client", "Local", "Remote" }) {
        for (const char* computer : { "QORHOST", "127.0.0.1", "otherpc" }) {
            SCOPED_TRACE(std::string(kind) + " naming " + computer);
            *later += Admission::LoginEveryMs;
            TestClient local(port, elsewhere);
            EXPECT_EQ(local.login("alice", "pw1", kind, computer),
                (QStringList { "RefuseConnect", "You Can't Connect to System as user type<Remote>" }));
            TestClient remote(port, elsewhere);
            EXPECT_EQ(remote.login("bob", "pw2", kind, computer).value(0), QStringLiteral("Connected"));
            remote.send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
            ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapSessions.empty(); }));
        }
    }
    EXPECT_FALSE(alice->m_bOnline);
}

TEST_F(Sessions, SecondLoginToAnOnlineAccountIsRefusedAndTheFirstStays)
{
    TestClient first(port);
    ASSERT_EQ(first.login("alice", "pw1", "Client", "QORHOST").value(0), QStringLiteral("Connected"));
    TestClient second(port);
    EXPECT_EQ(second.login("alice", "pw1", "Client", "QORHOST"),
        (QStringList { "RefuseConnect", "User <alice>Have already Connected to System!" }));
    ASSERT_TRUE(second.waitClosed());
    // A wrong password learns nothing of who is online.
    TestClient guess(port);
    EXPECT_EQ(guess.login("alice", "pw2", "Client", "QORHOST"),
        (QStringList { "RefuseConnect", "Your Password Is not Correct!" }));
    ASSERT_TRUE(guess.waitClosed());
    EXPECT_TRUE(first.sync()) << "the first connection is still served";
    ASSERT_EQ(core->m_mapSessions.size(), 1u);
    EXPECT_EQ(core->m_mapSessions.begin()->second, alice);
    EXPECT_TRUE(alice->m_bOnline);
}

TEST_F(Sessions, SecondLoginOnTheSameConnectionIsRefused)
{
    TestClient client(port);
    ASSERT_EQ(client.login("alice", "pw1", "Client", "QORHOST").value(0), QStringLiteral("Connected"));
    client.take();
    client.send(loginMessage("bob", "pw2", "Client", "otherpc"));
    ASSERT_TRUE(client.waitClosed());
    const auto messages = client.take();
    ASSERT_FALSE(messages.empty());
    // A client that logs in twice on one connection is confused: trying
    // again would only repeat it.
    EXPECT_EQ(valuesOf(messages.front()),
        (QStringList { "0", "RefuseConnect", "User <alice>Have already Connected to System!", "i0" }));
    EXPECT_EQ(messages.back().GetId(), MSG_SYS_DROP_CLIENT);
    // Neither account is left online without a connection.
    EXPECT_TRUE(core->m_mapSessions.empty());
    EXPECT_FALSE(alice->m_bOnline);
    EXPECT_FALSE(bob->m_bOnline);
}

// A client that went while the server was held up (stopped, say) comes back
// at once: the close of its old connection still waits unread when its new
// login is decided. That login ends the old session as its close would have
// and gets in; a session whose connection is alive still keeps it out.
TEST_F(Sessions, ALoginEndsTheSessionOfAConnectionItsPeerHasClosed)
{
    enum class End { Close, Reset, LeaveThenClose, StayAlive };
    struct Case {
        const char* label;
        End end;
    };
    const Case cases[] = {
        { "closed", End::Close },
        { "reset", End::Reset },
        { "said it leaves, then closed", End::LeaveThenClose },
        { "alive", End::StayAlive },
    };
    // Each case a login turn of the account's later: its logins are bounded
    // in rate.
    const auto later = std::make_shared<qint64>(0);
    core->SetClock([later] { return qor::monotonicMs() + *later; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        *later += Admission::LoginEveryMs;
        // The new connection is taken in first: when the loop runs again it
        // is read before the old one, as the login of a client that came
        // back during a hang can be.
        TestClient again(port);
        ASSERT_TRUE(again.waitConnected());
        ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() == 1; }));
        auto old = loggedInClient("alice", "pw1");
        const int oldId = alice->m_nConnectionId;
        const size_t syslogBefore = core->m_syslog.pendingCount();
        const size_t logBefore = core->RealTimeLogRows().size();
        const auto loggedSince = [&](const char* type, const char* message) {
            const auto& rows = core->RealTimeLogRows();
            return std::any_of(rows.begin() + logBefore, rows.end(), [&](const GridRow& row) {
                return row.cells.value(0) == "alice" && row.cells.value(2) == type && row.cells.value(3) == message;
            });
        };
        // From here until the reply the loop does not run.
        if (c.end == End::LeaveThenClose) {
            old->send(CNetMessage(MSG_LOGOUT));
            old->send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
        }
        if (c.end != End::StayAlive)
            old->closeNow(c.end == End::Reset);
        again.send(loginMessage("alice", "pw1", "Client", "127.0.0.1"));
        ASSERT_TRUE(again.waitFor(MSG_LOGIN_REPLY));
        const QStringList reply = valuesOf(again.take().front());
        if (c.end == End::StayAlive) {
            // Told as a refusal of the moment: the first session may end,
            // and the client tries again by itself.
            EXPECT_EQ(
                reply, (QStringList { "0", "RefuseConnect", "User <alice>Have already Connected to System!", "i1" }));
            EXPECT_TRUE(old->sync()) << "the first connection is still served";
            EXPECT_EQ(alice->m_nConnectionId, oldId);
            EXPECT_TRUE(syslogRows(syslogBefore).isEmpty());
        } else {
            EXPECT_EQ(reply, (QStringList { "0", "Connected", "Connect Successfully" }));
            EXPECT_NE(alice->m_nConnectionId, oldId);
            EXPECT_FALSE(core->HasConnection(oldId));
            // The old session ended with its rows, before the new one began.
            EXPECT_TRUE(loggedSince("Disconnect", "Connection Be Closed"));
            // What the old client sent before it went is handled.
            const bool left = c.end == End::LeaveThenClose;
            EXPECT_EQ(loggedSince("Connect", "User close connection"), left);
            QStringList rows { "alice|Connect|Logout system|", "alice|Connect|Login system|" };
            if (left)
                rows.prepend("alice|Connect|User close connection|");
            EXPECT_EQ(syslogRows(syslogBefore), rows);
        }
        ASSERT_EQ(core->m_mapSessions.size(), 1u);
        EXPECT_EQ(core->m_mapSessions.begin()->second, alice);
        EXPECT_TRUE(alice->m_bOnline);
        EXPECT_TRUE(core->HasConnection(alice->m_nConnectionId));
        // Both go before the next case.
        old.reset();
        again.send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
        ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() == 0 && !alice->m_bOnline; }));
    }
}

TEST_F(Sessions, DisconnectEndsTheLoginAndANewLoginStartsAfresh)
{
    auto client = loggedInClient("alice", "pw1");
    alice->m_nOnlineMinutes = 7;
    alice->m_tmLastDownload = QDateTime::currentDateTime();
    alice->m_queryRows.push_back(CSyslogItem { "1", "u", "fire", "c", "2024-01-01 00:00:00" });
    alice->m_pendingFiles << QStringLiteral("/nowhere/a.bmp");
    alice->m_nBytesLeft = 99;
    client.reset(); // the socket goes away without a word
    ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapSessions.empty(); }));
    EXPECT_FALSE(alice->m_bOnline);
    EXPECT_EQ(alice->m_nConnectionId, -1);
    EXPECT_EQ(alice->m_nOnlineMinutes, 0);
    EXPECT_EQ(alice->m_tmLastDownload, CUserAccount::DefaultDownloadTime());
    EXPECT_TRUE(alice->m_pendingFiles.isEmpty());
    EXPECT_EQ(alice->m_nBytesLeft, 0);
    EXPECT_FALSE(alice->m_bStreaming);
    EXPECT_EQ(alice->m_queryRows.size(), 1u) << "rows of the last query wait for the next login";
    EXPECT_TRUE(hasLogRow("alice", "Disconnect", "Connection Be Closed"));
    EXPECT_EQ(syslogRows(), (QStringList { "alice|Connect|Login system|", "alice|Connect|Logout system|" }));

    TestClient again(port);
    EXPECT_EQ(again.login("alice", "pw1", "Client", "127.0.0.1").value(0), QStringLiteral("Connected"));
    EXPECT_EQ(alice->m_nOnlineMinutes, 0);
    EXPECT_TRUE(alice->m_bOnline);
}

TEST_F(Sessions, LogoutAndTextOnlyFromALoggedInConnection)
{
    TestClient stranger(port);
    ASSERT_TRUE(stranger.waitConnected());
    CNetMessage text(MSG_TEXT);
    text.AddValue(QStringLiteral("hello"));
    stranger.send(CNetMessage(MSG_LOGOUT));
    stranger.send(text);
    ASSERT_TRUE(stranger.sync());
    EXPECT_TRUE(view.clientTexts.isEmpty());
    EXPECT_FALSE(hasLogRow("", "Connect", "User close connection"));
    EXPECT_TRUE(core->m_syslog.pending().empty());

    auto client = loggedInClient("alice", "pw1");
    client->send(text);
    const size_t syslogBefore = core->m_syslog.pendingCount();
    const size_t logBefore = core->RealTimeLogRows().size();
    // Repeated, it writes its rows once for the connection, with the
    // account's name: a flood of them must not queue in front of the
    // panels' rows.
    for (int i = 0; i < 500; ++i)
        client->send(CNetMessage(MSG_LOGOUT));
    ASSERT_TRUE(client->sync());
    EXPECT_EQ(view.clientTexts, QStringList { "alice: hello" });
    EXPECT_TRUE(hasLogRow("alice", "Connect", "User close connection"));
    EXPECT_EQ(core->RealTimeLogRows().size(), logBefore + 1);
    EXPECT_EQ(syslogRows(syslogBefore), QStringList { "alice|Connect|User close connection|" });
    // A logout message leaves the login in force.
    EXPECT_TRUE(alice->m_bOnline);
    EXPECT_EQ(core->m_mapSessions.size(), 1u);

    // The next login of the account is another connection: its own row.
    client->send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
    ASSERT_TRUE(qortest::waitUntil([&] { return core->m_mapSessions.empty(); }));
    auto again = loggedInClient("alice", "pw1");
    const size_t syslogAgain = core->m_syslog.pendingCount();
    again->send(CNetMessage(MSG_LOGOUT));
    again->send(CNetMessage(MSG_LOGOUT));
    ASSERT_TRUE(again->sync());
    EXPECT_EQ(syslogRows(syslogAgain), QStringList { "alice|Connect|User close connection|" });
}

// A logged-in client that stops reading while the panels report is cut
// once what waits for it passes the bound; the operator is told who and
// why, and the others go on.
TEST_F(Sessions, AClientThatStopsReadingIsDroppedAndTheOperatorIsTold)
{
    auto other = loggedInClient("api", "pw3");
    qortest::StalledPeer peer { quint16(port) };
    ASSERT_TRUE(peer.connected());
    peer.send(loginMessage("bob", "pw2", "Client", "otherpc").Encode());
    ASSERT_TRUE(qortest::waitUntil([&] { return bob->m_bOnline; }));
    CNetMessage state(MSG_BEAM_INFO);
    state.AddValue(QString(2000, QLatin1Char('e')));
    int broadcasts = 0;
    while (bob->m_bOnline && broadcasts < 20000) {
        core->SendToLoggedInClients(state);
        if (++broadcasts % 100 == 0) {
            ASSERT_TRUE(other->sync()) << "the reading client keeps up";
        }
    }
    EXPECT_FALSE(bob->m_bOnline);
    bool told = false;
    for (const GridRow& row : core->RealTimeLogRows()) {
        told |= row.cells.value(0) == "bob" && row.cells.value(2) == "Disconnect"
            && row.cells.value(3).startsWith("Dropped: the client does not take what is sent to it");
    }
    EXPECT_TRUE(told);
    EXPECT_TRUE(hasLogRow("bob", "Disconnect", "Connection Be Closed"));
    EXPECT_TRUE(qortest::waitUntil([&] { return peer.ended(); }));
    EXPECT_TRUE(api->m_bOnline);
    EXPECT_TRUE(other->sync());
}

TEST_F(Sessions, LoginLimitSparesLoggedInConnections)
{
    core->SetIdleTimeoutMs(1000 * 1000 * 1000);
    auto client = loggedInClient("alice", "pw1");
    TestClient idle(port);
    ASSERT_TRUE(idle.waitConnected());
    ASSERT_TRUE(idle.sync());
    core->CheckIdleConnections(core->NowMs() + CMessageServer::DEFAULT_LOGIN_TIMEOUT_MS + 1);
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_TRUE(client->sync());
    EXPECT_TRUE(alice->m_bOnline);
}

TEST_F(Sessions, StopAndStartTheMessageServer)
{
    auto first = loggedInClient("alice", "pw1");
    auto second = loggedInClient("api", "pw3");
    api->m_queryRows.push_back(CSyslogItem {});

    view.passwordAnswer = false;
    EXPECT_FALSE(core->StartStopServer(0));
    EXPECT_TRUE(core->IsListening());
    EXPECT_EQ(core->m_mapSessions.size(), 2u);

    view.passwordAnswer = true;
    const size_t logRows = core->RealTimeLogRows().size();
    EXPECT_TRUE(core->StartStopServer(0));
    EXPECT_EQ(view.passwordPrompts, 2);
    EXPECT_FALSE(core->IsListening());
    EXPECT_TRUE(core->m_mapSessions.empty());
    for (CUserAccount* account : { alice, api }) {
        EXPECT_FALSE(account->m_bOnline);
        EXPECT_EQ(account->m_nConnectionId, -1);
        EXPECT_TRUE(account->m_queryRows.empty());
    }
    EXPECT_EQ(core->RealTimeLogRows().size(), logRows) << "a stop writes no log rows";
    ASSERT_TRUE(first->waitClosed());
    const auto messages = first->take();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].GetId(), MSG_SYS_SERVER_STOP);
    EXPECT_EQ(messages.back().GetId(), MSG_SYS_DROP_CLIENT);

    // Starting asks for no password.
    EXPECT_TRUE(core->StartStopServer(0));
    EXPECT_EQ(view.passwordPrompts, 2);
    EXPECT_TRUE(core->IsListening());
    port = core->GetPort();
    auto again = loggedInClient("alice", "pw1");
    EXPECT_TRUE(alice->m_bOnline);
}

TEST_F(Sessions, AnAccountAboutToBeDeletedLosesItsLoginFirst)
{
    auto client = loggedInClient("bob", "pw2");
    core->DropAccountLogin(bob);
    EXPECT_TRUE(core->m_mapSessions.empty());
    EXPECT_FALSE(bob->m_bOnline);
    ASSERT_TRUE(client->waitClosed());
    EXPECT_EQ(client->take().back().GetId(), MSG_SYS_DROP_CLIENT);
    EXPECT_TRUE(core->m_info.DeleteUser(bob));
    // The timer walks the sessions without touching the deleted account.
    for (int i = 0; i < 3; ++i)
        core->OnTimer();
    EXPECT_TRUE(core->m_mapSessions.empty());
}

TEST(LocalPeer, OnlyThisMachinesAddressesAreLocal)
{
    EXPECT_TRUE(qor::IsThisMachineAddress(QHostAddress(QStringLiteral("127.0.0.1"))));
    EXPECT_TRUE(qor::IsThisMachineAddress(QHostAddress(QStringLiteral("127.1.2.3"))));
    EXPECT_TRUE(qor::IsThisMachineAddress(QHostAddress(QStringLiteral("::1"))));
    EXPECT_TRUE(qor::IsThisMachineAddress(QHostAddress(QStringLiteral("::ffff:127.0.0.1"))));
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        EXPECT_TRUE(qor::IsThisMachineAddress(own)) << qPrintable(own.toString());
    // Documentation ranges: never an address of a test machine.
    EXPECT_FALSE(qor::IsThisMachineAddress(QHostAddress(QStringLiteral("192.0.2.10"))));
    EXPECT_FALSE(qor::IsThisMachineAddress(QHostAddress(QStringLiteral("::ffff:198.51.100.7"))));
    EXPECT_FALSE(qor::IsThisMachineAddress(QHostAddress(QStringLiteral("2001:db8::1"))));
    EXPECT_FALSE(qor::IsThisMachineAddress(QHostAddress()));
}

} // namespace
