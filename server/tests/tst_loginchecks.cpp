// Password checks off the event loop: the login decided when the worker's
// answer comes back, the same path for every refusal, and the pace per peer
// address.
#include "LoginThrottle.h"
#include "MessageIds.h"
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

bool hasReply(const TestClient& client)
{
    return !replyTexts(client.pending()).isEmpty();
}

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

    CUserAccount* alice = nullptr;
    std::vector<Held> held;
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
// newcomers come while every slot is taken; it is decided when the check
// answers.
TEST_F(HeldChecks, ALoginBeingCheckedIsNeverDisplaced)
{
    TestClient client(port);
    ASSERT_TRUE(client.waitConnected());
    client.send(loginMessage(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Remote"), "elsewhere"));
    ASSERT_TRUE(qortest::waitUntil([&] { return held.size() == 1; }));

    std::vector<std::unique_ptr<TestClient>> flood;
    for (int i = 0; i < 2 * MAX_CLIENTS; ++i) {
        flood.push_back(std::make_unique<TestClient>(port));
        ASSERT_TRUE(flood.back()->waitConnected());
    }
    // All but the 19 newest of them made room for the one after.
    const auto closed
        = [&] { return std::count_if(flood.begin(), flood.end(), [](const auto& c) { return c->isClosed(); }); };
    ASSERT_TRUE(qortest::waitUntil([&] { return closed() == 2 * MAX_CLIENTS - (MAX_CLIENTS - 1); })) << closed();
    EXPECT_FALSE(client.isClosed());
    EXPECT_EQ(core->GetConnectionCount(), MAX_CLIENTS);

    answer();
    ASSERT_TRUE(client.waitFor(MSG_LOGIN_REPLY));
    EXPECT_EQ(replyTexts(client.pending()).value(0), QStringLiteral("Connected"));
    EXPECT_TRUE(alice->m_bOnline);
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

// 64 peers on addresses of their own keep sending wrong passwords with the
// real checks on the thread pool, every slot taken. An operator from an
// address that never failed is let in every time: only a few checks run at
// once, the connections whose check waits its turn may be displaced (those
// of addresses that failed first), and the operator's check goes before
// theirs. The pace per address is left short here, as if the flood had more
// addresses than it has: its every connection asks for a check at once.
TEST_F(CoreFixture, AnOperatorIsLetInWhileManyAddressesFloodWrongPasswords)
{
    constexpr int Flooders = 64;
    constexpr int Operators = 8;
    // A hash that takes a while, as the real one does.
    const QString hash = qor::hashPassword(QStringLiteral("pw1"), 20000);
    addAccount(QStringLiteral("alice"), QString(), QStringLiteral("Remote"), 1)->m_strPassword = hash;
    addAccount(QStringLiteral("operator"), QString(), QStringLiteral("Remote"), 1)->m_strPassword = hash;
    core->m_loginThrottle.SetDelays(1, 1);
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
        flood.push_back(std::make_unique<Flooder>(port, QHostAddress(QStringLiteral("127.0.2.%1").arg(i + 1)),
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
        // Turned away at once, it is closed without a word.
        ASSERT_TRUE(qortest::waitUntil([&] { return op.isClosed() || op.isConnected(); }, std::chrono::seconds(30)));
        if (op.isClosed() || !op.sync())
            continue;
        op.send(loginMessage(
            QStringLiteral("operator"), QStringLiteral("pw1"), QStringLiteral("Remote"), QStringLiteral("elsewhere")));
        ASSERT_TRUE(qortest::waitUntil([&] { return op.isClosed() || hasReply(op); }, std::chrono::seconds(30)));
        if (replyTexts(op.pending()).value(0) != QStringLiteral("Connected"))
            continue;
        ++letIn;
        op.send(CNetMessage(MSG_SYS_CLIENT_CLOSE));
        ASSERT_TRUE(op.waitClosed());
    }
    EXPECT_EQ(letIn, Operators);
    EXPECT_LE(mostRunning, core->m_loginThrottle.MaxChecksRunning());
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
                if (m.GetId() == MSG_LOGIN_REPLY)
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
            std::chrono::seconds(60));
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
// operators from networks of their own start in the flood's first moments,
// once it holds every slot. Each is let in within its first tries.
void FloodedCore::expectOperatorsLetInUnder(const std::function<QHostAddress()>& floodFrom)
{
    flood(64, floodFrom);
    std::vector<QHostAddress> from;
    for (int i = 0; i < 6; ++i)
        from.emplace_back(QStringLiteral("127.0.%1.1").arg(10 + i));
    ASSERT_TRUE(qortest::waitUntil([&] { return core->GetConnectionCount() == MAX_CLIENTS; }));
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

// Every flooder's every try comes from a network never seen before, so the
// flood's tries cannot be told from an operator's first. But an operator
// turned away comes back from the same address, and then goes before the
// connections of addresses never turned away (before, most took a dozen
// tries and more, some dozens).
TEST_F(FloodedCore, OperatorsAreLetInWhileAFloodTakesANewNetworkForEveryTry)
{
    int next = 0;
    expectOperatorsLetInUnder([&next] {
        ++next;
        return QHostAddress(QStringLiteral("127.%1.%2.1").arg(100 + next % 100).arg(next / 100 % 256));
    });
}

// Flooders on the operators' own address: the operators' name never failed
// from it, so their checks do not wait behind the flood's failing ones.
TEST_F(FloodedCore, OperatorsOnTheFloodsOwnAddressAreAnswered)
{
    const QHostAddress shared(QStringLiteral("127.0.5.1"));
    flood(8, [shared] { return shared; });
    // The flood's failures have begun to slow its address down.
    ASSERT_TRUE(
        qortest::waitUntil([&] { return refusals() >= LoginThrottle::FreeFailures + 2; }, std::chrono::seconds(30)));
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

// ---- The pace per peer network --------------------------------------------

namespace {

// A login of the name from the address.
LoginThrottle::Login from(const char* address, const char* name = "alice")
{
    return LoginThrottle::LoginOf(QHostAddress(QString::fromLatin1(address)), QString::fromLatin1(name));
}

class Throttle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        throttle.SetDelays(40, 160);
        // As on a machine of eight cores or more, whatever this one has.
        throttle.SetMaxChecksRunning(LoginThrottle::MaxChecksRunningLimit);
    }

    // Queues a check that records its start and leaves it running.
    void enqueue(const LoginThrottle::Login& login, const QString& label)
    {
        throttle.Enqueue(login, [this, label] {
            started << label;
            return true;
        });
    }

    LoginThrottle throttle;
    QStringList started;
};

// Two addresses of one /24, and one of other networks each.
const LoginThrottle::Login A = from("10.0.1.1");
const LoginThrottle::Login A2 = from("10.0.1.77");
const LoginThrottle::Login B = from("10.0.2.1");

} // namespace

TEST_F(Throttle, AnAddressCountsInItsNetwork)
{
    const std::pair<const char*, const char*> table[] = {
        { "10.0.1.1", "10.0.1.0/24" },
        { "10.0.1.254", "10.0.1.0/24" },
        { "::ffff:10.0.1.9", "10.0.1.0/24" },
        { "2001:db8:1:2:aa:bb:cc:dd", "2001:db8:1:2::/64" },
        { "2001:db8:1:2::1", "2001:db8:1:2::/64" },
        { "2001:db8:1:3::1", "2001:db8:1:3::/64" },
        { "::1", "::/64" },
    };
    for (const auto& [address, network] : table)
        EXPECT_EQ(LoginThrottle::NetworkOf(QHostAddress(QString::fromLatin1(address))), QString::fromLatin1(network))
            << address;
}

TEST_F(Throttle, DelayGrowsAfterTheFreeFailuresUpToItsLimit)
{
    const std::pair<int, qint64> table[] = { { 0, 0 }, { 2, 0 }, { 3, 40 }, { 4, 80 }, { 5, 160 }, { 9, 160 } };
    for (const auto& [failures, delay] : table)
        EXPECT_EQ(throttle.DelayMs(failures), delay) << failures;
    LoginThrottle defaults;
    EXPECT_EQ(defaults.DelayMs(LoginThrottle::FreeFailures), LoginThrottle::FirstDelayMs);
    EXPECT_EQ(defaults.DelayMs(100), LoginThrottle::MaxDelayMs);
}

TEST_F(Throttle, AtMostTwoChecksOfOneNetworkRunAndTheRestWaitInOrder)
{
    enqueue(A, QStringLiteral("a1"));
    enqueue(A2, QStringLiteral("a2"));
    enqueue(A, QStringLiteral("a3"));
    enqueue(A2, QStringLiteral("a4"));
    enqueue(B, QStringLiteral("b1"));
    EXPECT_EQ(started, (QStringList { "a1", "a2", "b1" })) << "another network is not held up";
    EXPECT_EQ(throttle.Running(A.network), 2);
    EXPECT_EQ(throttle.Waiting(A.network), 2);

    throttle.Finished(A, false);
    EXPECT_EQ(started.last(), QStringLiteral("a3"));
    throttle.Finished(A2, false);
    EXPECT_EQ(started.last(), QStringLiteral("a4"));
    EXPECT_EQ(throttle.Waiting(A.network), 0);

    // A check with nothing left to check gives its place back.
    throttle.Finished(A, false);
    throttle.Finished(A, false);
    throttle.Enqueue(A, [] { return false; });
    EXPECT_EQ(throttle.Running(A.network), 0);
}

// Failures of a name slow its next checks from the whole network, whatever
// address of it they come from; a name that never failed there is not held
// back, unless the network has failed with many names.
TEST_F(Throttle, RepeatedFailuresAreAnsweredMoreSlowlyAndASuccessClearsThem)
{
    qint64 now = 1000;
    throttle.SetClock([&now] { return now; });
    for (int i = 0; i < LoginThrottle::FreeFailures; ++i) {
        enqueue(from(QStringLiteral("10.0.1.%1").arg(10 + i).toLatin1()), QStringLiteral("free%1").arg(i));
        throttle.Finished(A, true);
    }
    EXPECT_EQ(started.size(), LoginThrottle::FreeFailures) << "the first failures cost nothing";
    EXPECT_EQ(throttle.Failures(A.network), 3);

    enqueue(A2, QStringLiteral("late"));
    EXPECT_EQ(started.size(), 3) << "a timer holds it back, nothing sleeps";
    enqueue(from("10.0.1.99", "bob"), QStringLiteral("bob"));
    EXPECT_EQ(started.last(), QStringLiteral("bob")) << "a name that never failed here goes at once";
    throttle.Finished(from("10.0.1.99", "bob"), false);
    enqueue(B, QStringLiteral("other"));
    EXPECT_EQ(started.last(), QStringLiteral("other"));
    EXPECT_FALSE(started.contains(QStringLiteral("late")));
    EXPECT_EQ(throttle.Failures(A.network), 3) << "bob's success clears bob's name only";
    now += 40;
    ASSERT_TRUE(qortest::waitUntil([&] { return started.contains(QStringLiteral("late")); }));

    throttle.Finished(A, true);
    EXPECT_EQ(throttle.Failures(A.network), 4);
    enqueue(A, QStringLiteral("later"));
    now += 40;
    qortest::spinFor(std::chrono::milliseconds(60));
    EXPECT_FALSE(started.contains(QStringLiteral("later"))) << "the wait doubled";
    now += 40;
    ASSERT_TRUE(qortest::waitUntil([&] { return started.contains(QStringLiteral("later")); }));

    throttle.Finished(A, false);
    enqueue(A, QStringLiteral("after success"));
    EXPECT_EQ(started.last(), QStringLiteral("after success"));
    throttle.Finished(A, false);

    // A network that failed with many names holds every name back.
    for (int i = 0; i <= LoginThrottle::MaxFailedNames; ++i) {
        enqueue(from("10.0.1.5", QStringLiteral("guess%1").arg(i).toLatin1()), QStringLiteral("guess%1").arg(i));
        throttle.Finished(from("10.0.1.5", QStringLiteral("guess%1").arg(i).toLatin1()), true);
    }
    enqueue(from("10.0.1.6", "carol"), QStringLiteral("carol"));
    EXPECT_NE(started.last(), QStringLiteral("carol"));

    // Failures long ago are forgotten.
    now += LoginThrottle::ForgetAfterMs;
    ASSERT_TRUE(qortest::waitUntil([&] { return started.last() == QStringLiteral("carol"); }));
    throttle.Finished(from("10.0.1.6", "carol"), false);
    enqueue(A, QStringLiteral("much later"));
    EXPECT_EQ(started.last(), QStringLiteral("much later"));
}

// However many networks wait, only a few checks run at once; when one ends,
// a due check goes first from an address that has logged in since the
// start, then of a name that never failed from its network, then from the
// network with fewer failures; a check whose connection went is forgotten
// before its turn.
TEST_F(Throttle, FewChecksRunAtOnceAndTheBestDueCheckGoesFirst)
{
    const LoginThrottle::Login C = from("10.0.3.1");
    const LoginThrottle::Login trusted = from("10.0.4.1", "nobody");
    throttle.SetMaxChecksRunning(2);
    // The trusted address logged in once; later it gets a name wrong.
    throttle.Succeeded(from("10.0.4.1"));
    EXPECT_TRUE(throttle.IsTrusted(trusted.address));
    EXPECT_FALSE(throttle.IsTrusted(from("10.0.4.2").address)) << "an address, not its network";
    enqueue(trusted, QStringLiteral("t0"));
    throttle.Finished(trusted, true);
    enqueue(B, QStringLiteral("b0"));
    throttle.Finished(B, true);
    ASSERT_EQ(throttle.DelayMs(throttle.Failures(B.network)), 0) << "a free failure: B's checks are due";

    for (const auto& [login, name] :
        { std::pair { A, "a1" }, { B, "b1" }, { B, "b2" }, { C, "c1" }, { trusted, "t1" } })
        enqueue(login, QString::fromLatin1(name));
    EXPECT_EQ(started, (QStringList { "t0", "b0", "a1", "b1" }));
    EXPECT_EQ(throttle.RunningTotal(), 2);

    throttle.Finished(A, false);
    EXPECT_EQ(started.last(), QStringLiteral("t1")) << "a trusted address goes first, though its name failed";
    throttle.Finished(trusted, false);
    EXPECT_EQ(started.last(), QStringLiteral("c1")) << "C never failed: it goes before B's second";

    // A check whose connection goes while it waits is dropped when the
    // next of its network comes, so a peer that reconnects for every try
    // leaves nothing behind.
    bool gone = false;
    throttle.Enqueue(
        A,
        [this] {
            started << QStringLiteral("gone");
            return true;
        },
        [&gone] { return !gone; });
    gone = true;
    enqueue(A, QStringLiteral("a2"));
    EXPECT_EQ(throttle.Waiting(A.network), 1);

    throttle.Finished(C, false);
    EXPECT_EQ(started.last(), QStringLiteral("a2"));
    throttle.Finished(B, true);
    EXPECT_EQ(started.last(), QStringLiteral("b2"));
    EXPECT_FALSE(started.contains(QStringLiteral("gone")));
    EXPECT_EQ(throttle.RunningTotal(), 2);
}

// An address turned away without an answer goes before addresses never
// turned away (the earliest turned away first) until its login is answered;
// one turned away again keeps its first time. The memory of them is bounded:
// ever new addresses push out the least recently turned away, not one that
// keeps coming back, and an address quiet for long is forgotten.
TEST_F(Throttle, AnAddressTurnedAwayGoesFirstUntilItsLoginIsAnswered)
{
    qint64 now = 1000;
    throttle.SetClock([&now] { return now; });
    throttle.SetMaxChecksRunning(1);
    const LoginThrottle::Login never = from("10.0.3.1");
    const LoginThrottle::Login blocker = from("10.0.9.1");
    const QHostAddress a(A.address);
    const QHostAddress b(B.address);
    enqueue(blocker, QStringLiteral("x"));
    throttle.NoteTurnedAway(b);
    now += 10;
    throttle.NoteTurnedAway(a);
    now += 10;
    throttle.NoteTurnedAway(b);
    EXPECT_EQ(throttle.TurnedAwaySinceMs(b), 1000) << "its first time stays";
    EXPECT_EQ(throttle.TurnedAwaySinceMs(a), 1010);
    EXPECT_EQ(throttle.TurnedAwaySinceMs(QHostAddress(never.address)), -1);
    for (const auto& [login, label] : { std::pair { never, "n" }, { A, "a" }, { B, "b" } })
        enqueue(login, QString::fromLatin1(label));
    throttle.Finished(blocker, false);
    throttle.Finished(B, true);
    throttle.Finished(A, false);
    EXPECT_EQ(started, (QStringList { "x", "b", "a", "n" }));
    EXPECT_EQ(throttle.TurnedAwaySinceMs(a), -1) << "answered";
    EXPECT_EQ(throttle.TurnedAwaySinceMs(b), -1) << "answered, though refused";

    // A client that keeps coming back while ever new addresses are turned
    // away stays remembered; the first of the new ones does not.
    const QHostAddress client(QStringLiteral("10.0.4.1"));
    const auto turnAwayNew = [&](int from, int count) {
        for (int i = from; i < from + count; ++i)
            throttle.NoteTurnedAway(QHostAddress(quint32(0x0b000000 + i)));
    };
    throttle.NoteTurnedAway(client);
    const qint64 clientSince = now;
    turnAwayNew(0, int(LoginThrottle::MaxTurnedAway) / 2);
    now += 10;
    throttle.NoteTurnedAway(client);
    turnAwayNew(int(LoginThrottle::MaxTurnedAway) / 2, int(LoginThrottle::MaxTurnedAway) / 2 + 10);
    EXPECT_LE(throttle.TurnedAwayRemembered(), LoginThrottle::MaxTurnedAway);
    EXPECT_EQ(throttle.TurnedAwaySinceMs(client), clientSince);
    EXPECT_EQ(throttle.TurnedAwaySinceMs(QHostAddress(quint32(0x0b000000))), -1);
    now += LoginThrottle::ForgetTurnedAwayMs;
    EXPECT_EQ(throttle.TurnedAwaySinceMs(client), -1) << "quiet for long";
    throttle.NoteTurnedAway(client);
    EXPECT_EQ(throttle.TurnedAwaySinceMs(client), now) << "a new wait";
}

// A flood from ever new networks leaves a bounded table behind.
TEST_F(Throttle, TheNetworksRememberedAreBounded)
{
    for (int i = 0; i < int(LoginThrottle::MaxNetworks) + 1000; ++i) {
        const LoginThrottle::Login login
            = LoginThrottle::LoginOf(QHostAddress(QStringLiteral("2001:db8:%1::1").arg(i, 0, 16)), "x");
        enqueue(login, QString());
        throttle.Finished(login, true);
    }
    EXPECT_LE(throttle.NetworksRemembered(), LoginThrottle::MaxNetworks + 1);
    EXPECT_EQ(throttle.RunningTotal(), 0);
}
