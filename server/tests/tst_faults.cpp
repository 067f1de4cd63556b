// Faults around the server core: a database that refuses writes for a
// while, clients that vanish without a word, and the exit with clients and
// queued log rows.
#include "SessionTestSupport.h"

#include "CoreDatabase.h"
#include "MessageIds.h"
#include "TestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace sessiontest;
using namespace qor::proto;

namespace {

class Faults : public CoreFixture
{
protected:
    QString databaseFile() const { return home.filePath(QStringLiteral("QorFireSystem.db")); }

    // The syslog contents in the order the rows were written.
    QStringList writtenContents()
    {
        QStringList contents;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fault-reader"));
            db.setDatabaseName(databaseFile());
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("select content from syslog order by rowid"));
                while (q.next())
                    contents << q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fault-reader"));
        return contents;
    }

    QStringList queueRows(int first, int count)
    {
        QStringList contents;
        for (int i = first; i < first + count; ++i) {
            const QString content = QStringLiteral("row %1").arg(i);
            core->m_syslog.AddSyslog(QStringLiteral("tester"), QStringLiteral("Test"), content, QStringLiteral("1"));
            contents << content;
        }
        return contents;
    }

    static std::vector<int> idsOf(const std::vector<CNetMessage>& messages)
    {
        std::vector<int> ids;
        for (const CNetMessage& m : messages)
            ids.push_back(m.GetId());
        return ids;
    }
};

TEST_F(Faults, RowsQueuedWhileTheDatabaseIsLockedAreAllWrittenInOrderAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(openDatabase());
    QStringList expected = queueRows(0, 20);
    coretest::writePending(core->m_syslog);
    ASSERT_EQ(core->m_syslog.pendingCount(), 0u);
    // A timer tick, with the database's answer to what it handed over.
    const auto tick = [this] {
        core->OnTimer();
        ASSERT_TRUE(qortest::waitUntil([this] { return !core->m_syslog.isWriting(); }));
    };

    // Another program holds the database with an exclusive transaction:
    // every write of the server fails after its busy wait.
    QStringList failedRows;
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fault-locker"));
        locker.setDatabaseName(databaseFile());
        ASSERT_TRUE(locker.open());
        QSqlQuery lock(locker);
        ASSERT_TRUE(lock.exec(QStringLiteral("begin exclusive")));

        expected += queueRows(20, 130);
        for (int i = 0; i < 4; ++i)
            tick();
        EXPECT_EQ(core->m_syslog.pendingCount(), 130u) << "nothing is written or dropped while locked";
        EXPECT_TRUE(core->m_syslog.isFailing());
        for (const GridRow& row : core->RealTimeLogRows()) {
            if (row.cells.join(QLatin1Char(' ')).contains(QStringLiteral("cannot be written")))
                failedRows << row.cells.join(QLatin1Char(' '));
        }
        // The rows that come meanwhile queue behind the waiting ones.
        expected += queueRows(150, 10);

        ASSERT_TRUE(lock.exec(QStringLiteral("rollback")));
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fault-locker"));
    EXPECT_EQ(failedRows.size(), 1) << "the operator is told once: "
                                    << failedRows.join(QLatin1Char('\n')).toStdString();

    // Writable again: the timer's ticks write the queue out.
    for (int i = 0; i < 40 && core->m_syslog.pendingCount() > 0; ++i)
        tick();
    EXPECT_EQ(core->m_syslog.pendingCount(), 0u);
    EXPECT_FALSE(core->m_syslog.isFailing());
    EXPECT_EQ(writtenContents(), expected);
}

// How a client goes without closing: its socket is torn down without the
// close message, or it stays open and says nothing more.
enum class Vanish { Abort, Silent };

class VanishingClient : public Faults, public ::testing::WithParamInterface<Vanish>
{
};

TEST_P(VanishingClient, ItsAccountCanLogInAgainAfterTheIdleLimit)
{
    // The transport's limits are 30 s; a short one keeps the test quick.
    core->SetIdleTimeoutMs(400);
    core->SetLoginTimeoutMs(400);
    core->SetIdleCheckIntervalMs(50);
    addAccount(QStringLiteral("api"), QStringLiteral("secret"), QStringLiteral("QorAPI"), 1);

    auto first = std::make_unique<QTcpSocket>();
    first->connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(qortest::waitUntil([&] { return first->state() == QAbstractSocket::ConnectedState; }));
    first->write(
        loginMessage(QStringLiteral("api"), QStringLiteral("secret"), QStringLiteral("QorAPI"), QStringLiteral("first"))
            .Encode());
    first->flush();
    ASSERT_TRUE(qortest::waitUntil([&] { return !core->m_mapSessions.empty(); }));
    if (GetParam() == Vanish::Abort)
        first->abort();

    // A second client tries again and again; it gets in once the server has
    // let the first one go, well within the limit and a margin.
    QStringList reply;
    const bool in = qortest::waitUntil(
        [&] {
            TestClient again(port);
            reply = again.login(QStringLiteral("api"), QStringLiteral("secret"), QStringLiteral("QorAPI"));
            return reply.value(0) == QLatin1String(LOGIN_CONNECTED);
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(in) << reply.join(QStringLiteral(" / ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, VanishingClient, ::testing::Values(Vanish::Abort, Vanish::Silent),
    [](const ::testing::TestParamInfo<Vanish>& info) {
        return info.param == Vanish::Abort ? std::string("Aborted") : std::string("Silent");
    });

TEST_F(Faults, ExitTellsEveryClientAndWritesEveryQueuedRow)
{
    ASSERT_NO_FATAL_FAILURE(openDatabase());
    core->m_strConfigPath = home.filePath(QStringLiteral("FireServerInfo.cfg"));
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i) {
        addAccount(QStringLiteral("user%1").arg(i), QStringLiteral("secret"), QStringLiteral("QorAPI"), 1);
        clients.push_back(loggedInClient(QStringLiteral("user%1").arg(i), QStringLiteral("secret")));
    }
    coretest::writePending(core->m_syslog);
    const QStringList before = writtenContents();
    // More rows than several writing ticks take.
    const QStringList queued = queueRows(0, 3 * qsizetype(SystemLogWriter::RowsPerTick) + 7);

    core->Shutdown();

    for (auto& client : clients) {
        ASSERT_TRUE(client->waitClosed());
        EXPECT_EQ(idsOf(client->take()), (std::vector<int> { MSG_SYS_SERVER_STOP, MSG_SYS_DROP_CLIENT }));
    }
    EXPECT_EQ(core->m_syslog.pendingCount(), 0u);
    const QStringList after = writtenContents();
    ASSERT_GE(after.size(), before.size() + queued.size());
    // The login and logout rows may come between; the queued rows keep their
    // order among them.
    QStringList ours;
    for (const QString& content : after) {
        if (content.startsWith(QLatin1String("row ")))
            ours << content;
    }
    EXPECT_EQ(ours, queued);
}

} // namespace
