// Password checks off the event loop: the login decided when the worker's
// answer comes back, the same path for every refusal, and the pace per peer
// address.
#include "Admission.h"
#include "MessageIds.h"
#include "MessageTestSupport.h"
#include "PasswordCheck.h"
#include "PasswordHash.h"
#include "SessionTestSupport.h"
#include "TestSupport.h"

#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <map>

using namespace qor::proto;
using namespace sessiontest;

namespace {

CNetMessage textMessage(const QString& text)
{
    CNetMessage message(MSG_TEXT);
    message.AddValue(text);
    return message;
}

QStringList replyTexts(const std::vector<CNetMessage>& messages)
{
    for (const CNetMessage& m : messages) {
        if (m.GetId() == MSG_LOGIN_REPLY)
            return valuesOf(m).mid(1);
    }
    return {};
}

// A refusal that tells the client to try again (busy, no room), not that
// its credentials are wrong.
bool isMomentRefusal(const CNetMessage& reply)
{
    return valuesOf(reply).value(3) == QStringLiteral("i%1").arg(LOGIN_REFUSAL_MOMENT);
}

bool hasReply(const TestClient& client)
{
    return !replyTexts(client.pending()).isEmpty();
}

// A connection made and written to before the server takes it in, as a
// client's login comes with its connection: what came back, and whether
// the server closed it.
class RawPeer
{
public:
    RawPeer(int port, const QHostAddress& from, const CNetMessage& first)
        : fd(qortest::rawConnect(port, from, first.Encode()))
    {
    }
    ~RawPeer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Takes in what has come; the login reply's texts, once it came.
    QStringList reply()
    {
        char buffer[512];
        ssize_t got = 0;
        while ((got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            received.append(buffer, qsizetype(got));
        closed = closed || got == 0;
        return replyTexts(qortest::decodeAll(received));
    }

    const int fd;
    QByteArray received;
    bool closed = false;
};

// A check whose answer the test gives: it shows what was checked and that
// nothing is decided before the answer.
class HeldChecks : public CoreFixture
{
protected:
    struct Held {
        QString typed;
        QStringList stored;
        std::function<void(bool)> done;
    };

    void SetUp() override
    {
        CoreFixture::SetUp();
        alice = addAccount(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Remote"), 1);
        core->m_passwordCheck
            = [this](QObject*, const QString& typed, const QStringList& stored, std::function<void(bool)> done) {
                  held.push_back({ typed, stored, std::move(done) });
              };
    }

    // Answers the oldest held check as the worker would.
    void answer()
    {
        ASSERT_FALSE(held.empty());
        Held check = std::move(held.front());
        held.erase(held.begin());
        bool matched = false;
        for (const QString& stored : check.stored)
            matched = qor::verifyPassword(check.typed, stored) || matched;
        check.done(matched);
    }

    void TearDown() override
    {
        for (int fd : newcomers)
            ::close(fd);
        CoreFixture::TearDown();
    }

    // Every slot taken by a wrong password waiting for its check, each from
    // the address given for it, and more newcomers (30 unless told) with
    // wrong passwords waiting in the room behind them, each from the address
    // given for it.
    void fillSlotsAndRoom(const std::function<QHostAddress(int)>& slotFrom,
        const std::function<QHostAddress(int)>& roomFrom, int inRoom = 30)
    {
        const CNetMessage wrongLogin
            = loginMessage(QStringLiteral("nobody"), QStringLiteral("wrong"), QStringLiteral("Remote"), "elsewhere");
        std::vector<QString> sources;
        for (int i = 0; i < MAX_CLIENTS; ++i) {
            inSlots.push_back(std::make_unique<TestClient>(port, slotFrom(i)));
            ASSERT_TRUE(inSlots.back()->waitConnected());
            inSlots.back()->send(wrongLogin);
            sources.push_back(Admission::SourceOf(slotFrom(i)));
        }
        ASSERT_TRUE(qortest::waitUntil([&] {
            int logins = 0;
            for (const QString& source : sources)
                logins += core->Door().Running(source) + core->Door().Waiting(source);
            return logins == MAX_CLIENTS;
        }));
        // Each taken in before the next is made: the server runs on this
        // thread, and a connect waits while the system's queue is full.
        for (int i = 0; i < inRoom; ++i) {
            newcomers.push_back(qortest::rawConnect(port, roomFrom(i), wrongLogin.Encode()));
            ASSERT_GE(newcomers.back(), 0);
            ASSERT_TRUE(qortest::waitUntil([&] { return core->GetWaitingCount() == i + 1; }));
        }
    }

    static CNetMessage aliceLogin()
    {
        return loginMessage(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Remote"), "elsewhere");
    }

    // Alice logs in from there, her password checked, and out again: her
    // password is verified from now on.
    void logInAndOut(const QHostAddress& from)
    {
        TestClient before(port, from);
        ASSERT_TRUE(before.waitConnected());
        before.send(aliceLogin());
        ASSERT_TRUE(qortest::waitUntil([&] { return held.size() == 1; }));
        answer();
        ASSERT_TRUE(before.waitFor(MSG_LOGIN_REPLY));
        before.send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
        ASSERT_TRUE(before.waitClosed());
        ASSERT_TRUE(qortest::waitUntil([&] { return !alice->m_bOnline; }));
    }

    CUserAccount* alice = nullptr;
    std::vector<Held> held;
    std::vector<std::unique_ptr<TestClient>> inSlots;
    std::vector<int> newcomers;
};

} // namespace

TEST_F(HeldChecks, TheLoginIsDecidedWhenTheCheckAnswersAndTheLoopServesMeanwhile)
{
    TestClient client(port);
    ASSERT_TRUE(client.waitConnected());
    TestClient other(port);
    ASSERT_TRUE(other.waitConnected());

    client.send(loginMessage(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Remote"), "elsewhere"));
    client.send(textMessage(QStringLiteral("hello")));
    ASSERT_TRUE(qortest::waitUntil([&] { return held.size() == 1; }));
    EXPECT_EQ(held[0].typed, QStringLiteral("pw1"));
    EXPECT_EQ(held[0].stored, QStringList { alice->m_strPassword });

    // Meanwhile the event loop answers everyone else, and the timer runs.
    EXPECT_TRUE(other.sync());
    core->OnTimer();
    EXPECT_FALSE(hasReply(client));
    EXPECT_FALSE(alice->m_bOnline);
    EXPECT_TRUE(view.clientTexts.isEmpty()) << "the text behind the login waits for the decision";

    answer();
    ASSERT_TRUE(client.waitFor(MSG_LOGIN_REPLY));
    EXPECT_EQ(replyTexts(client.pending()),
        (QStringList { QStringLiteral("Connected"), QStringLiteral("Connect Successfully") }));
    EXPECT_TRUE(alice->m_bOnline);
    EXPECT_EQ(core->m_syslog.pendingCount(), 1u) << "the login row";
    // Handled after the login, so it counts as a logged-in client's text.
    ASSERT_TRUE(qortest::waitUntil([&] { return !view.clientTexts.isEmpty(); }));
    EXPECT_EQ(view.clientTexts, QStringList { QStringLiteral("alice: hello") });
}

// An unknown name costs a check of the same kind as a known one, every
// refusal comes only once its check has answered, and its words are those
// of a wrong password: nothing in a refusal tells which names exist.
TEST_F(HeldChecks, RefusalsOfKnownAndUnknownNamesTakeTheSamePath)
{
    struct Case {
        const char* user;
        const char* password;
        const char* text;
    };
    const Case cases[] = {
        { "nobody", "pw1", "Your Password Is not Correct!" },
        { "Alice", "pw1", "Your Password Is not Correct!" },
        { "alice", "wrong", "Your Password Is not Correct!" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        TestClient client(port);
        ASSERT_TRUE(client.waitConnected());
        client.send(loginMessage(QString::fromLatin1(c.user), QString::fromLatin1(c.password), QStringLiteral("Remote"),
            QStringLiteral("elsewhere")));
        ASSERT_TRUE(qortest::waitUntil([&] { return held.size() == 1; }));
        ASSERT_EQ(held[0].stored.size(), 1);
        const QString stored = held[0].stored[0];
        EXPECT_TRUE(qor::isPasswordHash(stored));
        EXPECT_EQ(qor::passwordHashIterations(stored), qor::passwordHashIterations(alice->m_strPassword));
        EXPECT_EQ(stored == alice->m_strPassword, QString::fromLatin1(c.user) == QStringLiteral("alice"));
        qortest::spinFor(std::chrono::milliseconds(20));
        EXPECT_FALSE(hasReply(client));

        answer();
        ASSERT_TRUE(client.waitFor(MSG_LOGIN_REPLY));
        EXPECT_EQ(replyTexts(client.pending()),
            (QStringList { QStringLiteral("RefuseConnect"), QString::fromLatin1(c.text),
                QStringLiteral("i%1").arg(LOGIN_REFUSAL_CREDENTIALS) }));
        EXPECT_TRUE(client.waitClosed());
        EXPECT_FALSE(alice->m_bOnline);
    }
}

// A login whose password is being checked keeps its slot however many
// newcomers come while every place is taken; it is decided when the check
// answers.
TEST_F(HeldChecks, ALoginBeingCheckedIsNeverDisplaced)
{
    TestClient client(port);
    ASSERT_TRUE(client.waitConnected());
    client.send(loginMessage(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Remote"), "elsewhere"));
    ASSERT_TRUE(qortest::waitUntil([&] { return held.size() == 1; }));

    // Each from a network of its own (one network would hold only its
    // share), more than the slots and the room hold.
    constexpr int Flood = MAX_CLIENTS + Admission::RoomSize + 20;
    std::vector<std::unique_ptr<TestClient>> flood;
    for (int i = 0; i < Flood; ++i) {
        flood.push_back(std::make_unique<TestClient>(port, QHostAddress(QStringLiteral("127.0.%1.1").arg(100 + i))));
        ASSERT_TRUE(flood.back()->waitConnected());
    }
    // All but those the other slots and the room hold made room for others.
    const auto closed
        = [&] { return std::count_if(flood.begin(), flood.end(), [](const auto& c) { return c->isClosed(); }); };
    ASSERT_TRUE(qortest::waitUntil([&] { return closed() == Flood - (MAX_CLIENTS - 1) - Admission::RoomSize; }))
        << closed();
    EXPECT_FALSE(client.isClosed());
    EXPECT_EQ(core->GetConnectionCount(), MAX_CLIENTS);

    answer();
    ASSERT_TRUE(client.waitFor(MSG_LOGIN_REPLY));
    EXPECT_EQ(replyTexts(client.pending()).value(0), QStringLiteral("Connected"));
    EXPECT_TRUE(alice->m_bOnline);
}

// Every refusal of the door is about the moment, so the client library
// tries again by itself: a newcomer whose login came when every place is
// taken by logins of equal standing, and a connection of a penalised
// network made room for.
TEST_F(HeldChecks, TheDoorsRefusalsAreAboutTheMoment)
{
    ASSERT_NO_FATAL_FAILURE(fillSlotsAndRoom([](int i) { return QHostAddress(QStringLiteral("127.1.%1.1").arg(i)); },
        [](int i) { return QHostAddress(QStringLiteral("127.2.%1.1").arg(i)); }, Admission::RoomSize));
    // Connected and its login sent before the server takes it in.
    const QHostAddress source(QStringLiteral("127.3.0.1"));
    const int turnedAway = qortest::rawConnect(port, source,
        loginMessage(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Remote"), "elsewhere").Encode());
    ASSERT_GE(turnedAway, 0);
    QByteArray answer;
    ASSERT_TRUE(qortest::waitUntil([&] {
        char buffer[512];
        const auto got = ::recv(turnedAway, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            answer.append(buffer, qsizetype(got));
        return got == 0;
    })) << "closed";
    ::close(turnedAway);
    const auto replies = qortest::decodeAll(answer);
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(
        valuesOf(replies.front()), (QStringList { "0", "RefuseConnect", "The server is busy; try again later", "i1" }));

    // A penalised source's connection that sent nothing learns why it goes.
    const QHostAddress penalised(QStringLiteral("127.0.61.1"));
    core->Door().Penalise(penalised);
    std::vector<std::unique_ptr<TestClient>> silent;
    for (int i = 0; i <= Admission::Share; ++i) {
        silent.push_back(std::make_unique<TestClient>(port, penalised));
        ASSERT_TRUE(silent.back()->waitConnected());
    }
    ASSERT_TRUE(silent.front()->waitClosed());
    ASSERT_FALSE(silent.front()->pending().empty());
    EXPECT_EQ(valuesOf(silent.front()->pending().front()),
        (QStringList {
            "0", "RefuseConnect", "The server is busy with failed logins from your network; try again later", "i1" }));
}

// Every slot holds a whole login waiting for its check, and first logins
// from networks never seen (as a flood that takes a new network for every
// try sends them) wait behind them. An operator whose password was
// verified comes after them all: it takes the slot of a login waiting for
// its check and is let in at once, without a check, while the checks go on
// (before, it waited for the next check to end, and with the room full, in
// the system's queue behind every newcomer that came before it).
TEST_F(HeldChecks, AReturningOperatorIsLetInAtOnceWithEverySlotWaitingForAcheck)
{
    const QHostAddress home(QStringLiteral("127.0.70.1"));
    ASSERT_NO_FATAL_FAILURE(logInAndOut(home));
    ASSERT_NO_FATAL_FAILURE(fillSlotsAndRoom([](int i) { return QHostAddress(QStringLiteral("127.1.%1.1").arg(i)); },
        [](int i) { return QHostAddress(QStringLiteral("127.2.%1.1").arg(i)); }));
    // Its login sent with its connection, as the newcomers' were.
    const std::size_t checksHeld = held.size();
    RawPeer returning(port, home, aliceLogin());
    ASSERT_GE(returning.fd, 0);
    ASSERT_TRUE(qortest::waitUntil([&] { return !returning.reply().isEmpty(); }, std::chrono::seconds(3)));
    EXPECT_EQ(returning.reply().value(0), QStringLiteral("Connected"));
    EXPECT_TRUE(alice->m_bOnline);
    EXPECT_EQ(core->GetWaitingCount(), 30) << "the newcomers wait on";
    EXPECT_EQ(core->GetConnectionCount(), MAX_CLIENTS);
    EXPECT_EQ(held.size(), checksHeld) << "no check ended";
    for (const Held& check : held)
        EXPECT_NE(check.typed, QStringLiteral("pw1"));
}

// Alice's network holds whole logins waiting for their checks, and more of
// its connections, each from a fresh address, wait for their first bytes
// as a flood's do when it sends its logins a moment after connecting.
// Alice, her password verified, connects from there and sends her login a
// moment later, as a client on a busy machine or a lossy line does: she is
// let in at once. (Before, the server took her connection in before her
// login and judged it on nothing: her network's connections waiting for
// their first bytes filled its share of them, and hers went, told nothing
// or that the server was busy, at every try.)
TEST_F(HeldChecks, AVerifiedLoginSentAMomentAfterItsConnectionIsJudgedByIt)
{
    const QHostAddress home(QStringLiteral("127.0.71.1"));
    ASSERT_NO_FATAL_FAILURE(logInAndOut(home));
    const CNetMessage wrongLogin
        = loginMessage(QStringLiteral("nobody"), QStringLiteral("wrong"), QStringLiteral("Remote"), "elsewhere");
    std::vector<std::unique_ptr<RawPeer>> logins;
    for (int i = 0; i <= Admission::Share; ++i) {
        logins.push_back(
            std::make_unique<RawPeer>(port, QHostAddress(QStringLiteral("127.0.71.%1").arg(10 + i)), wrongLogin));
        ASSERT_GE(logins.back()->fd, 0);
    }
    const QString network = Admission::SourceOf(home);
    ASSERT_TRUE(qortest::waitUntil([&] {
        return core->Door().Running(network) + core->Door().Waiting(network) == Admission::Share + 1;
    }));
    std::vector<std::unique_ptr<TestClient>> waiting;
    for (int i = 0; i < 2 * Admission::Share; ++i) {
        waiting.push_back(std::make_unique<TestClient>(port, QHostAddress(QStringLiteral("127.0.71.%1").arg(100 + i))));
        ASSERT_TRUE(waiting.back()->waitConnected());
    }
    TestClient returning(port, home);
    ASSERT_TRUE(returning.waitConnected());
    qortest::spinFor(std::chrono::milliseconds(100));
    returning.send(aliceLogin());
    ASSERT_TRUE(returning.waitFor(MSG_LOGIN_REPLY)) << "answered";
    EXPECT_EQ(replyTexts(returning.pending()).value(0), QStringLiteral("Connected"));
    EXPECT_TRUE(alice->m_bOnline);
}

// A flood takes a network never seen before for every try, all of one
// block, and holds every slot and the room with wrong passwords. An
// operator's first login from another block takes the first freed slot and
// the next check: the flood's failures count against its block, though
// each of its networks is new (before, the operator stood level with the
// flood's fresh networks and waited behind every one that came before it).
TEST_F(HeldChecks, AFirstLoginFromAnotherBlockGoesBeforeAFloodOfNewNetworks)
{
    ASSERT_NO_FATAL_FAILURE(fillSlotsAndRoom([](int i) { return QHostAddress(QStringLiteral("127.3.%1.1").arg(i)); },
        [](int i) { return QHostAddress(QStringLiteral("127.3.%1.1").arg(100 + i)); }));
    RawPeer first(port, QHostAddress(QStringLiteral("127.4.0.1")),
        loginMessage(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Remote"), "elsewhere"));
    ASSERT_GE(first.fd, 0);
    ASSERT_TRUE(qortest::waitUntil([&] { return core->GetWaitingCount() == 31; }));

    // The checks end one by one, each refusing a wrong password and
    // freeing its slot for one waiting in the room.
    int answered = 0;
    while (first.reply().isEmpty() && answered < 60 && !held.empty()) {
        const int waiting = core->GetWaitingCount();
        answer();
        ++answered;
        qortest::waitUntil([&] { return core->GetWaitingCount() < waiting || !first.reply().isEmpty(); });
    }
    EXPECT_EQ(first.reply().value(0), QStringLiteral("Connected"));
    // Its slot came with the first check's end, its check with the next,
    // and then the checks running before it ended.
    EXPECT_LE(answered, 2 + core->Door().MaxChecksRunning());
}

// Peers on one address send wrong passwords for one name until its logins
// must wait, and hold the address's share with them. An operator on that
// very address, logging in with its own name, keeps a place in the second
// share (its name has not failed there) and is checked at once, before the
// flood's logins of the failed name, whether its login came with its
// connection or a moment after it, as a client's often does (the system
// holds such a connection for its first bytes, so it is judged with its
// login, not on nothing).
TEST_F(HeldChecks, AnOperatorOnAFloodsAddressIsToldFromItByItsName)
{
    core->Door().SetDelays(60000, 60000);
    const QHostAddress shared(QStringLiteral("127.0.80.1"));
    const QString source = Admission::SourceOf(shared);
    const auto wrong = [] {
        return loginMessage(QStringLiteral("operator"), QStringLiteral("wrong"), QStringLiteral("Remote"), "elsewhere");
    };
    // An account for each row: a password verified once is accepted again
    // without a check.
    CUserAccount* bob = addAccount(QStringLiteral("bob"), QStringLiteral("pw1"), QStringLiteral("Remote"), 1);
    for (int i = 0; i < Admission::FreeFailures; ++i) {
        TestClient failing(port, shared);
        ASSERT_TRUE(failing.waitConnected());
        failing.send(wrong());
        ASSERT_TRUE(qortest::waitUntil([&] { return held.size() == 1; }));
        answer();
        ASSERT_TRUE(failing.waitClosed());
    }
    ASSERT_EQ(core->Door().NameFailures(source, QStringLiteral("operator")), Admission::FreeFailures);
    std::vector<std::unique_ptr<TestClient>> flood;
    for (int i = 0; i < Admission::Share; ++i) {
        flood.push_back(std::make_unique<TestClient>(port, shared));
        ASSERT_TRUE(flood.back()->waitConnected());
        flood.back()->send(wrong());
    }
    ASSERT_TRUE(qortest::waitUntil([&] { return core->Door().Waiting(source) == Admission::Share; }));

    for (const bool late : { false, true }) {
        SCOPED_TRACE(late ? "its login a moment after its connection" : "its login with its connection");
        CUserAccount* account = late ? bob : alice;
        const CNetMessage login
            = loginMessage(account->m_strName, QStringLiteral("pw1"), QStringLiteral("Remote"), "elsewhere");
        std::unique_ptr<RawPeer> withConnection;
        std::unique_ptr<TestClient> afterConnection;
        if (late) {
            afterConnection = std::make_unique<TestClient>(port, shared);
            ASSERT_TRUE(afterConnection->waitConnected());
            // A moment after its connection, which the system holds until
            // its first bytes come.
            qortest::spinFor(std::chrono::milliseconds(50));
            afterConnection->send(login);
        } else {
            withConnection = std::make_unique<RawPeer>(port, shared, login);
            ASSERT_GE(withConnection->fd, 0);
        }
        const auto reply = [&] { return late ? replyTexts(afterConnection->pending()) : withConnection->reply(); };
        const auto closed = [&] { return late ? afterConnection->isClosed() : withConnection->closed; };
        ASSERT_TRUE(qortest::waitUntil([&] { return held.size() == 1 || !reply().isEmpty() || closed(); }));
        EXPECT_TRUE(reply().isEmpty()) << reply().join(QStringLiteral(": ")).toStdString();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].typed, QStringLiteral("pw1")) << "its check, before the flood's";
        answer();
        ASSERT_TRUE(qortest::waitUntil([&] { return !reply().isEmpty(); }));
        EXPECT_EQ(reply().value(0), QStringLiteral("Connected"));
        for (const auto& peer : flood)
            EXPECT_FALSE(peer->isClosed()) << "the flood's logins wait on";
        // Logged out again, for the next row.
        if (late)
            afterConnection->send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
        else
            withConnection.reset();
        ASSERT_TRUE(qortest::waitUntil([&] { return !account->m_bOnline; }));
    }
}

TEST_F(HeldChecks, AnAnswerForAConnectionThatWentDecidesNothing)
{
    auto client = std::make_unique<TestClient>(port);
    ASSERT_TRUE(client->waitConnected());
    client->send(loginMessage(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Remote"), "elsewhere"));
    ASSERT_TRUE(qortest::waitUntil([&] { return held.size() == 1; }));
    client.reset();
    ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() == 0; }));

    answer();
    EXPECT_FALSE(alice->m_bOnline);
    EXPECT_TRUE(core->m_mapSessions.empty());
    EXPECT_EQ(core->m_syslog.pendingCount(), 0u);

    // The account is free for the next login; its password was verified,
    // so it is let in at once, without another check.
    TestClient next(port);
    ASSERT_TRUE(next.waitConnected());
    next.send(loginMessage(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Remote"), "elsewhere"));
    ASSERT_TRUE(next.waitFor(MSG_LOGIN_REPLY));
    EXPECT_EQ(replyTexts(next.pending()).value(0), QStringLiteral("Connected"));
    EXPECT_TRUE(held.empty());
}

// A password the check accepted is accepted again at once, with no check,
// only for its account and only until the account's password changes.
TEST_F(HeldChecks, AVerifiedPasswordIsAcceptedAgainAtOnceUntilItChanges)
{
    const auto logIn = [&](const char* user, const char* password) {
        TestClient client(port);
        EXPECT_TRUE(client.waitConnected());
        client.send(loginMessage(QString::fromLatin1(user), QString::fromLatin1(password), QStringLiteral("Remote"),
            QStringLiteral("elsewhere")));
        const bool checked = qortest::waitUntil([&] { return hasReply(client) || !held.empty(); });
        const bool needsCheck = !held.empty();
        if (checked && needsCheck)
            answer();
        EXPECT_TRUE(client.waitFor(MSG_LOGIN_REPLY));
        const QString result = replyTexts(client.pending()).value(0);
        client.send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
        EXPECT_TRUE(client.waitClosed());
        EXPECT_TRUE(qortest::waitUntil([&] { return !alice->m_bOnline; }));
        return std::pair { result, needsCheck };
    };
    const auto connectedAfterCheck = std::pair { QStringLiteral("Connected"), true };
    addAccount(QStringLiteral("bob"), QStringLiteral("pw1"), QStringLiteral("Remote"), 1);
    EXPECT_EQ(logIn("alice", "pw1"), connectedAfterCheck);
    EXPECT_EQ(logIn("alice", "pw1"), std::pair(QStringLiteral("Connected"), false));
    EXPECT_EQ(logIn("alice", "wrong"), std::pair(QStringLiteral("RefuseConnect"), true));
    EXPECT_EQ(logIn("bob", "pw1"), connectedAfterCheck) << "another account with the same password";
    alice->SetPassword(QStringLiteral("pw1"));
    EXPECT_EQ(logIn("alice", "pw1"), connectedAfterCheck) << "a new stored form";
    alice->SetPassword(QStringLiteral("pw2"));
    EXPECT_EQ(logIn("alice", "pw1"), std::pair(QStringLiteral("RefuseConnect"), true));
}

// With the real check on the thread pool: a slow hash, and another client
// served while it runs.
TEST_F(CoreFixture, ASlowHashIsCheckedOnAWorkerThread)
{
    auto* account = addAccount(QStringLiteral("slow"), QString(), QStringLiteral("Remote"), 0);
    account->m_strPassword = qor::hashPassword(QStringLiteral("pw"), 200000);
    QThread* checkedOn = nullptr;
    core->m_passwordCheck = [&checkedOn](QObject* context, const QString& typed, const QStringList& stored,
                                std::function<void(bool)> done) {
        qor::checkPasswordLater(context, typed, stored, [&checkedOn, done = std::move(done)](bool matched) {
            checkedOn = QThread::currentThread();
            done(matched);
        });
    };
    TestClient client(port);
    ASSERT_TRUE(client.waitConnected());
    TestClient other(port);
    ASSERT_TRUE(other.waitConnected());

    client.send(loginMessage(QStringLiteral("slow"), QStringLiteral("pw"), QStringLiteral("Remote"), "elsewhere"));
    int servedMeanwhile = 0;
    while (!hasReply(client) && servedMeanwhile < 1000) {
        ASSERT_TRUE(other.sync());
        if (!hasReply(client))
            ++servedMeanwhile;
    }
    EXPECT_GT(servedMeanwhile, 0) << "the other client was answered while the hash ran";
    ASSERT_TRUE(client.waitFor(MSG_LOGIN_REPLY));
    EXPECT_EQ(replyTexts(client.pending()).value(0), QStringLiteral("Connected"));
    EXPECT_EQ(checkedOn, QThread::currentThread()) << "the answer is taken on the event loop";
}

// ---- A wrong-password flood from many addresses ----------------------------

namespace {

// A peer that keeps sending wrong passwords: it connects, sends a login, and
// connects again whenever the server closes it (refused, displaced or
// turned away at once), from the address given, or from a new one every
// time.
class Flooder
{
public:
    using Addresses = std::function<QHostAddress()>;

    Flooder(int port, const QHostAddress& from, QString user)
        : Flooder(
            port, [from] { return from; }, std::move(user))
    {
    }
    Flooder(int port, Addresses from, QString user)
        : m_port(quint16(port))
        , m_from(std::move(from))
        , m_user(std::move(user))
    {
        QObject::connect(&m_socket, &QTcpSocket::connected, [this] {
            m_socket.write(
                loginMessage(m_user, QStringLiteral("wrong"), QStringLiteral("Remote"), QStringLiteral("elsewhere"))
                    .Encode());
        });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_decoder.Append(m_socket.readAll());
            CNetMessage m;
            while (m_decoder.Next(m) == MessageDecoder::Result::Message)
                refusals += m.GetId() == MSG_LOGIN_REPLY;
        });
        QObject::connect(&m_socket, &QTcpSocket::stateChanged, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                // A short pause, so that the flood (served by this same
                // thread) does not overfill the listen queue.
                QTimer::singleShot(5, &m_socket, [this] { connectAgain(); });
        });
        connectAgain();
    }
    ~Flooder()
    {
        m_socket.disconnect();
        m_socket.abort();
    }

    int refusals = 0;

private:
    void connectAgain()
    {
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            return;
        m_decoder.Clear();
        m_socket.bind(m_from(), 0);
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port;
    Addresses m_from;
    QString m_user;
    QTcpSocket m_socket;
    MessageDecoder m_decoder;
};

} // namespace

// 64 peers on networks of their own keep sending wrong passwords with the
// real checks on the thread pool, every slot taken by a login waiting for
// its check. An operator from a network that never failed is let in every
// time: a newcomer waits in the room for a slot rather than being closed
// (a flood reconnecting at once would win every slot that frees), takes
// the next freed slot before the failed networks' logins, and its check
// goes before theirs. The pace is left short here, as if the flood had more networks
// than it has: its every connection asks for a check at once.
TEST_F(CoreFixture, AnOperatorIsLetInWhileManyAddressesFloodWrongPasswords)
{
    constexpr int Flooders = 64;
    constexpr int Operators = 8;
    // A hash that takes a while, as the real one does.
    const QString hash = qor::hashPassword(QStringLiteral("pw1"), 20000);
    addAccount(QStringLiteral("alice"), QString(), QStringLiteral("Remote"), 1)->m_strPassword = hash;
    // An account of its own for each operator: an account's logins are
    // bounded in rate.
    for (int i = 0; i < Operators; ++i)
        addAccount(QStringLiteral("operator%1").arg(i), QString(), QStringLiteral("Remote"), 1)->m_strPassword = hash;
    core->Door().SetDelays(1, 1);
    // The real check, counted: how many run at once.
    int running = 0;
    int mostRunning = 0;
    core->m_passwordCheck
        = [&](QObject* context, const QString& typed, const QStringList& stored, std::function<void(bool)> done) {
              mostRunning = std::max(mostRunning, ++running);
              qor::checkPasswordLater(context, typed, stored, [&running, done = std::move(done)](bool matched) {
                  --running;
                  done(matched);
              });
          };

    std::vector<std::unique_ptr<Flooder>> flood;
    for (int i = 0; i < Flooders; ++i) {
        flood.push_back(std::make_unique<Flooder>(port, QHostAddress(QStringLiteral("127.0.%1.1").arg(100 + i)),
            i % 2 ? QStringLiteral("alice") : QStringLiteral("nobody")));
    }
    // Nearly every one of them has been refused once: their addresses have
    // failed. (A flooder whose connect found the listen queue full tries
    // again only a second or more later; the few addresses that have not
    // failed yet take a slot each, and an operator still goes before the
    // rest of the flood.)
    const auto refusedOnce
        = [&] { return std::count_if(flood.begin(), flood.end(), [](const auto& f) { return f->refusals > 0; }); };
    ASSERT_TRUE(qortest::waitUntil([&] { return refusedOnce() >= Flooders - 8; }, std::chrono::seconds(60)))
        << refusedOnce();
    ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() == MAX_CLIENTS; }))
        << "the flood takes every slot";

    int letIn = 0;
    for (int i = 0; i < Operators; ++i) {
        SCOPED_TRACE(i);
        TestClient op(port, QHostAddress(QStringLiteral("127.0.3.%1").arg(i + 1)));
        // Its login goes with its connection, as a client's does; while
        // every slot waits for a check it waits in the room.
        ASSERT_TRUE(qortest::waitUntil([&] { return op.isClosed() || op.isConnected(); }, std::chrono::seconds(30)));
        if (op.isClosed())
            continue;
        op.send(loginMessage(QStringLiteral("operator%1").arg(i), QStringLiteral("pw1"), QStringLiteral("Remote"),
            QStringLiteral("elsewhere")));
        ASSERT_TRUE(qortest::waitUntil([&] { return op.isClosed() || hasReply(op); }, std::chrono::seconds(30)));
        if (replyTexts(op.pending()).value(0) != QStringLiteral("Connected"))
            continue;
        ++letIn;
        op.send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
        ASSERT_TRUE(op.waitClosed());
    }
    EXPECT_EQ(letIn, Operators);
    EXPECT_LE(mostRunning, core->Door().MaxChecksRunning());
}

// ---- Operators that start with a flood -------------------------------------

namespace {

// An operator's client: logs in from its address, and, as the client
// library does, connects again a little later when it is turned away
// without an answer. It stops at the first answer to its login.
class Operator
{
public:
    Operator(int port, const QHostAddress& from, const QString& user, const QString& password)
        : m_port(quint16(port))
        , m_from(from)
        , m_login(loginMessage(user, password, QStringLiteral("Remote"), QStringLiteral("elsewhere")))
    {
        QObject::connect(&m_socket, &QTcpSocket::connected, [this] { m_socket.write(m_login.Encode()); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_decoder.Append(m_socket.readAll());
            CNetMessage m;
            while (answer.isEmpty() && m_decoder.Next(m) == MessageDecoder::Result::Message) {
                // A refusal about the moment is no answer: the client
                // library tries again.
                if (m.GetId() == MSG_LOGIN_REPLY && !isMomentRefusal(m))
                    answer = valuesOf(m).mid(1);
            }
        });
        QObject::connect(&m_socket, &QTcpSocket::stateChanged, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState && answer.isEmpty())
                QTimer::singleShot(100, &m_socket, [this] { connectAgain(); });
        });
        connectAgain();
    }
    ~Operator()
    {
        m_socket.disconnect();
        m_socket.abort();
    }

    bool letIn() const { return answer.value(0) == QStringLiteral("Connected"); }
    // Logs out as a client does and waits until the server has closed it.
    bool logOut()
    {
        m_socket.write(CNetMessage(MSG_SYS_CLIENT_CLOSE).Encode());
        return qortest::waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; });
    }

    // The reply's two texts, once it came.
    QStringList answer;
    int tries = 0;

private:
    void connectAgain()
    {
        if (!answer.isEmpty() || m_socket.state() != QAbstractSocket::UnconnectedState)
            return;
        ++tries;
        m_decoder.Clear();
        m_socket.bind(m_from, 0);
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port;
    QHostAddress m_from;
    CNetMessage m_login;
    QTcpSocket m_socket;
    MessageDecoder m_decoder;
};

// The real checks on the thread pool with a hash that takes a while, as
// the real one does, and the checks made of each typed password counted.
class FloodedCore : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        const QString hash = qor::hashPassword(QStringLiteral("pw1"), 50000);
        addAccount(QStringLiteral("alice"), QString(), QStringLiteral("Remote"), 1)->m_strPassword = hash;
        for (int i = 0; i < 8; ++i)
            addAccount(QStringLiteral("op%1").arg(i), QString(), QStringLiteral("Remote"), 1)->m_strPassword = hash;
        core->m_passwordCheck = [this](QObject* context, const QString& typed, const QStringList& stored,
                                    std::function<void(bool)> done) {
            ++checks[typed];
            qor::checkPasswordLater(context, typed, stored, std::move(done));
        };
    }

    // Flooders sending wrong passwords for a known and an unknown name in
    // turn, each from the addresses given.
    void flood(int count, const std::function<QHostAddress()>& from)
    {
        for (int i = 0; i < count; ++i)
            flooders.push_back(
                std::make_unique<Flooder>(port, from, i % 2 ? QStringLiteral("alice") : QStringLiteral("nobody")));
    }
    int refusals() const
    {
        int n = 0;
        for (const auto& f : flooders)
            n += f->refusals;
        return n;
    }
    // Operators started together (each with an account of its own: op0,
    // op1 and so on), waited for until each has its answer.
    std::vector<std::unique_ptr<Operator>> operators(const std::vector<QHostAddress>& from)
    {
        std::vector<std::unique_ptr<Operator>> ops;
        for (const QHostAddress& address : from)
            ops.push_back(std::make_unique<Operator>(
                port, address, QStringLiteral("op%1").arg(ops.size()), QStringLiteral("pw1")));
        qortest::waitUntil(
            [&] { return std::all_of(ops.begin(), ops.end(), [](const auto& op) { return !op->answer.isEmpty(); }); },
            std::chrono::seconds(120));
        return ops;
    }

    void expectOperatorsLetInUnder(const std::function<QHostAddress()>& floodFrom);

    std::map<QString, int> checks;
    std::vector<std::unique_ptr<Flooder>> flooders;
};

int countLetIn(const std::vector<std::unique_ptr<Operator>>& ops)
{
    return int(std::count_if(ops.begin(), ops.end(), [](const auto& op) { return op->letIn(); }));
}

} // namespace

// 64 flooders each take an address from the source for every try; six
// operators from networks of their own start in the flood's first moments.
// Each is let in within its first tries.
void FloodedCore::expectOperatorsLetInUnder(const std::function<QHostAddress()>& floodFrom)
{
    flood(64, floodFrom);
    std::vector<QHostAddress> from;
    for (int i = 0; i < 6; ++i)
        from.emplace_back(QStringLiteral("127.0.%1.1").arg(10 + i));
    // The flood under way: it holds every slot, or as many as its networks'
    // shares allow.
    ASSERT_TRUE(qortest::waitUntil([&] { return refusals() > 0; }, std::chrono::seconds(30)));
    const auto ops = operators(from);
    for (const auto& op : ops) {
        EXPECT_TRUE(op->letIn()) << op->answer.join(QStringLiteral(": ")).toStdString();
        EXPECT_LE(op->tries, 10);
    }
    EXPECT_EQ(countLetIn(ops), 6) << refusals() << " refusals of the flood meanwhile";
    EXPECT_GT(refusals(), 0);
}

// Every flooder's every try comes from a new address of a few /24 networks,
// so no address ever fails twice. The flood's networks count its failures,
// make room first and are checked last; a newcomer of the flood no longer
// pushes out a login that has come (before the flood's networks were
// counted, an operator took twenty tries and more).
TEST_F(FloodedCore, OperatorsAreLetInWhileAFloodTakesANewAddressForEveryTry)
{
    int next = 0;
    expectOperatorsLetInUnder([&next] {
        ++next;
        return QHostAddress(QStringLiteral("127.1.%1.%2").arg(next % 4).arg(1 + next / 4 % 250));
    });
}

// Every flooder's every try comes from a network never seen before, so no
// network of the flood is penalised when its login comes; the blocks it
// takes them from are, and nothing a flood can forge earns a standing. An
// operator of another block is seated and checked before the flood's
// logins that came before it.
TEST_F(FloodedCore, OperatorsAreLetInWhileAFloodTakesANewNetworkForEveryTry)
{
    int next = 0;
    expectOperatorsLetInUnder([&next] {
        ++next;
        return QHostAddress(QStringLiteral("127.%1.%2.1").arg(100 + next % 100).arg(next / 100 % 256));
    });
}

// Flooders on the operators' own address: nothing tells the operators'
// connections from theirs but the password, so an operator turned away
// ("busy", as the source is over its share) tries again, as the client
// library does, until its login has a place and its check.
TEST_F(FloodedCore, OperatorsOnTheFloodsOwnAddressAreAnswered)
{
    const QHostAddress shared(QStringLiteral("127.0.5.1"));
    flood(8, [shared] { return shared; });
    // The flood's failures have begun to slow its address down.
    ASSERT_TRUE(
        qortest::waitUntil([&] { return refusals() >= Admission::FreeFailures + 2; }, std::chrono::seconds(30)));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto ops = operators({ shared });
        ASSERT_FALSE(ops[0]->answer.isEmpty()) << "no answer";
        EXPECT_EQ(ops[0]->answer.value(0), QStringLiteral("Connected")) << ops[0]->answer.value(1).toStdString();
        EXPECT_TRUE(ops[0]->logOut());
    }
}

// An operator that has logged in once reconnects while a flood rotates its
// addresses: its password is accepted again at once, without another check,
// and a wrong one is still checked.
TEST_F(FloodedCore, AnOperatorReconnectingUnderAFloodIsLetInWithoutAnotherCheck)
{
    const QHostAddress home(QStringLiteral("127.0.6.1"));
    {
        const auto first = operators({ home });
        ASSERT_TRUE(first[0]->letIn());
        ASSERT_TRUE(first[0]->logOut());
    }
    EXPECT_EQ(checks[QStringLiteral("pw1")], 1);
    int next = 0;
    flood(32, [&next] {
        ++next;
        return QHostAddress(QStringLiteral("127.2.%1.%2").arg(next % 4).arg(1 + next / 4 % 250));
    });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // From its own address, and from one it never used.
        const auto ops = operators({ round == 2 ? QHostAddress(QStringLiteral("127.0.7.1")) : home });
        EXPECT_TRUE(ops[0]->letIn()) << ops[0]->answer.value(1).toStdString();
        EXPECT_TRUE(ops[0]->logOut());
    }
    EXPECT_EQ(checks[QStringLiteral("pw1")], 1) << "accepted again without a check";

    Operator wrong(port, home, QStringLiteral("op0"), QStringLiteral("pw2"));
    ASSERT_TRUE(qortest::waitUntil([&] { return !wrong.answer.isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(wrong.answer.value(1), QStringLiteral("Your Password Is not Correct!"));
    EXPECT_EQ(checks[QStringLiteral("pw2")], 1);
}

// ---- Imitations of a client that never log in -------------------------------

namespace {

// A peer that imitates a client's connection without ever logging in: it
// connects from the address its source gives, sends the bytes given (none,
// or the first bytes of a login), closes the connection itself after lifeMs
// (never when negative), and connects again pauseMs to pauseMs + jitterMs
// after its connection has gone, whoever closed it.
class Imitator
{
public:
    Imitator(int port, std::function<QHostAddress()> from, QByteArray bytes, int lifeMs, int pauseMs, int jitterMs)
        : m_port(quint16(port))
        , m_from(std::move(from))
        , m_bytes(std::move(bytes))
        , m_lifeMs(lifeMs)
        , m_pauseMs(pauseMs)
        , m_jitterMs(jitterMs)
    {
        QObject::connect(&m_socket, &QTcpSocket::connected, [this] {
            if (!m_bytes.isEmpty())
                m_socket.write(m_bytes);
            if (m_lifeMs >= 0)
                m_life.start(m_lifeMs);
        });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_socket.abort(); });
        QObject::connect(&m_socket, &QTcpSocket::stateChanged, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState) {
                m_life.stop();
                QTimer::singleShot(m_pauseMs + (m_jitterMs > 0 ? int(m_next++ * 7919 % m_jitterMs) : 0), &m_socket,
                    [this] { connectAgain(); });
            }
        });
        m_life.setSingleShot(true);
        QObject::connect(&m_life, &QTimer::timeout, [this] { m_socket.abort(); });
        connectAgain();
    }
    ~Imitator()
    {
        m_socket.disconnect();
        m_life.stop();
        m_socket.abort();
    }

    int connections = 0;

private:
    void connectAgain()
    {
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            return;
        ++connections;
        m_socket.bind(m_from(), 0);
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port;
    std::function<QHostAddress()> m_from;
    QByteArray m_bytes;
    int m_lifeMs;
    int m_pauseMs;
    int m_jitterMs;
    quint64 m_next = 1;
    QTcpSocket m_socket;
    QTimer m_life;
};

// The first bytes of a login: a part, never whole.
QByteArray partialLogin()
{
    return loginMessage(
        QStringLiteral("op0"), QStringLiteral("pw1"), QStringLiteral("Remote"), QStringLiteral("elsewhere"))
        .Encode()
        .left(20);
}

class ImitatedCore : public FloodedCore
{
protected:
    void imitate(int count, const std::function<QHostAddress(int)>& from, const QByteArray& bytes, int lifeMs,
        int pauseMs, int jitterMs)
    {
        for (int i = 0; i < count; ++i)
            imitators.push_back(std::make_unique<Imitator>(
                port, [from, i] { return from(i); }, bytes, lifeMs, pauseMs, jitterMs));
    }
    // The operator logs in once, before the attack, and out again: its
    // password and address are verified from then on.
    void logInBefore(const QHostAddress& from, const QString& user)
    {
        Operator op(port, from, user, QStringLiteral("pw1"));
        ASSERT_TRUE(qortest::waitUntil([&] { return op.letIn(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(op.logOut());
    }
    void expectAllLetIn(const std::vector<std::unique_ptr<Operator>>& ops)
    {
        for (const auto& op : ops)
            EXPECT_TRUE(op->letIn()) << op->answer.join(QStringLiteral(": ")).toStdString() << ", " << op->tries
                                     << " tries";
    }

    std::vector<std::unique_ptr<Imitator>> imitators;
};

} // namespace

// One address opens connections that send nothing and closes each itself
// after 0.2 s, 200 a second (40 open). It holds only its share of the
// slots and its newcomers push out its own; being turned away earns it
// nothing. Operators from its /24 (one that logged in before, one for the
// first time) and from another /24 are let in (before, none were: the
// churn outranked every first try and closed each before it counted).
TEST_F(ImitatedCore, SilentConnectionsClosedByTheirPeerKeepNoOperatorOut)
{
    logInBefore(QHostAddress(QStringLiteral("127.0.20.9")), QStringLiteral("op0"));
    imitate(
        40, [](int) { return QHostAddress(QStringLiteral("127.0.20.1")); }, QByteArray(), 200, 0, 0);
    const auto opened = [&] {
        int n = 0;
        for (const auto& imitator : imitators)
            n += imitator->connections;
        return n;
    };
    ASSERT_TRUE(qortest::waitUntil([&] { return opened() > 200; }));
    const auto ops = operators({ QHostAddress(QStringLiteral("127.0.20.9")),
        QHostAddress(QStringLiteral("127.0.20.10")), QHostAddress(QStringLiteral("127.0.21.1")) });
    expectAllLetIn(ops);
    EXPECT_LE(core->GetConnectionCount(), Admission::Share + int(ops.size()));
}

// 40 peers, each of a /24 of its own, send the first bytes of a login and
// come back 20-50 ms after each drop, taking every slot. A part of a
// login is no login: they make room for operators' whole logins, which
// are never displaced (before, a partial login counted as sent, and
// operators' first logins waited a minute and more).
TEST_F(ImitatedCore, PartialLoginsFromManyNetworksKeepNoOperatorOut)
{
    imitate(
        40, [](int i) { return QHostAddress(QStringLiteral("127.0.%1.1").arg(100 + i)); }, partialLogin(), -1, 20, 30);
    ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() == MAX_CLIENTS; }));
    std::vector<QHostAddress> from;
    for (int i = 0; i < 4; ++i)
        from.emplace_back(QStringLiteral("127.0.%1.1").arg(30 + i));
    expectAllLetIn(operators(from));
}

// 24 connections from the very address an operator logged in from send the
// first bytes of a login, leave after a while and come back, beside
// connections from ever new addresses that send nothing. That address holds
// its share, its newcomers push out its own oldest, and the operator's
// whole login, accepted at once, is never displaced (before, partial logins
// from that address pushed the operator's out, 0 of 2 in a minute).
TEST_F(ImitatedCore, PartialLoginsFromAReturningOperatorsAddressKeepItNotOut)
{
    const QHostAddress home(QStringLiteral("127.0.25.1"));
    logInBefore(home, QStringLiteral("op0"));
    imitate(
        24, [home](int) { return home; }, partialLogin(), 500, 10, 2000);
    const auto next = std::make_shared<int>(0);
    imitate(
        20,
        [next](int) {
            ++*next;
            return QHostAddress(QStringLiteral("127.3.%1.%2").arg(*next / 250 % 250).arg(1 + *next % 250));
        },
        QByteArray(), -1, 5, 0);
    ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() >= Admission::Share; }));
    qortest::spinFor(std::chrono::milliseconds(500));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto ops = operators({ home });
        expectAllLetIn(ops);
        EXPECT_TRUE(ops[0]->logOut());
    }
    EXPECT_EQ(checks[QStringLiteral("pw1")], 1) << "accepted at once, without another check";
}

// 16 peers of an operator's /24 send wrong passwords for the operator's
// own name. The name's failures make a check of it wait, but from its own
// arrival: the flood's later failures do not move the operator's check on
// (before, each of them did, and the operator waited 51 s), and its address,
// with no failures of its own, stands before theirs.
TEST_F(ImitatedCore, WrongPasswordsForAnOperatorsNameFromItsNetworkKeepItOutOnlyAWhile)
{
    for (int i = 0; i < 16; ++i)
        flooders.push_back(std::make_unique<Flooder>(
            port, QHostAddress(QStringLiteral("127.0.40.%1").arg(i + 1)), QStringLiteral("op0")));
    ASSERT_TRUE(qortest::waitUntil(
        [&] {
            return core->Door().NameFailures(QStringLiteral("127.0.40.0/24"), QStringLiteral("op0"))
                >= Admission::FreeFailures;
        },
        std::chrono::seconds(30)));
    const auto ops = operators({ QHostAddress(QStringLiteral("127.0.40.100")) });
    expectAllLetIn(ops);
}
