// The system-log journal beside the serving: a disk that holds a sync, a
// large backlog left by a long database outage, and a full disk at exit.
#include "EventTestData.h"

#include "FullDisk.h"
#include "PathNames.h"
#include "PostingThread.h"
#include "SyslogJournal.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
            std::function<void()> first;
            {
                std::lock_guard lock(m_mutex);
                first = std::exchange(m_onNextSync, {});
            }
            if (first)
                first();
            char target[4096] = {};
            const QString proc = QStringLiteral("/proc/self/fd/%1").arg(fd);
            const ssize_t length = ::readlink(QFile::encodeName(proc).constData(), target, sizeof target - 1);
            const bool rewritten = length > 0 && QByteArray(target, length).endsWith(".new");
            {
                std::unique_lock lock(m_mutex);
                if (m_holding || (m_holdingRewrites && rewritten)) {
                    m_inside = true;
                    m_changed.wait_for(lock, 10s, [&] { return !m_holding && !m_holdingRewrites; });
                    m_inside = false;
                }
            }
            struct stat info {
            };
            if (rewritten && ::fstat(fd, &info) == 0)
                m_rewritten += info.st_size;
            return ::fdatasync(fd);
        };
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    // Holds only the sync of a file written anew (a compaction's).
    void holdRewrites()
    {
        std::lock_guard lock(m_mutex);
        m_holdingRewrites = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_holdingRewrites = false;
        m_changed.notify_all();
    }
    bool holdsASync()
    {
        std::lock_guard lock(m_mutex);
        return m_inside;
    }
    qint64 rewrittenBytes() const { return m_rewritten; }
    // Runs once, on the thread of the next sync, as it begins.
    void onNextSync(std::function<void()> fn)
    {
        std::lock_guard lock(m_mutex);
        m_onNextSync = std::move(fn);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_holdingRewrites = false;
    bool m_inside = false;
    std::atomic<qint64> m_rewritten { 0 };
    std::function<void()> m_onNextSync;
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
        // A thread left held by the disk or the database ends once let go;
        // the test is over when it is gone.
        EXPECT_TRUE(qortest::waitUntil([] { return PostingThread::leftRunning() == 0; }, 30s))
            << "a journal or database thread never ended";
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

    // The rows a SIGKILL now leaves in the journal, as a restart reads them:
    // a copy of the file is read, so that the live journal is not touched.
    std::vector<CSyslogItem> afterAKill(const QString& prefix)
    {
        const QString copy = dir.filePath(QStringLiteral("killed.journal"));
        QFile::remove(copy);
        std::vector<CSyslogItem> rows;
        if (!QFile::exists(journalPath()) || !QFile::copy(journalPath(), copy))
            return rows;
        SyslogJournal reader;
        EXPECT_TRUE(reader.Open(copy, rows));
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                       [&](const CSyslogItem& row) { return !row.m_strContent.startsWith(prefix); }),
            rows.end());
        return rows;
    }
    static QStringList contents(const std::vector<CSyslogItem>& rows)
    {
        QStringList out;
        for (const CSyslogItem& row : rows)
            out << row.m_strContent;
        return out;
    }
    static QStringList numbered(const QString& prefix, int from, int to)
    {
        QStringList out;
        for (int i = from; i < to; ++i)
            out << prefix + QString::number(i);
        return out;
    }
    // Lines of the journal file whose content starts with prefix, counted
    // in the file's last bytes (read without the journal's help).
    int linesInFileTail(const QString& prefix)
    {
        QFile file(journalPath());
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        file.seek(std::max<qint64>(0, file.size() - (1 << 20)));
        return int(file.readAll().count(QByteArray("\t") + prefix.toUtf8()));
    }
    void queue(const QString& prefix, int count)
    {
        for (int i = 0; i < count; ++i)
            core->m_syslog.AddSyslog(
                QStringLiteral("tester"), QStringLiteral("Test"), prefix + QString::number(i), QStringLiteral("1"));
    }
    void writeBacklog(const QString& prefix, int rows)
    {
        QByteArray bytes;
        for (int i = 0; i < rows; ++i)
            bytes += SyslogJournal::RowLine({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"),
                prefix + QString::number(i), QStringLiteral("2024-05-06 07:00:00") });
        ASSERT_TRUE(qortest::writeFile(journalPath(), bytes));
    }
    // Another program's trigger makes the database refuse every row.
    void refuseRows(bool refuse)
    {
        {
            QSqlDatabase db = ownConnection(source(), QStringLiteral("journal-refuse"));
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(refuse ? QStringLiteral("create trigger refuse before insert on syslog begin select "
                                                           "raise(abort, 'refused'); end")
                                          : QStringLiteral("drop trigger refuse")))
                << query.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("journal-refuse"));
    }
    // The main window's ticks until every row is written.
    bool drainAll(std::chrono::seconds limit = 60s)
    {
        return qortest::waitUntil(
            [&] {
                core->OnTimer();
                return !core->m_syslog.isJournalOpening() && core->m_syslog.pendingCount() == 0;
            },
            limit);
    }

    // Queues rows and ticks them into the database until the rows settled
    // are enough for a compaction, whose new file's sync the disk then
    // holds: rows still wait.
    void holdACompaction(const QString& prefix, int rows)
    {
        disk.holdRewrites();
        queue(prefix, rows);
        const std::size_t compactAt = std::size_t(rows) - SyslogJournal::CompactAboveSettledRows;
        ASSERT_TRUE(qortest::waitUntil(
            [&] {
                if (core->m_syslog.isJournalOpening() || core->m_syslog.pendingCount() > compactAt)
                    core->OnTimer();
                return disk.holdsASync();
            },
            60s))
            << "no compaction began";
        ASSERT_TRUE(qortest::waitUntil([&] { return !core->m_syslog.isWriting(); }, 15s));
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

    // The client pings as a monitoring client does (one silent for the
    // idle limit is dropped, and a slow build drains for longer than that):
    // each echo is a round trip served while the rows drain.
    int servedWhileDraining = 0;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while ((core->m_syslog.isJournalOpening() || core->m_syslog.pendingCount() > 0)
        && std::chrono::steady_clock::now() < deadline) {
        CNetMessage ping(qor::proto::MSG_SYS_CLIENT_PING);
        ping.AddValue(long(servedWhileDraining));
        const std::vector<CNetMessage>& got = client->messages();
        const std::size_t seen = got.size();
        client->send(ping);
        ASSERT_TRUE(qortest::waitUntil(
            [&] { return std::find(got.begin() + qsizetype(seen), got.end(), ping) != got.end(); }))
            << "the ping was not answered";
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
        // Room for part of a row: the first write is cut short, the next
        // one refused.
        FullDisk full(rlim_t(QFileInfo(journalPath()).size() + 100));
        for (int i = 0; i < 20; ++i)
            core->m_syslog.AddSyslog(QStringLiteral("tester"), QStringLiteral("Test"),
                QStringLiteral("late %1 ").arg(i) + longText, QStringLiteral("1"));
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
    // The reason is the system's (here the file-size limit's), not "Unknown
    // error" as the exit said before.
    EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << said.toStdString();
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
    ASSERT_TRUE(qortest::waitUntil([] { return PostingThread::leftRunning() == 0; }, 15s));
    EXPECT_FALSE(disk.holdsASync());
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

// SIGKILL while a large journal a long outage left is still being read at
// the start (the disk holds its read): the rows logged meanwhile (a login,
// a fire) are in the file already, after the backlog's. Before, the read
// was one job of the journal's thread and every row given after the start
// waited behind it: a kill then lost them all.
TEST_F(Journal, RowsGivenWhileALargeBacklogIsReadAreInTheFileAtOnce)
{
    constexpr int Rows = 200000;
    ASSERT_NO_FATAL_FAILURE(writeBacklog(QStringLiteral("backlog "), Rows));
    QString error;
    ASSERT_TRUE(makeDatabase(dbPath, EventPanels, EventDevices, &error)) << qPrintable(error);
    disk.hold();
    core->OpenDatabase(source());
    ASSERT_TRUE(core->m_syslog.isJournalOpening());
    queue(QStringLiteral("login "), 7);
    EXPECT_TRUE(qortest::waitUntil([&] { return linesInFileTail(QStringLiteral("login ")) == 7; }, 5s))
        << "the rows waited for the backlog's read";
    EXPECT_TRUE(core->m_syslog.isJournalOpening()) << "the rows came into the file only once the backlog was read";

    // A kill now: the restart finds the backlog, then the seven, in order.
    const std::vector<CSyslogItem> killed = afterAKill(QString());
    ASSERT_EQ(killed.size(), std::size_t(Rows + 7));
    EXPECT_EQ(killed.front().m_strContent, QStringLiteral("backlog 0"));
    EXPECT_EQ(contents(std::vector<CSyslogItem>(killed.end() - 7, killed.end())), numbered(QStringLiteral("login "), 0, 7));

    // Let go, the journal opens with every row at the head of the queue.
    disk.release();
    ASSERT_TRUE(qortest::waitUntil([&] { return !core->m_syslog.isJournalOpening(); }, 60s));
    EXPECT_EQ(core->m_syslog.journalRecovered(), Rows);
    EXPECT_EQ(core->m_syslog.pendingCount(), std::size_t(Rows + 7));
}

// The journal is compacted (written anew without its settled rows) while a
// long queue drains, and the disk holds the new file's sync: the rows given
// meanwhile are in the file at once, a kill at any point loses none, and
// once the sync is let go the new file holds every waiting row once, in
// order. Before, the new file was synced on the journal's thread and every
// append waited behind that sync.
TEST_F(Journal, RowsGivenWhileACompactionsSyncIsHeldAreInTheFileAtOnce)
{
    constexpr int Rows = 25000;
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    ASSERT_NO_FATAL_FAILURE(holdACompaction(QStringLiteral("backlog "), Rows));
    struct stat old {
    };
    ASSERT_EQ(::stat(QFile::encodeName(journalPath()).constData(), &old), 0);
    queue(QStringLiteral("during "), 100);
    EXPECT_TRUE(qortest::waitUntil([&] { return linesInFileTail(QStringLiteral("during ")) == 100; }, 5s))
        << "the rows waited for the compaction's sync";
    ASSERT_TRUE(qortest::waitUntil([&] { return !core->m_syslog.isWriting(); }, 15s));
    EXPECT_TRUE(disk.holdsASync());

    // What a kill leaves: the backlog's rows the database does not hold
    // yet, then the hundred, each once.
    const std::size_t waiting = core->m_syslog.pendingCount();
    ASSERT_GT(waiting, 100u);
    ASSERT_LT(waiting, std::size_t(Rows / 4 + 100));
    const QStringList expected = numbered(QStringLiteral("backlog "), Rows - int(waiting - 100), Rows)
        + numbered(QStringLiteral("during "), 0, 100);
    EXPECT_TRUE(qortest::waitUntil([&] { return contents(afterAKill(QString())) == expected; }, 5s))
        << "a kill while the sync is held";

    // Let go: the new file takes the rows given meanwhile and is put in
    // place; it holds no settled row of the backlog.
    disk.release();
    EXPECT_TRUE(qortest::waitUntil(
        [&] {
            struct stat now {
            };
            return ::stat(QFile::encodeName(journalPath()).constData(), &now) == 0 && now.st_ino != old.st_ino
                && !QFileInfo::exists(journalPath() + QStringLiteral(".new"));
        },
        15s))
        << "the compacted file was never put in place";
    EXPECT_EQ(contents(afterAKill(QString())), expected) << "a kill after the swap";
    EXPECT_EQ(linesInFileTail(QStringLiteral("backlog 0\t")), 0) << "the settled rows stayed";
    queue(QStringLiteral("after "), 10);
    EXPECT_TRUE(qortest::waitUntil([&] { return contents(afterAKill(QString())) == expected + numbered(QStringLiteral("after "), 0, 10); }, 5s))
        << "a kill after more rows";

    // Drained, the database holds every row once, in order.
    ASSERT_TRUE(drainAll());
    QStringList ours;
    for (const QString& content : written()) {
        if (!content.startsWith(QLatin1String("backlog ")) && !content.startsWith(QLatin1String("during "))
            && !content.startsWith(QLatin1String("after ")))
            continue;
        ours << content;
    }
    EXPECT_EQ(ours,
        numbered(QStringLiteral("backlog "), 0, Rows) + numbered(QStringLiteral("during "), 0, 100)
            + numbered(QStringLiteral("after "), 0, 10));
}

// The server exits while the disk holds a compaction's sync and the
// database refuses rows: the exit's own sync is made beside it, not behind
// it, so the rows that wait are said to stay in the journal (not "could not
// be kept"), and the file holds each once; the compaction is given up.
// Before, the exit's sync queued behind the held one on the disk's thread
// and the exit's wait ran out.
TEST_F(Journal, AnExitDuringACompactionsHeldSyncKeepsTheRowsInTheFileInPlace)
{
    constexpr int Rows = 25000;
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    ASSERT_NO_FATAL_FAILURE(holdACompaction(QStringLiteral("backlog "), Rows));
    queue(QStringLiteral("during "), 100);
    ASSERT_NO_FATAL_FAILURE(refuseRows(true));
    const std::size_t waiting = core->m_syslog.pendingCount();
    ASSERT_GT(waiting, 100u);
    const QStringList expected = numbered(QStringLiteral("backlog "), Rows - int(waiting - 100), Rows)
        + numbered(QStringLiteral("during "), 0, 100);

    testing::internal::CaptureStderr();
    core->Shutdown();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(disk.holdsASync()) << "the compaction's sync was let go";
    EXPECT_EQ(core->RowsNotKeptAtExit(), 0u) << said;
    EXPECT_EQ(said.find("could not be kept"), std::string::npos) << said;
    EXPECT_NE(said.find(QStringLiteral("%1 system log rows stay in the journal").arg(waiting).toStdString()),
        std::string::npos)
        << said;
    EXPECT_EQ(contents(afterAKill(QString())), expected);
    EXPECT_FALSE(QFileInfo::exists(journalPath() + QStringLiteral(".new"))) << "the compaction's file stayed";
}

// A rewrite's new file is synced while rows go on to the old one; at the
// swap it takes the rows given meanwhile and marks its own rows settled
// since, so the file read after it holds every waiting row once, in order,
// and the journal goes on from it. A failed sync leaves the old file.
TEST(JournalRewrite, RowsGivenAndSettledDuringItsSyncAreCarriedOver)
{
    struct Case {
        const char* name;
        std::size_t settleDuring;
        bool syncFails;
        bool removedDuring;
    };
    const Case cases[] = {
        { "rows given during the sync", 0, false, false },
        { "some of its rows settled during", 2, false, false },
        { "all its rows and some given settled during", 5, false, false },
        { "every row settled during: the file was cut", 6, false, false },
        { "the sync fails", 1, true, false },
        { "the file removed during the sync", 1, false, true },
    };
    const auto item = [](const QString& content) {
        return CSyslogItem { QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"), content,
            QStringLiteral("2024-05-06 07:00:00") };
    };
    const auto read = [](const QString& path) {
        SyslogJournal reader;
        std::vector<CSyslogItem> rows;
        EXPECT_TRUE(reader.Open(path, rows));
        QStringList out;
        for (const CSyslogItem& row : rows)
            out << row.m_strContent;
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("syslog.journal"));
        SyslogJournal journal;
        std::vector<CSyslogItem> none;
        ASSERT_TRUE(journal.Open(path, none));
        QStringList expected;
        for (int i = 0; i < 5; ++i) {
            journal.Append(item(QStringLiteral("row %1").arg(i)));
            expected << QStringLiteral("row %1").arg(i);
        }
        journal.Settle(2);
        expected.erase(expected.begin(), expected.begin() + 2);

        const SyslogJournal::RewriteTicket ticket = journal.BeginRewrite();
        ASSERT_GE(ticket.fd, 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(journal.Append(item(QStringLiteral("given %1").arg(i))));
            expected << QStringLiteral("given %1").arg(i);
        }
        EXPECT_EQ(read(path), expected) << "the rows given are in the old file at once";
        journal.Settle(c.settleDuring);
        expected.erase(expected.begin(), expected.begin() + qsizetype(c.settleDuring));
        if (c.removedDuring) {
            ASSERT_TRUE(QFile::remove(path));
        }
        const int result = c.syncFails ? -1 : ::fdatasync(ticket.fd);
        ::close(ticket.fd);
        EXPECT_EQ(journal.EndRewrite(ticket, result, EIO), !c.syncFails);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".new")));
        EXPECT_EQ(read(path), expected);
        EXPECT_EQ(journal.UnsettledRows(), std::size_t(expected.size()));
        // A file taken away meanwhile is said once, as a check finds it.
        EXPECT_EQ(journal.CheckFile().isEmpty(), !c.removedDuring);
        EXPECT_EQ(journal.CheckFile(), QString());

        journal.Append(item(QStringLiteral("after")));
        expected << QStringLiteral("after");
        journal.Settle(1);
        expected.removeFirst();
        EXPECT_EQ(read(path), expected) << "the journal goes on from the file put in place";
        EXPECT_EQ(journal.UnsettledRows(), std::size_t(expected.size()));
    }
}

// A compaction whose new file cannot be synced leaves the old file, and
// the next is tried once as many rows again are settled, not at the next
// batch: each try copies every waiting row.
TEST(JournalRewrite, AFailedCompactionWaitsForAsManyRowsSettledAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("syslog.journal"));
    SyslogJournal journal;
    std::vector<CSyslogItem> none;
    ASSERT_TRUE(journal.Open(path, none));
    const auto give = [&](int rows) {
        for (int i = 0; i < rows; ++i)
            journal.Append({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"),
                QStringLiteral("row"), QStringLiteral("2024-05-06 07:00:00") });
    };
    constexpr std::size_t Enough = SyslogJournal::CompactAboveSettledRows;
    give(int(Enough + 100));
    journal.Settle(Enough);
    ASSERT_TRUE(journal.WantsCompact());
    const SyslogJournal::RewriteTicket ticket = journal.BeginRewrite();
    ASSERT_GE(ticket.fd, 0);
    ::close(ticket.fd);
    EXPECT_FALSE(journal.EndRewrite(ticket, -1, EIO));
    EXPECT_EQ(journal.UnsettledRows(), 100u);
    journal.Settle(50);
    EXPECT_FALSE(journal.WantsCompact()) << "tried again at the next batch";
    give(int(Enough));
    journal.Settle(Enough - 100);
    EXPECT_FALSE(journal.WantsCompact());
    journal.Settle(100);
    EXPECT_TRUE(journal.WantsCompact()) << "never tried again";
}

// SIGKILL while the disk holds a sync and the database refuses every row:
// the thousand rows given meanwhile are in the file. Before, every append
// waited in the journal's queue behind the held sync, and a kill lost them.
TEST_F(Journal, RowsGivenWhileTheDiskHoldsASyncAreInTheFileAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    ASSERT_NO_FATAL_FAILURE(refuseRows(true));
    disk.hold();
    core->OnTimer();
    ASSERT_TRUE(qortest::waitUntil([&] { return disk.holdsASync(); }, 15s)) << "the tick's sync never began";
    queue(QStringLiteral("held "), 1000);
    core->OnTimer();
    EXPECT_TRUE(qortest::waitUntil([&] { return linesInFileTail(QStringLiteral("held ")) == 1000; }, 5s))
        << "the rows waited for the held sync";
    EXPECT_TRUE(disk.holdsASync());
    EXPECT_EQ(contents(afterAKill(QStringLiteral("held "))), numbered(QStringLiteral("held "), 0, 1000));
    EXPECT_EQ(core->m_syslog.pendingCount(), 1000u) << "the database refuses them";
    disk.release();
}

// A clean-up script removes the journal, or a backup tool moves it away or
// puts another file in its place, while rows wait for a database that
// refuses them: the next tick writes the journal anew at its path with
// every row that waits and says so; a kill then loses none, SIGTERM counts
// what is in the file, and the restart writes them all. Before, the rows
// went on into a file no one would read: the restart wrote none of them,
// and SIGTERM reported them kept.
TEST_F(Journal, AJournalTakenAwayIsWrittenAnewWithTheRowsThatWait)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&)> takeAway;
        const char* found;
    };
    const Case cases[] = {
        { "removed", [](const QString& path) { return QFile::remove(path); }, "removed or moved away" },
        { "moved", [](const QString& path) { return QFile::rename(path, path + QStringLiteral(".moved")); },
            "removed or moved away" },
        { "replaced",
            [](const QString& path) {
                const QString other = path + QStringLiteral(".other");
                return qortest::writeFile(other, "R\t1\tx\tx\tother\t2024-05-06 07:00:00\n")
                    && std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0;
            },
            "replaced by another file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbPath = dir.filePath(QStringLiteral("%1.db").arg(QLatin1String(c.name)));
        makeCore();
        core->m_syslog.setJournalSync(disk.sync());
        ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
        ASSERT_NO_FATAL_FAILURE(refuseRows(true));
        queue(QStringLiteral("first "), 200);
        core->OnTimer();
        ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
        ASSERT_EQ(core->m_syslog.durableRows(), 200u);

        ASSERT_TRUE(c.takeAway(journalPath()));
        queue(QStringLiteral("second "), 100);
        testing::internal::CaptureStderr();
        core->OnTimer();
        const bool answered = core->m_syslog.WaitJournal(10000);
        const std::string told = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(answered);
        const QString said = QStringLiteral("The system log journal %1 was %2; it is written anew with the 300 rows")
                                 .arg(journalPath(), QLatin1String(c.found));
        EXPECT_NE(told.find(said.toStdString()), std::string::npos) << told;
        const auto& log = core->RealTimeLogRows();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const GridRow& row) {
            return row.cells.value(3).startsWith(said);
        })) << "the real-time log says so";

        // A kill now loses none.
        const QStringList all = numbered(QStringLiteral("first "), 0, 200) + numbered(QStringLiteral("second "), 0, 100);
        EXPECT_EQ(contents(afterAKill(QString())), all);
        core->m_syslog.SyncJournal();
        ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
        EXPECT_EQ(core->m_syslog.durableRows(), 300u);

        // SIGTERM: the count said is what the file holds.
        testing::internal::CaptureStderr();
        core->Shutdown();
        const std::string atExit = testing::internal::GetCapturedStderr();
        EXPECT_EQ(core->RowsNotKeptAtExit(), 0u);
        const std::size_t left = core->m_syslog.pendingCount();
        EXPECT_NE(atExit.find(QStringLiteral("QorFireServer: %1 system log rows stay in the journal for the next start")
                                  .arg(left)
                                  .toStdString()),
            std::string::npos)
            << atExit;
        EXPECT_EQ(afterAKill(QString()).size(), left);

        // Started again, with a database that takes rows: all of them, once
        // and in order.
        ASSERT_NO_FATAL_FAILURE(refuseRows(false));
        makeCore();
        ASSERT_TRUE(coretest::openCoreDatabase(*core, source()));
        ASSERT_TRUE(drainAll());
        QStringList ours;
        for (const QString& content : written()) {
            if (content.startsWith(QLatin1String("first ")) || content.startsWith(QLatin1String("second ")))
                ours << content;
        }
        EXPECT_EQ(ours, all);
    }
}

// SIGTERM while the database holds the last batch past the exit's wait and
// answers just after it: what the exit says stays in the journal is what
// the journal holds. Before, the count was made before the database's last
// answer settled its rows, and said more rows than were left.
TEST_F(Journal, TheExitCountsTheRowsLeftAfterTheDatabasesLastAnswer)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    core->m_syslog.SyncJournal();
    ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    // Not synced yet: the exit's sync is the next.
    queue(QStringLiteral("exit "), 20);

    // The database holds every call until the journal's exit sync begins,
    // and then takes the batch.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> opened { false };
    core->m_pDatabase->setCallGate([gate] {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait_for(lock, 20s, [&] { return gate->open; });
    });
    disk.onNextSync([gate, &opened] {
        opened = true;
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->changed.notify_all();
        std::this_thread::sleep_for(1s);
    });
    testing::internal::CaptureStderr();
    core->Shutdown();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::size_t left = core->m_syslog.pendingCount();
    ASSERT_TRUE(opened) << "the exit made no sync";
    EXPECT_NE(said.find(QStringLiteral("QorFireServer: %1 system log rows stay in the journal for the next start")
                            .arg(left)
                            .toStdString()),
        std::string::npos)
        << said;
    core.reset();
    EXPECT_EQ(afterAKill(QString()).size(), left) << said;
    // The database's thread, left with its batch, ends.
    qortest::spinFor(1s);
}

// The journal's rows go first: while the journal is still being read
// (its disk holds it), the database is open and rows are queued, yet none
// is written; once it is read, its rows are written before them, and the
// settled marks count the journal's own rows (the file ends empty).
TEST_F(Journal, NothingIsWrittenBeforeTheJournalsRows)
{
    ASSERT_NO_FATAL_FAILURE(writeBacklog(QStringLiteral("backlog "), 3));
    QString error;
    ASSERT_TRUE(makeDatabase(dbPath, EventPanels, EventDevices, &error)) << qPrintable(error);
    disk.hold();
    core->OpenDatabase(source());
    ASSERT_TRUE(qortest::waitUntil([&] { return core->IsDatabaseOpen(); }));
    ASSERT_TRUE(core->m_syslog.isJournalOpening());
    queue(QStringLiteral("new "), 5);
    for (int i = 0; i < 3; ++i) {
        core->OnTimer();
        qortest::spinFor(100ms);
    }
    ASSERT_TRUE(core->m_syslog.isJournalOpening());
    EXPECT_TRUE(written().filter(QRegularExpression(QStringLiteral("^(backlog|new) "))).isEmpty())
        << written().join('|').toStdString();

    disk.release();
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(written().filter(QRegularExpression(QStringLiteral("^(backlog|new) "))),
        numbered(QStringLiteral("backlog "), 0, 3) + numbered(QStringLiteral("new "), 0, 5));
    core->m_syslog.SyncJournal();
    ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    EXPECT_EQ(QFileInfo(journalPath()).size(), 0);
    EXPECT_TRUE(afterAKill(QString()).empty());
}
