// The system-log journal beside the serving: a disk that holds a sync, a
// large backlog left by a long database outage, and a full disk at exit.
#include "EventTestData.h"

#include "FullDisk.h"
#include "PathNames.h"
#include "SyslogJournal.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace coretest;
using namespace qor::facp;
using namespace std::chrono_literals;

namespace {

// A disk whose sync can be held, as a busy disk holds it for seconds: the
// sync waits until it is let go (or for ten seconds, so that a test run on
// the event loop ends). It also adds up the bytes of every file written
// anew (a ".new" file) that it syncs.
class HeldDisk
{
public:
    std::function<int(int)> sync()
    {
        return [this](int fd) {
            {
                std::unique_lock lock(m_mutex);
                if (m_holding) {
                    m_inside = true;
                    m_changed.wait_for(lock, 10s, [this] { return !m_holding; });
                    m_inside = false;
                }
            }
            char target[4096] = {};
            const QString proc = QStringLiteral("/proc/self/fd/%1").arg(fd);
            const ssize_t length = ::readlink(QFile::encodeName(proc).constData(), target, sizeof target - 1);
            struct stat info {
            };
            if (length > 0 && QByteArray(target, length).endsWith(".new") && ::fstat(fd, &info) == 0)
                m_rewritten += info.st_size;
            return ::fdatasync(fd);
        };
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    bool holdsASync()
    {
        std::lock_guard lock(m_mutex);
        return m_inside;
    }
    qint64 rewrittenBytes() const { return m_rewritten; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_inside = false;
    std::atomic<qint64> m_rewritten { 0 };
};

class Journal : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        core->m_syslog.setJournalSync(disk.sync());
    }
    void TearDown() override
    {
        disk.release();
        CoreFixture::TearDown();
    }

    QString journalPath() const { return dbPath + QLatin1String(qor::paths::SyslogJournalSuffix); }

    // The contents of the table syslog in the order written.
    QStringList written()
    {
        QStringList rows;
        QSqlQuery query(checkConnection(source()));
        query.exec(QStringLiteral("select content from syslog order by rowid"));
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    }
    qor::DataSource source() const
    {
        qor::DataSource source;
        source.databaseName = dbPath;
        return source;
    }
    bool messageArrived(int id)
    {
        const auto all = client->messages();
        return std::any_of(all.begin(), all.end(), [id](const CNetMessage& m) { return m.GetId() == id; });
    }

    HeldDisk disk;
};

} // namespace

// A busy disk holds the journal's sync for seconds: a fire crosses the core
// to the client meanwhile. Before, the tick synced the journal on the event
// loop and the fire waited for the disk.
TEST_F(Journal, AFireReachesTheClientWhileTheDiskHoldsASync)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    ASSERT_NO_FATAL_FAILURE(connectClient());
    auto record = std::make_unique<CFacpLink>();
    record->m_nAddress = 1;
    record->m_nPort = 1;
    record->m_nPanelType = 25;
    CFacpLink& link = *record;
    core->m_info.m_arrLinks.push_back(std::move(record));
    ASSERT_TRUE(core->AttachDriver(link));

    disk.hold();
    core->OnTimer();
    ASSERT_TRUE(qortest::waitUntil([&] { return disk.holdsASync(); }, 15s)) << "the tick's sync never began";
    static_cast<qortest::FakeFacpLinkDriver&>(*link.m_pDriver).raise(1, FACP_EVT_FIRE, QStringLiteral("00100112"));
    ASSERT_TRUE(qortest::waitUntil([&] { return messageArrived(qor::proto::MSG_DEVICE_STATE); }, 15s));
    EXPECT_TRUE(disk.holdsASync()) << "the fire waited for the disk";
    // Ticks go on while the sync is held; none waits for it. A sync held
    // past the limit is told once in the real-time log.
    const auto told = [this](const QString& what) {
        const auto& rows = core->RealTimeLogRows();
        return std::count_if(
            rows.begin(), rows.end(), [&](const GridRow& row) { return row.cells.value(3).contains(what); });
    };
    qortest::spinFor(std::chrono::milliseconds(SystemLogWriter::JournalSilentMs + 200));
    core->OnTimer();
    core->OnTimer();
    EXPECT_TRUE(disk.holdsASync());
    EXPECT_EQ(told(QStringLiteral("does not answer")), 1);

    // Let go, the disk takes what waited: the fire's row is durable.
    disk.release();
    ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    EXPECT_EQ(told(QStringLiteral("answers again")), 1);
    core->m_syslog.SyncJournal();
    ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    EXPECT_FALSE(core->m_syslog.isJournalBehind());
    EXPECT_EQ(core->m_syslog.durableRows(), core->m_syslog.pendingCount());
    SyslogJournal reader;
    std::vector<CSyslogItem> inFile;
    ASSERT_TRUE(reader.Open(journalPath(), inFile));
    EXPECT_TRUE(std::any_of(inFile.begin(), inFile.end(), [](const CSyslogItem& row) {
        return row.m_strContent.contains(QStringLiteral("00100112"));
    })) << "the fire's row is in the journal";
}

// A long database outage left many rows in the journal. The server opens
// it without reading it on the event loop, serves its client while the
// rows drain, writes every row once and in order, and copies only a
// fraction of them again (no rewrite of the whole queue per batch).
TEST_F(Journal, ALargeBacklogDrainsBesideTheServingOnceAndInOrder)
{
    constexpr int Rows = 40000;
    {
        QByteArray bytes;
        for (int i = 0; i < Rows; ++i)
            bytes += SyslogJournal::RowLine({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"),
                QStringLiteral("row %1").arg(i), QStringLiteral("2024-05-06 07:00:00") });
        ASSERT_TRUE(qortest::writeFile(journalPath(), bytes));
    }
    const qint64 journalBytes = QFileInfo(journalPath()).size();
    QString error;
    ASSERT_TRUE(makeDatabase(dbPath, EventPanels, EventDevices, &error)) << qPrintable(error);
    core->OpenDatabase(source());
    EXPECT_LT(core->m_syslog.pendingCount(), std::size_t(Rows)) << "the journal was read on the event loop";
    ASSERT_TRUE(qortest::waitUntil([&] { return core->IsDatabaseOpen(); }));
    ASSERT_NO_FATAL_FAILURE(connectClient());
    // The main window's timer.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, core.get(), [this] { core->OnTimer(); });
    timer.start(500);

    int servedWhileDraining = 0;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while ((core->m_syslog.isJournalOpening() || core->m_syslog.pendingCount() > 0)
        && std::chrono::steady_clock::now() < deadline) {
        drain();
        if (core->m_syslog.isJournalOpening() || core->m_syslog.pendingCount() > 0)
            ++servedWhileDraining;
    }
    ASSERT_EQ(core->m_syslog.pendingCount(), 0u);
    EXPECT_GT(servedWhileDraining, 0) << "the client was served while the rows drained";

    QStringList ours;
    for (const QString& content : written()) {
        if (content.startsWith(QLatin1String("row ")))
            ours << content;
    }
    QStringList expected;
    for (int i = 0; i < Rows; ++i)
        expected << QStringLiteral("row %1").arg(i);
    EXPECT_EQ(ours, expected);
    core->m_syslog.SyncJournal();
    ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    EXPECT_EQ(QFileInfo(journalPath()).size(), 0);
    // Each row is copied again a bounded number of times: here once, for a
    // fifth of them, where a rewrite per 20,000 settled rows copied half.
    EXPECT_LE(disk.rewrittenBytes(), journalBytes / 4) << "the journal was written anew too often";
}

// SIGTERM while the disk is full: the rows the journal could not take are
// counted and said, never reported as kept. Before, the exit printed that
// they stayed in the journal while the journal held none of them.
TEST_F(Journal, AFullDiskAtExitSaysWhichRowsCouldNotBeKept)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    const QString longText(3000, QLatin1Char('x'));
    for (int i = 0; i < 5; ++i)
        core->m_syslog.AddSyslog(QStringLiteral("tester"), QStringLiteral("Test"), longText, QStringLiteral("1"));
    core->m_syslog.SyncJournal();
    ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    const std::size_t kept = core->m_syslog.pendingCount();
    ASSERT_EQ(core->m_syslog.durableRows(), kept);

    // Another program holds the database; the disk fills up.
    {
        QSqlDatabase locker = ownConnection(source(), QStringLiteral("journal-locker"));
        QSqlQuery lock(locker);
        ASSERT_TRUE(lock.exec(QStringLiteral("begin exclusive")));
        FullDisk full(rlim_t(QFileInfo(journalPath()).size()));
        for (int i = 0; i < 20; ++i)
            core->m_syslog.AddSyslog(QStringLiteral("tester"), QStringLiteral("Test"), QStringLiteral("late %1").arg(i),
                QStringLiteral("1"));
        core->Shutdown();
        full.lift();
        lock.exec(QStringLiteral("rollback"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("journal-locker"));

    // The rows queued on the full disk (and any the exit queued after
    // them) are not kept; those journaled before are.
    const std::size_t lost = core->RowsNotKeptAtExit();
    EXPECT_GE(lost, 20u);
    const auto& log = core->RealTimeLogRows();
    ASSERT_FALSE(log.empty());
    const QString said = log.back().cells.value(3);
    EXPECT_TRUE(said.startsWith(QStringLiteral("%1 system log rows could not be kept").arg(lost)))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("%1 stay in the journal for the next start").arg(kept)))
        << said.toStdString();
    SyslogJournal reader;
    std::vector<CSyslogItem> inFile;
    ASSERT_TRUE(reader.Open(journalPath(), inFile));
    EXPECT_EQ(inFile.size(), kept) << "what was said kept is kept";
}

// SIGTERM while the disk holds the journal's sync and another program holds
// the database: the exit waits its one wait for the disk, says the rows it
// could not make durable, and its end does not wait for the disk once more.
TEST_F(Journal, ADiskHoldingASyncAtExitIsWaitedForOnce)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    {
        QSqlDatabase locker = ownConnection(source(), QStringLiteral("journal-locker"));
        QSqlQuery lock(locker);
        ASSERT_TRUE(lock.exec(QStringLiteral("begin exclusive")));
        disk.hold();
        for (int i = 0; i < 5; ++i)
            core->m_syslog.AddSyslog(QStringLiteral("tester"), QStringLiteral("Test"), QStringLiteral("held %1").arg(i),
                QStringLiteral("1"));
        // A tick's sync is in flight, not yet past the silent limit.
        core->OnTimer();
        ASSERT_TRUE(qortest::waitUntil([&] { return disk.holdsASync(); }, 15s)) << "the tick's sync never began";
        core->Shutdown();
        lock.exec(QStringLiteral("rollback"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("journal-locker"));
    EXPECT_TRUE(disk.holdsASync());
    EXPECT_GE(core->RowsNotKeptAtExit(), 5u);
    const auto& log = core->RealTimeLogRows();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().cells.value(3).contains(QStringLiteral("does not answer")))
        << log.back().cells.value(3).toStdString();

    // The end of the program: the disk that held the exit's sync is not
    // waited for again (the wait would be a whole exit wait).
    const auto before = std::chrono::steady_clock::now();
    core.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(JournalThread::ExitWaitMs))
        << "the end waited for the disk again";
    EXPECT_TRUE(disk.holdsASync());
    // Let go, the journal's thread ends on its own.
    disk.release();
    ASSERT_TRUE(qortest::waitUntil([&] { return !disk.holdsASync(); }, 15s));
    qortest::spinFor(500ms);
}

// SIGTERM while a large queue waits (the backlog of a long outage, still
// draining): the exit's wait writes as many rows as the database takes in
// it, in order, and says so; the rest stay in the journal. Before, the whole
// queue went as one batch the wait never saw the end of: no row was
// written, and the exit said the database did not answer while it was
// writing.
TEST_F(Journal, ALargeQueueAtExitIsWrittenAsFarAsTheDatabaseTakesIt)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    {
        // A database that takes a moment for every row.
        QSqlDatabase slow = ownConnection(source(), QStringLiteral("journal-slow"));
        QSqlQuery query(slow);
        ASSERT_TRUE(query.exec(QStringLiteral(
            "create trigger slow_row after insert on syslog begin select count(*) from (with recursive c(x) as "
            "(select 1 union all select x + 1 from c where x < 1000) select x from c); end")))
            << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("journal-slow"));
    constexpr int Rows = 40000;
    for (int i = 0; i < Rows; ++i)
        core->m_syslog.AddSyslog(QStringLiteral("tester"), QStringLiteral("Test"), QStringLiteral("exit row %1").arg(i),
            QStringLiteral("1"));

    testing::internal::CaptureStderr();
    core->Shutdown();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::size_t taken = core->m_syslog.writtenAtExit();
    EXPECT_GT(taken, 0u) << said;
    EXPECT_LT(taken, std::size_t(Rows)) << "the database was quicker than this test needs";
    EXPECT_EQ(said.find("does not answer"), std::string::npos) << said;
    EXPECT_NE(said.find(QStringLiteral("%1 system log rows stay in the journal").arg(Rows - int(taken)).toStdString()),
        std::string::npos)
        << said;
    EXPECT_EQ(core->RowsNotKeptAtExit(), 0u);
    // A batch still with the database ends on its own.
    qortest::spinFor(2s);
    QStringList expected;
    for (int i = 0; i < int(taken); ++i)
        expected << QStringLiteral("exit row %1").arg(i);
    QStringList ours = written().filter(QStringLiteral("exit row "));
    EXPECT_GE(ours.size(), expected.size());
    EXPECT_EQ(ours.mid(0, expected.size()), expected) << "in order";
}
