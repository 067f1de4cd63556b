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
            (QStringList { QStringLiteral("RefuseConnect"), QString::fromLatin1(c.text) }));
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
    const auto closed = [&] {
        return std::count_if(flood.begin(), flood.end(), [](const auto& c) { return c->isClosed(); });
    };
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

    // The account is free for the next login.
    TestClient next(port);
    ASSERT_TRUE(next.waitConnected());
    next.send(loginMessage(QStringLiteral("alice"), QStringLiteral("pw1"), QStringLiteral("Remote"), "elsewhere"));
    ASSERT_TRUE(qortest::waitUntil([&] { return held.size() == 1; }));
    answer();
    ASSERT_TRUE(next.waitFor(MSG_LOGIN_REPLY));
    EXPECT_EQ(replyTexts(next.pending()).value(0), QStringLiteral("Connected"));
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

// A peer that keeps sending wrong passwords from an address of its own: it
// connects, sends a login, and connects again whenever the server closes
// it (refused, displaced or turned away at once).
class Flooder
{
public:
    Flooder(int port, const QHostAddress& from, QString user)
        : m_port(quint16(port))
        , m_from(from)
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
        m_socket.bind(m_from, 0);
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port;
    QHostAddress m_from;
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
    const auto refusedOnce = [&] {
        return std::count_if(flood.begin(), flood.end(), [](const auto& f) { return f->refusals > 0; });
    };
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

// ---- The pace per peer address --------------------------------------------

namespace {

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
    void enqueue(const QString& address, const QString& name)
    {
        throttle.Enqueue(address, [this, name] {
            started << name;
            return true;
        });
    }

    LoginThrottle throttle;
    QStringList started;
};

const QString A = QStringLiteral("10.0.0.1");
const QString B = QStringLiteral("10.0.0.2");

} // namespace

TEST_F(Throttle, DelayGrowsAfterTheFreeFailuresUpToItsLimit)
{
    const std::pair<int, qint64> table[] = { { 0, 0 }, { 2, 0 }, { 3, 40 }, { 4, 80 }, { 5, 160 }, { 9, 160 } };
    for (const auto& [failures, delay] : table)
        EXPECT_EQ(throttle.DelayMs(failures), delay) << failures;
    LoginThrottle defaults;
    EXPECT_EQ(defaults.DelayMs(LoginThrottle::FreeFailures), LoginThrottle::FirstDelayMs);
    EXPECT_EQ(defaults.DelayMs(100), LoginThrottle::MaxDelayMs);
}

TEST_F(Throttle, AtMostTwoChecksOfOneAddressRunAndTheRestWaitInOrder)
{
    for (const char* name : { "a1", "a2", "a3", "a4" })
        enqueue(A, QString::fromLatin1(name));
    enqueue(B, QStringLiteral("b1"));
    EXPECT_EQ(started, (QStringList { "a1", "a2", "b1" })) << "another address is not held up";
    EXPECT_EQ(throttle.Running(A), 2);
    EXPECT_EQ(throttle.Waiting(A), 2);

    throttle.Finished(A, false);
    EXPECT_EQ(started.last(), QStringLiteral("a3"));
    throttle.Finished(A, false);
    EXPECT_EQ(started.last(), QStringLiteral("a4"));
    EXPECT_EQ(throttle.Waiting(A), 0);

    // A check with nothing left to check gives its place back.
    throttle.Finished(A, false);
    throttle.Finished(A, false);
    throttle.Enqueue(A, [] { return false; });
    EXPECT_EQ(throttle.Running(A), 0);
}

TEST_F(Throttle, RepeatedFailuresAreAnsweredMoreSlowlyAndASuccessClearsThem)
{
    qint64 now = 1000;
    throttle.SetClock([&now] { return now; });
    for (int i = 0; i < LoginThrottle::FreeFailures; ++i) {
        enqueue(A, QStringLiteral("free%1").arg(i));
        throttle.Finished(A, true);
    }
    EXPECT_EQ(started.size(), LoginThrottle::FreeFailures) << "the first failures cost nothing";
    EXPECT_EQ(throttle.Failures(A), 3);

    enqueue(A, QStringLiteral("late"));
    EXPECT_EQ(started.size(), 3) << "a timer holds it back, nothing sleeps";
    enqueue(B, QStringLiteral("other"));
    EXPECT_EQ(started.last(), QStringLiteral("other"));
    now += 40;
    ASSERT_TRUE(qortest::waitUntil([&] { return started.contains(QStringLiteral("late")); }));

    throttle.Finished(A, true);
    EXPECT_EQ(throttle.Failures(A), 4);
    enqueue(A, QStringLiteral("later"));
    now += 40;
    qortest::spinFor(std::chrono::milliseconds(60));
    EXPECT_FALSE(started.contains(QStringLiteral("later"))) << "the wait doubled";
    now += 40;
    ASSERT_TRUE(qortest::waitUntil([&] { return started.contains(QStringLiteral("later")); }));

    throttle.Finished(A, false);
    EXPECT_EQ(throttle.Failures(A), 0);
    enqueue(A, QStringLiteral("after success"));
    EXPECT_EQ(started.last(), QStringLiteral("after success"));

    // Failures long ago are forgotten.
    throttle.Finished(A, true);
    throttle.Finished(A, true);
    throttle.Finished(A, true);
    throttle.Finished(A, true);
    now += LoginThrottle::ForgetAfterMs;
    enqueue(A, QStringLiteral("much later"));
    EXPECT_EQ(started.last(), QStringLiteral("much later"));
}

// However many addresses wait, only a few checks run at once; when one
// ends, a due check of an address that never failed goes before those of
// addresses that did, and a check whose connection went is forgotten
// before its turn.
TEST_F(Throttle, FewChecksRunAtOnceAndAnAddressThatNeverFailedGoesFirst)
{
    const QString C = QStringLiteral("10.0.0.3");
    throttle.SetMaxChecksRunning(2);
    enqueue(B, QStringLiteral("b0"));
    throttle.Finished(B, true);
    ASSERT_EQ(throttle.DelayMs(throttle.Failures(B)), 0) << "a free failure: B's checks are due";

    for (const auto& [address, name] : { std::pair { A, "a1" }, { B, "b1" }, { B, "b2" }, { C, "c1" } })
        enqueue(address, QString::fromLatin1(name));
    EXPECT_EQ(started, (QStringList { "b0", "a1", "b1" }));
    EXPECT_EQ(throttle.RunningTotal(), 2);

    throttle.Finished(A, false);
    EXPECT_EQ(started.last(), QStringLiteral("c1")) << "C never failed: it goes before B's second";

    // A check whose connection goes while it waits is dropped when the
    // next of its address comes, so a peer that reconnects for every try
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
    EXPECT_EQ(throttle.Waiting(A), 1);

    throttle.Finished(C, false);
    EXPECT_EQ(started.last(), QStringLiteral("a2"));
    throttle.Finished(B, true);
    EXPECT_EQ(started.last(), QStringLiteral("b2"));
    EXPECT_FALSE(started.contains(QStringLiteral("gone")));
    EXPECT_EQ(throttle.RunningTotal(), 2);
}
