// A database that does not answer: the server serves meanwhile, says so, and
// says it answers again only once it does; log queries wait for it.
#include "CFireServerCore.h"
#include "CoreDatabase.h"
#include "DatabaseKeeper.h"
#include "DatabaseThread.h"
#include "DemoDatabase.h"
#include "MessageIds.h"
#include "OwnCluster.h"
#include "ProgramFolder.h"
#include "ServerLanguage.h"
#include "SessionTestSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace qor;
using namespace qor::proto;
using coretest::Driver;

namespace {

// Holds the calls of a core's database thread, as a hung database would,
// until released. It never holds one longer than `limit`: a test whose own
// thread waits on the database (a database call made on the event loop)
// then fails instead of hanging, and overran() tells.
class DatabaseGate
{
public:
    explicit DatabaseGate(std::chrono::milliseconds limit = std::chrono::seconds(20))
        : m_limit(limit)
    {
    }
    void install(DatabaseThread& database)
    {
        database.setCallGate([this] { pass(); });
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_open.notify_all();
    }
    bool holding() const
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    bool overran() const
    {
        std::lock_guard lock(m_mutex);
        return m_overran;
    }
    // The calls that went through to the database.
    int passed() const
    {
        std::lock_guard lock(m_mutex);
        return m_passed;
    }

private:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        if (!m_open.wait_for(lock, m_limit, [this] { return !m_held; })) {
            m_overran = true;
            m_held = false;
        }
        ++m_passed;
    }

    const std::chrono::milliseconds m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_open;
    bool m_held = false;
    bool m_overran = false;
    int m_passed = 0;
};

// The messages of a core's real-time log.
QStringList logMessages(const CFireServerCore& core)
{
    QStringList messages;
    for (const GridRow& row : core.RealTimeLogRows())
        messages << row.cells.value(3);
    return messages;
}

int logCount(const CFireServerCore& core, const QString& text)
{
    return int(logMessages(core).filter(text).size());
}

// A server core whose database hangs: on SQLite the calls of its database
// thread are held, on PostgreSQL the processes of a cluster of the test's
// own are stopped (as a hung host's would be).
class DatabaseHang : public ::testing::TestWithParam<Driver>
{
protected:
    void SetUp() override
    {
        ResetLanguageStrings();
        setProgramFolder(dir.path());
        core = std::make_unique<CFireServerCore>();
        if (GetParam() == Driver::Postgres) {
            if (!cluster.available())
                GTEST_SKIP() << "QORFIRE_TEST_PGCLUSTER is not set";
            ASSERT_TRUE(cluster.made());
            ASSERT_TRUE(coretest::openCoreDatabase(*core, cluster.source()));
            return;
        }
        QString error;
        ASSERT_TRUE(testDb.create(Driver::Sqlite, dir.filePath(QStringLiteral("QorFireSystem.db")), 10, &error))
            << qPrintable(error);
        ASSERT_TRUE(coretest::openCoreDatabase(*core, testDb.source()));
        gate.install(*core->m_pDatabase);
    }
    void TearDown() override
    {
        gate.release();
        frozen.reset();
        // The core goes before its program folder does.
        core.reset();
        setProgramFolder(savedFolder);
    }

    void hang()
    {
        if (GetParam() == Driver::Postgres) {
            frozen = std::make_unique<coretest::FrozenCluster>(cluster.dir());
            ASSERT_TRUE(frozen->frozen());
            frozen->thawAfter(std::chrono::seconds(20));
        } else {
            gate.hold();
        }
    }
    bool hanging() const { return frozen ? frozen->frozen() : gate.holding(); }
    bool overran() const { return frozen ? frozen->overran() : gate.overran(); }
    void answer()
    {
        if (frozen)
            frozen->thaw();
        gate.release();
    }

    QTemporaryDir dir;
    const QString savedFolder = programFolder();
    coretest::OwnCluster cluster;
    coretest::TestDatabase testDb;
    DatabaseGate gate;
    std::unique_ptr<coretest::FrozenCluster> frozen;
    std::unique_ptr<CFireServerCore> core;
};

} // namespace

// The database hangs while the server runs: the server goes on serving (a
// login, pings), tells the operator within a few seconds that the database
// does not answer, keeps the rows, and writes them once it answers again.
// Had the event loop waited on the database, the hang would end only by its
// time limit, and the test fails.
TEST_P(DatabaseHang, TheServerServesWhileTheDatabaseDoesNotAnswer)
{
    core->m_info.AddUser(QStringLiteral("op"), QStringLiteral("pw"), QStringLiteral("Remote"), 1);
    ASSERT_TRUE(core->StartListening(0));
    // The main window's timer.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, core.get(), [this] { core->OnTimer(); });
    timer.start(500);

    ASSERT_NO_FATAL_FAILURE(hang());
    for (int i = 0; i < 3; ++i)
        core->m_syslog.AddSyslog(
            QStringLiteral("FireSystem"), QStringLiteral("fire"), QStringLiteral("fire %1").arg(i), "1");
    EXPECT_TRUE(qortest::waitUntil([&] { return logCount(*core, QStringLiteral("The database does not answer")) > 0; },
        std::chrono::milliseconds(3 * DatabaseThread::NoAnswerMs)));

    // Served meanwhile: a login and pings, with the database still hung.
    sessiontest::TestClient client(core->GetPort());
    ASSERT_TRUE(client.waitConnected());
    EXPECT_EQ(client.login(QStringLiteral("op"), QStringLiteral("pw"), QStringLiteral("Remote")).value(0),
        QStringLiteral("Connected"));
    EXPECT_TRUE(client.sync());
    EXPECT_TRUE(hanging()) << "served only once the hang had ended";
    EXPECT_GE(core->m_syslog.pendingCount(), 3u) << "the rows wait";
    EXPECT_EQ(logCount(*core, QStringLiteral("The database answers again")), 0);

    answer();
    EXPECT_TRUE(qortest::waitUntil([&] { return core->m_syslog.pendingCount() == 0; },
        std::chrono::milliseconds(4 * DatabaseKeeper::RetryPauseMs)));
    EXPECT_EQ(logCount(*core, QStringLiteral("The database answers again")), 1);
    EXPECT_FALSE(overran()) << "the event loop waited on the database";
    timer.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DatabaseHang, ::testing::Values(Driver::Sqlite, Driver::Postgres), coretest::driverName);

namespace {

// A hung call that ends by failing, the database out of reach (a network
// black hole ends it so): the hang is told, and so is the connection's
// loss, but not an answer, until the database really answers. On SQLite
// the file is not where it was (the call fails before its statement); on a
// database server the server goes down under the held call (the connection
// is there when the statement begins and is lost in it).
using DatabaseGone = DatabaseHang;

} // namespace

TEST_P(DatabaseGone, OnlyAnAnswerOfTheDatabaseCountsAsOne)
{
    const bool server = GetParam() == Driver::Postgres;
    qint64 now = 0;
    core->m_pDatabase->setElapsedClock([&now] { return now; });
    if (server)
        gate.install(*core->m_pDatabase);
    gate.hold();
    core->m_syslog.AddSyslog(QStringLiteral("FireSystem"), QStringLiteral("fire"), QStringLiteral("held"), "1");
    ASSERT_TRUE(core->m_syslog.WritePending());
    now += DatabaseThread::NoAnswerMs;
    core->m_pDatabase->Watch();
    ASSERT_EQ(logCount(*core, QStringLiteral("The database does not answer")), 1);

    const QString file = testDb.source().databaseName;
    const QString away = file + QStringLiteral(".away");
    ASSERT_TRUE(server ? cluster.stop() : QFile::rename(file, away));
    gate.release();
    ASSERT_TRUE(qortest::waitUntil([&] { return core->m_pDatabase->Unanswered() == 0; }, std::chrono::seconds(30)));
    EXPECT_GE(logCount(*core, server ? QStringLiteral("The database is gone") : QStringLiteral("is not as it was opened")),
        1)
        << logMessages(*core).join('\n').toStdString();
    EXPECT_EQ(logCount(*core, QStringLiteral("The database answers again")), 0)
        << "a call that failed is no answer: " << logMessages(*core).join('\n').toStdString();
    EXPECT_FALSE(core->m_pDatabase->IsAnswering());
    EXPECT_EQ(core->m_syslog.pendingCount(), 1u);

    // Back: the row is written, and now the database answers again.
    ASSERT_TRUE(server ? cluster.start() : QFile::rename(away, file));
    EXPECT_TRUE(qortest::waitUntil(
        [&] {
            coretest::writePending(core->m_syslog);
            return core->m_syslog.pendingCount() == 0;
        },
        std::chrono::milliseconds(6 * DatabaseKeeper::RetryPauseMs)));
    EXPECT_EQ(logCount(*core, QStringLiteral("The database answers again")), 1);
    EXPECT_TRUE(core->m_pDatabase->IsAnswering());
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DatabaseGone, ::testing::Values(Driver::Sqlite, Driver::Postgres), coretest::driverName);

namespace {

const QString QueryWaits = QStringLiteral("Log query: the database does not answer; the rows are sent when it does");

// A logged-in client's log queries while the database hangs or is not open
// yet.
class LogQueryWait : public sessiontest::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        addAccount(QStringLiteral("op"), QStringLiteral("pw"), QStringLiteral("Remote"), 1);
        op = core->m_info.FindUser(QStringLiteral("op"));
    }

    // The whole day of the fixture's clock, or only one panel's rows.
    void query(sessiontest::TestClient& client, const QString& panel = QString())
    {
        CNetMessage m(MSG_COMMAND);
        m.AddValue(CMD_GET_SYSTEM_LOG);
        m.AddValue(QStringLiteral("select * from syslog where %1atime >='2024-05-06 00:00:00' and atime <= "
                                  "'2024-05-06 23:59:59' order by atime")
                       .arg(panel.isEmpty() ? QString() : QStringLiteral("controller = '%1' and ").arg(panel)));
        client.send(m);
        ASSERT_TRUE(client.sync());
    }
    QStringList queryContents() const
    {
        QStringList contents;
        for (const CSyslogItem& row : op->m_queryRows)
            contents << row.m_strContent;
        return contents;
    }

    CUserAccount* op = nullptr;
    DatabaseGate gate;
};

} // namespace

// Queries made while the database hangs wait here, the newest of the
// account only: when it answers, that one runs, not every one made.
TEST_F(LogQueryWait, DuringAHangOnlyTheNewestOfTheAccountRuns)
{
    openDatabase();
    for (const QString& panel : { QStringLiteral("3"), QStringLiteral("4") })
        core->m_syslog.AddSyslog(
            QStringLiteral("FireSystem"), QStringLiteral("fire"), QStringLiteral("panel ") + panel, panel);
    ASSERT_EQ(coretest::writePending(core->m_syslog), 2);
    qint64 now = 0;
    core->m_pDatabase->setElapsedClock([&now] { return now; });
    gate.install(*core->m_pDatabase);
    auto client = loggedInClient(QStringLiteral("op"), QStringLiteral("pw"));
    ASSERT_TRUE(qortest::waitUntil([&] { return core->m_pDatabase->Unanswered() == 0; }));
    const int before = gate.passed();

    gate.hold();
    query(*client, QStringLiteral("3"));
    now += DatabaseThread::NoAnswerMs;
    core->m_pDatabase->Watch();
    ASSERT_FALSE(core->m_pDatabase->IsAnswering());
    query(*client, QStringLiteral("3"));
    query(*client, QStringLiteral("4"));
    EXPECT_EQ(logCount(*core, QueryWaits), 2) << logMessages(*core).join('\n').toStdString();

    gate.release();
    ASSERT_TRUE(qortest::waitUntil([&] {
        return core->m_pDatabase->Unanswered() == 0 && queryContents() == QStringList { "panel 4" };
    })) << queryContents().join('|').toStdString();
    EXPECT_EQ(gate.passed() - before, 2) << "the query held, then the newest only";
    EXPECT_EQ(logCount(*core, QStringLiteral("The database answers again")), 1);
}

// A query made before the database is open is told and runs once it opens.
TEST_F(LogQueryWait, BeforeTheDatabaseIsOpenItWaitsAndRuns)
{
    auto client = loggedInClient(QStringLiteral("op"), QStringLiteral("pw"));
    query(*client);
    EXPECT_EQ(
        logCount(*core, QStringLiteral("Log query: the database is not open yet; the rows are sent when it is")), 1);
    EXPECT_TRUE(op->m_queryRows.empty());

    DataSource source;
    source.databaseName = home.filePath(QStringLiteral("QorFireSystem.db"));
    QString error;
    ASSERT_TRUE(demo::createDemoDatabase(source.databaseName, 10, &error)) << qPrintable(error);
    {
        QSqlDatabase db = coretest::ownConnection(source, QStringLiteral("row-before-open"));
        QSqlQuery insert(db);
        ASSERT_TRUE(insert.exec(QStringLiteral("delete from syslog")));
        ASSERT_TRUE(insert.exec(QStringLiteral("insert into syslog (\"user\", controller, action, content, atime) "
                                               "values ('FireSystem', '3', 'fire', 'there before', "
                                               "'2024-05-06 10:00:00')")))
            << qPrintable(insert.lastError().text());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("row-before-open"));
    ASSERT_TRUE(coretest::openCoreDatabase(*core, source));
    EXPECT_TRUE(qortest::waitUntil([&] { return queryContents().contains(QStringLiteral("there before")); }))
        << queryContents().join('|').toStdString();
}

// A log query made while a system log write hangs waits here without a
// call; when the write is answered at last, the query is asked and its
// rows come, with no other call to bring them.
TEST_F(LogQueryWait, AQueryThatWaitedBehindAHungWriteIsAskedWhenTheDatabaseAnswers)
{
    openDatabase();
    core->m_syslog.AddSyslog(QStringLiteral("FireSystem"), QStringLiteral("fire"), QStringLiteral("panel 3"), "3");
    ASSERT_EQ(coretest::writePending(core->m_syslog), 1);
    qint64 now = 0;
    core->m_pDatabase->setElapsedClock([&now] { return now; });
    gate.install(*core->m_pDatabase);
    auto client = loggedInClient(QStringLiteral("op"), QStringLiteral("pw"));
    ASSERT_TRUE(qortest::waitUntil([&] { return core->m_pDatabase->Unanswered() == 0; }));

    gate.hold();
    core->m_syslog.AddSyslog(QStringLiteral("FireSystem"), QStringLiteral("fire"), QStringLiteral("held"), "4");
    ASSERT_TRUE(core->m_syslog.WritePending());
    now += DatabaseThread::NoAnswerMs;
    core->m_pDatabase->Watch();
    ASSERT_FALSE(core->m_pDatabase->IsAnswering());
    query(*client, QStringLiteral("3"));
    EXPECT_EQ(logCount(*core, QueryWaits), 1) << logMessages(*core).join('\n').toStdString();
    EXPECT_EQ(core->m_pDatabase->Unanswered(), 1u) << "the query waits here, not behind the write";

    gate.release();
    EXPECT_TRUE(qortest::waitUntil([&] { return queryContents() == QStringList { "panel 3" }; }))
        << queryContents().join('|').toStdString();
    EXPECT_EQ(logCount(*core, QStringLiteral("The database answers again")), 1);
}
