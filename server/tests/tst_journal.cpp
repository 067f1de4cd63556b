// The system-log journal beside the serving: a disk that holds a sync, a
// large backlog left by a long database outage, and a full disk at exit.
#include "EventTestData.h"

#include "FullDisk.h"
#include "JournalThread.h"
#include "PathNames.h"
#include "PostingThread.h"
#include "SyslogJournal.h"
#include "TickCount.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

using namespace coretest;
using namespace qor::facp;
using namespace std::chrono_literals;

namespace {

QStringList contents(const std::vector<CSyslogItem>& rows)
{
    QStringList out;
    for (const CSyslogItem& row : rows)
        out << row.m_strContent;
    return out;
}

// The rows a restart would read at path (the files read as they are).
QStringList rowsAt(const QString& path)
{
    std::vector<CSyslogItem> rows;
    EXPECT_TRUE(SyslogJournal::ReadRows(path, rows));
    return contents(rows);
}

// A disk that refuses every sync while refuse is set, as one whose
// write-back failed.
std::function<int(int)> refusingSync(const bool& refuse)
{
    return [&refuse](int fd) {
        if (!refuse)
            return ::fdatasync(fd);
        errno = EIO;
        return -1;
    };
}

// A disk whose sync can be held, as a busy disk holds it for seconds: the
// sync waits until it is let go (or for ten seconds, so that a test run on
// the event loop ends). Everything else the journal's disk thread does
// (making and removing segments, writing one anew) waits behind it.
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
            {
                std::unique_lock lock(m_mutex);
                if (m_holding) {
                    m_inside = true;
                    m_changed.wait_for(lock, 10s, [&] { return !m_holding; });
                    m_inside = false;
                }
            }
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
    bool m_inside = false;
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

    // The rows a SIGKILL now leaves in the journal, as a restart reads them
    // (the files are read as they are, not changed).
    std::vector<CSyslogItem> afterAKill(const QString& prefix)
    {
        std::vector<CSyslogItem> rows;
        QString error;
        EXPECT_TRUE(SyslogJournal::ReadRows(journalPath(), rows, &error)) << error.toStdString();
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                       [&](const CSyslogItem& row) { return !row.m_strContent.startsWith(prefix); }),
            rows.end());
        return rows;
    }
    static QStringList numbered(const QString& prefix, int from, int to)
    {
        QStringList out;
        for (int i = from; i < to; ++i)
            out << prefix + QString::number(i);
        return out;
    }
    // Lines of the journal's files whose content starts with prefix,
    // counted in each file's last bytes (read without the journal's help).
    int linesInFileTail(const QString& prefix)
    {
        int lines = 0;
        for (const QString& path : SyslogJournal::Files(journalPath())) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            file.seek(std::max<qint64>(0, file.size() - (1 << 20)));
            lines += int(file.readAll().count(QByteArray("\t") + prefix.toUtf8()));
        }
        return lines;
    }
    // The last file of the journal that holds a line: the one rows go to.
    QString rowsFile() const
    {
        const QStringList files = SyslogJournal::Files(journalPath());
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            if (QFileInfo(*it).size() > 0)
                return *it;
        }
        return {};
    }
    void queue(const QString& prefix, int count, int from = 0)
    {
        for (int i = from; i < from + count; ++i)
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
    const std::vector<CSyslogItem> inFile = afterAKill(QString());
    EXPECT_TRUE(std::any_of(inFile.begin(), inFile.end(), [](const CSyslogItem& row) {
        return row.m_strContent.contains(QStringLiteral("00100112"));
    })) << "the fire's row is in the journal";
}

// A long database outage left many rows in the journal. The server opens
// it without reading it on the event loop, serves its client while the
// rows drain and writes every row once and in order; the file goes once
// they are all in the database.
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
        ASSERT_TRUE(qortest::waitUntil([&] {
            return std::find(got.begin() + qsizetype(seen), got.end(), ping) != got.end();
        })) << "the ping was not answered";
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
    EXPECT_TRUE(afterAKill(QString()).empty());
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

// SIGTERM while the disk is full: the rows the journal could not take are
// counted and said, never reported as kept; the rows it took before are
// kept, whether a tick's sync made them durable before the disk filled or
// only the exit's does (the file that refused a row still holds them, and
// the next start reads them). Before, the exit printed that the rows stayed
// in the journal while it held none of them, and later that none stayed
// while the file held those not yet synced.
class JournalFullDisk : public Journal, public ::testing::WithParamInterface<bool>
{
};

TEST_P(JournalFullDisk, AtExitSaysWhichRowsCouldNotBeKept)
{
    const bool syncedBefore = GetParam();
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    const QString longText(3000, QLatin1Char('x'));
    qint64 bytes = 0;
    for (int i = 0; i < 5; ++i) {
        core->m_syslog.AddSyslog(QStringLiteral("tester"), QStringLiteral("Test"), longText, QStringLiteral("1"));
        bytes += SyslogJournal::RowLine(core->m_syslog.pending().back()).size();
    }
    const std::size_t kept = core->m_syslog.pendingCount();
    if (syncedBefore) {
        core->m_syslog.SyncJournal();
        ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
        ASSERT_EQ(core->m_syslog.durableRows(), kept);
    } else {
        // In the file, not yet made durable by a tick.
        ASSERT_TRUE(qortest::waitUntil([&] { return QFileInfo(rowsFile()).size() == bytes; }));
        ASSERT_EQ(core->m_syslog.durableRows(), 0u);
    }

    // Another program holds the database; the disk fills up.
    {
        QSqlDatabase locker = ownConnection(source(), QStringLiteral("journal-locker"));
        QSqlQuery lock(locker);
        ASSERT_TRUE(lock.exec(QStringLiteral("begin exclusive")));
        // Room for part of a row: the first write is cut short, the next
        // one refused.
        FullDisk full(rlim_t(QFileInfo(rowsFile()).size() + 100));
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
    EXPECT_EQ(afterAKill(QString()).size(), kept) << "what was said kept is kept";
}

INSTANTIATE_TEST_SUITE_P(Journal, JournalFullDisk, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? std::string("SyncedBefore") : std::string("WrittenNotSynced");
});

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
        // A database that takes a moment for every row: a 300th of the
        // exit's wait, as measured here, so that a batch of the drain's
        // size (500 rows) takes longer than the whole wait and only batches
        // sized at its pace are written.
        QSqlDatabase slow = ownConnection(source(), QStringLiteral("journal-slow"));
        QSqlQuery query(slow);
        const auto slowRows = [&](qlonglong steps) {
            query.exec(QStringLiteral("drop trigger if exists slow_row"));
            return query.exec(QStringLiteral(
                "create trigger slow_row after insert on syslog begin select count(*) from (with recursive c(x) "
                "as (select 1 union all select x + 1 from c where x < %1) select x from c); end")
                                  .arg(steps));
        };
        constexpr qlonglong Probe = 20000;
        ASSERT_TRUE(slowRows(Probe)) << query.lastError().text().toStdString();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(query.exec(QStringLiteral("begin")));
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(query.exec(QStringLiteral("insert into syslog (content) values ('probe')")))
                << query.lastError().text().toStdString();
        ASSERT_TRUE(query.exec(QStringLiteral("rollback")));
        const double perRowMs
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() / 50;
        const double wantedMs = double(DatabaseThread::ExitWaitMs) / 300;
        ASSERT_TRUE(slowRows(qlonglong(double(Probe) * wantedMs / std::max(perRowMs, 0.001))));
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
    // The database takes nothing, so that the queue counted once the journal
    // is open is the one it opened with, whenever the writer's first batch
    // would have gone.
    ASSERT_NO_FATAL_FAILURE(refuseRows(true));
    disk.hold();
    core->OpenDatabase(source());
    ASSERT_TRUE(core->m_syslog.isJournalOpening());
    // The read has begun: its first step, the backlog's sync, is held.
    ASSERT_TRUE(qortest::waitUntil([&] { return disk.holdsASync(); }, 15s)) << "the backlog's read never began";
    queue(QStringLiteral("login "), 7);
    EXPECT_TRUE(qortest::waitUntil([&] { return linesInFileTail(QStringLiteral("login ")) == 7; }, 5s))
        << "the rows waited for the backlog's read";
    EXPECT_TRUE(core->m_syslog.isJournalOpening()) << "the rows came into the file only once the backlog was read";

    // A kill now: the restart finds the backlog, then the seven, in order.
    const std::vector<CSyslogItem> killed = afterAKill(QString());
    ASSERT_EQ(killed.size(), std::size_t(Rows + 7));
    EXPECT_EQ(killed.front().m_strContent, QStringLiteral("backlog 0"));
    EXPECT_EQ(
        contents(std::vector<CSyslogItem>(killed.end() - 7, killed.end())), numbered(QStringLiteral("login "), 0, 7));

    // Let go, the journal opens with every row at the head of the queue.
    disk.release();
    ASSERT_TRUE(qortest::waitUntil([&] { return !core->m_syslog.isJournalOpening(); }, 60s));
    EXPECT_EQ(core->m_syslog.journalRecovered(), Rows);
    EXPECT_EQ(core->m_syslog.pendingCount(), std::size_t(Rows + 7));
}

// Small segments: a long queue drains while the disk's thread is held by a
// sync, so that the next segment's making and the settled segments'
// removal wait behind it: the rows given meanwhile are in a file at once, a
// kill at any point finds every waiting row once, in order, and once let go
// the settled segments go. Nothing is copied: the journal's files never
// hold a row twice.
TEST_F(Journal, RowsGivenWhileSegmentsAreMadeAndRemovedAreInTheFileAtOnce)
{
    core->m_syslog.setJournalSegmentBytes(4096);
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    ASSERT_NO_FATAL_FAILURE(refuseRows(true));
    // Given a tick apart, as a drain's rows come: each tick's wait lets
    // the next segment be made.
    for (int i = 0; i < 400; i += 50) {
        queue(QStringLiteral("backlog "), 50, i);
        core->OnTimer();
        ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    }
    ASSERT_GE(SyslogJournal::Files(journalPath()).size(), 4) << "the rows went to one file";
    EXPECT_EQ(contents(afterAKill(QString())), numbered(QStringLiteral("backlog "), 0, 400));

    disk.hold();
    queue(QStringLiteral("during "), 100);
    core->OnTimer();
    ASSERT_TRUE(qortest::waitUntil([&] { return disk.holdsASync(); }, 15s)) << "the tick's sync never began";
    // Every entry of the journal's folder while the disk's thread is held:
    // a file made or removed meanwhile was made or removed on the journal's
    // thread (or the event loop).
    const QDir folder = QFileInfo(journalPath()).absoluteDir();
    const auto entries = [&] { return folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name); };
    const QStringList atHold = entries();
    // The database takes rows: settled segments are to be removed, and the
    // current one grows past its size while the next waits to be made.
    ASSERT_NO_FATAL_FAILURE(refuseRows(false));
    queue(QStringLiteral("during "), 100, 100);
    ASSERT_TRUE(qortest::waitUntil(
        [&] {
            if (!core->m_syslog.isWriting())
                core->OnTimer();
            return core->m_syslog.pendingCount() <= 400 && !core->m_syslog.isWriting();
        },
        60s));
    ASSERT_NO_FATAL_FAILURE(refuseRows(true));
    ASSERT_TRUE(qortest::waitUntil([&] { return !core->m_syslog.isWriting(); }, 15s));
    EXPECT_TRUE(qortest::waitUntil([&] { return linesInFileTail(QStringLiteral("during ")) == 200; }, 5s))
        << "the rows waited for the disk's thread";
    EXPECT_TRUE(disk.holdsASync());
    const std::size_t waiting = core->m_syslog.pendingCount();
    ASSERT_GE(waiting, 200u);
    ASSERT_LE(waiting, 400u) << "no segment was settled while the disk was held";
    // The rows given once the disk was held went on to a spare made before:
    // the next one was to be made meanwhile.
    const auto filesHolding = [&](const QByteArray& text) {
        int files = 0;
        for (const QString& file : SyslogJournal::Files(journalPath()))
            files += qortest::readFile(file).contains(text) ? 1 : 0;
        return files;
    };
    ASSERT_GE(filesHolding("\tduring 1"), 2) << "no next segment was wanted while the disk was held";
    EXPECT_EQ(entries(), atHold) << "a segment was made or removed beside the disk's thread";
    const QStringList expected = numbered(QStringLiteral("backlog "), 400 - int(waiting - 200), 400)
        + numbered(QStringLiteral("during "), 0, 200);
    EXPECT_TRUE(qortest::waitUntil([&] { return contents(afterAKill(QString())) == expected; }, 5s))
        << "a kill while the disk's thread is held";

    disk.release();
    ASSERT_NO_FATAL_FAILURE(refuseRows(false));
    ASSERT_TRUE(drainAll());
    QStringList ours;
    for (const QString& content : written()) {
        if (content.startsWith(QLatin1String("backlog ")) || content.startsWith(QLatin1String("during ")))
            ours << content;
    }
    EXPECT_EQ(ours, numbered(QStringLiteral("backlog "), 0, 400) + numbered(QStringLiteral("during "), 0, 200));
    core->m_syslog.SyncJournal();
    ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    EXPECT_TRUE(afterAKill(QString()).empty());
    // The current segment and the next, made ahead.
    EXPECT_TRUE(qortest::waitUntil([&] { return SyslogJournal::Files(journalPath()).size() <= 2; }, 5s))
        << SyslogJournal::Files(journalPath()).join(' ').toStdString();
}

// The disk refuses to make the next segment for a while (its files or its
// space run out, then some are freed): the current one grows past its size
// meanwhile, keeps every row, and once the disk makes one again the journal
// moves on at the next ticks and its settled segments go. Before, a next
// segment refused once was never asked for again: the current one grew
// until a restart, its settled rows were never removed, nothing was said.
TEST_F(Journal, ANextSegmentRefusedForAWhileIsMadeAtALaterTick)
{
    std::atomic<bool> refuse { true };
    core->m_syslog.setJournalSegmentBytes(4096);
    core->m_syslog.setJournalMakeSpare([&refuse](const QString& path, QString* error) {
        if (refuse) {
            *error = QString::fromLocal8Bit(std::strerror(ENOSPC));
            return -1;
        }
        return ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    });
    // The next segment is asked for as the journal opens.
    testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    ASSERT_NO_FATAL_FAILURE(refuseRows(true));
    const auto mine
        = [](const QStringList& rows) { return rows.filter(QRegularExpression(QStringLiteral("^(before|after) "))); };
    const auto filesHolding = [&](const QByteArray& text) {
        int files = 0;
        for (const QString& file : SyslogJournal::Files(journalPath()))
            files += qortest::readFile(file).contains(text) ? 1 : 0;
        return files;
    };
    const auto logRowsSaying = [&](const QString& text) {
        const auto& log = core->RealTimeLogRows();
        return std::count_if(
            log.begin(), log.end(), [&](const GridRow& row) { return row.cells.value(3).contains(text); });
    };
    const QString refused = QStringLiteral("cannot be made (%1)").arg(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    const auto tickWith = [&](const QString& prefix, int from) {
        queue(prefix, 60, from);
        core->OnTimer();
        return core->m_syslog.WaitJournal(10000);
    };

    for (int i = 0; i < 600; i += 60)
        ASSERT_TRUE(tickWith(QStringLiteral("before "), i));
    const std::string toldRefused = testing::internal::GetCapturedStderr();
    const QString grown = rowsFile();
    const qint64 grownSize = QFileInfo(grown).size();
    ASSERT_GT(grownSize, 4 * 4096) << "the current segment gave way without a next one";
    ASSERT_EQ(filesHolding("\tbefore "), 1);
    EXPECT_EQ(logRowsSaying(refused), 1) << "said once, not at every tick";
    EXPECT_NE(toldRefused.find(refused.toStdString()), std::string::npos) << toldRefused;
    EXPECT_EQ(mine(contents(afterAKill(QString()))), numbered(QStringLiteral("before "), 0, 600));

    // The disk makes files again: the next ticks move on, a segment at a
    // time, and no row is lost or doubled by it.
    refuse = false;
    for (int i = 0; i < 600; i += 60)
        ASSERT_TRUE(tickWith(QStringLiteral("after "), i));
    EXPECT_GE(filesHolding("\tafter "), 3) << "the journal never moved on to a next segment";
    EXPECT_EQ(logRowsSaying(QStringLiteral("is made again")), 1);
    // At most the rows of the tick that asked for it again.
    EXPECT_LT(QFileInfo(grown).size(), grownSize + 4096) << "the grown segment kept taking rows";
    const QStringList all = numbered(QStringLiteral("before "), 0, 600) + numbered(QStringLiteral("after "), 0, 600);
    EXPECT_EQ(mine(contents(afterAKill(QString()))), all) << "a kill once the journal moved on";

    // The database takes the rows: every settled segment goes, the grown
    // one with them.
    ASSERT_NO_FATAL_FAILURE(refuseRows(false));
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(mine(written()), all);
    core->m_syslog.SyncJournal();
    ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    EXPECT_TRUE(afterAKill(QString()).empty());
    EXPECT_TRUE(qortest::waitUntil([&] { return !QFileInfo::exists(grown); }, 5s)) << "the grown segment stayed";
    EXPECT_TRUE(qortest::waitUntil([&] { return SyslogJournal::Files(journalPath()).size() <= 2; }, 5s))
        << SyslogJournal::Files(journalPath()).join(' ').toStdString();
}

// The journal as the program's thread uses it, without its threads: rows go
// to the end of the current segment and, once it is large, to the next; the
// mark settles rows across segments and a segment whose rows are all
// settled is removed; a restart reads the rest once, in order, and goes on
// after them.
TEST(JournalSegments, RowsGoToTheEndOfTheCurrentSegmentAndSettledSegmentsGo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("syslog.journal"));
    const auto item = [](const QString& content) {
        return CSyslogItem { QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"), content,
            QStringLiteral("2024-05-06 07:00:00") };
    };
    QStringList expected;
    {
        SyslogJournal journal;
        journal.setSegmentBytes(1000);
        std::vector<CSyslogItem> none;
        ASSERT_TRUE(journal.Open(path, none));
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(journal.Append(item(QStringLiteral("row %1").arg(i))));
            expected << QStringLiteral("row %1").arg(i);
        }
        const qsizetype files = SyslogJournal::Files(path).size();
        EXPECT_GE(files, 5);
        EXPECT_EQ(rowsAt(path), expected);
        journal.Settle(30);
        expected.erase(expected.begin(), expected.begin() + 30);
        EXPECT_EQ(rowsAt(path), expected);
        EXPECT_LT(SyslogJournal::Files(path).size(), files) << "the settled segments stayed";
        EXPECT_EQ(journal.UnsettledRows(), 70u);
    }
    SyslogJournal journal;
    journal.setSegmentBytes(1000);
    std::vector<CSyslogItem> unsettled;
    ASSERT_TRUE(journal.Open(path, unsettled));
    EXPECT_EQ(contents(unsettled), expected);
    ASSERT_TRUE(journal.Append(item(QStringLiteral("after"))));
    journal.Settle(70);
    EXPECT_EQ(rowsAt(path), QStringList { QStringLiteral("after") });
    journal.Settle(1);
    EXPECT_TRUE(rowsAt(path).isEmpty());
    EXPECT_EQ(SyslogJournal::Files(path).size(), 1) << "only the current segment stays";
}

// A file overwritten in place with bytes of the same size: only its last
// line tells. It is found, said with its own name, and written anew from
// the rows the caller holds, not from what the file now says.
TEST(JournalSegments, ALastLineWrittenOverInPlaceIsFound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("syslog.journal"));
    SyslogJournal journal;
    std::vector<CSyslogItem> none;
    ASSERT_TRUE(journal.Open(path, none));
    std::vector<CSyslogItem> rows;
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        rows.push_back({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"),
            QStringLiteral("row %1").arg(i), QStringLiteral("2024-05-06 07:00:00") });
        expected << rows.back().m_strContent;
        ASSERT_TRUE(journal.Append(rows.back(), true));
    }
    ASSERT_TRUE(journal.Sync(true));
    const QString file = SyslogJournal::Files(path).back();
    QByteArray bytes = qortest::readFile(file);
    const qsizetype at = bytes.lastIndexOf("row 9");
    ASSERT_GT(at, 0);
    bytes[at + 4] = 'X';
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    ASSERT_EQ(QFileInfo(file).size(), bytes.size());
    const QString found = journal.CheckFile();
    EXPECT_EQ(found, QStringLiteral("%1 was written over").arg(file));
    const SyslogJournal::Lost wanted = journal.WantedRows();
    EXPECT_EQ(wanted.from, 0u);
    EXPECT_EQ(wanted.to, 10u);
    journal.Renew(0, rows);
    EXPECT_FALSE(journal.IsBehind()) << journal.LastError().toStdString();
    EXPECT_EQ(rowsAt(path), expected);
}

// The settled mark across two restarts: each start settles some of the
// rows the last one left, and the next start reads only the rest. Before
// a mark counted from the file's start as well as this start's, a row the
// database held would be given to it again.
TEST(JournalSegments, TheSettledMarkHoldsAcrossTwoRestarts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("syslog.journal"));
    QStringList all;
    {
        SyslogJournal journal;
        std::vector<CSyslogItem> none;
        ASSERT_TRUE(journal.Open(path, none));
        for (int i = 0; i < 100; ++i) {
            all << QStringLiteral("row %1").arg(i);
            ASSERT_TRUE(journal.Append({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"),
                all.back(), QStringLiteral("2024-05-06 07:00:00") }));
        }
    }
    const struct {
        std::size_t settled;
        int from;
    } starts[] = { { 30, 0 }, { 20, 30 }, { 0, 50 } };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.from);
        SyslogJournal journal;
        std::vector<CSyslogItem> unsettled;
        ASSERT_TRUE(journal.Open(path, unsettled));
        EXPECT_EQ(contents(unsettled), all.mid(start.from));
        ASSERT_TRUE(journal.Settle(start.settled));
    }
}

// SIGKILL while a segment is written anew (the disk refused its sync): the
// new file is cut short where the kill found it, beside the whole file it
// was to replace. The restart reads every row once from the whole one and
// nothing of the cut one, removes what the kill left, and a renewal after
// it writes the rows whole. Before, the new file was written under the name
// a restart reads, which counted over the older one: a restart took the
// rows the cut file held and removed the file that held them all.
TEST(JournalSegments, AKillWhileASegmentIsWrittenAnewLosesNoRow)
{
    std::vector<CSyslogItem> rows;
    QStringList expected;
    qint64 renewalBytes = 0;
    qint64 halfTheRows = 0;
    for (int i = 0; i < 200; ++i) {
        rows.push_back({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"),
            QStringLiteral("row %1").arg(i), QStringLiteral("2024-05-06 07:00:00") });
        expected << rows.back().m_strContent;
        renewalBytes += SyslogJournal::RowLine(rows.back()).size();
        if (i == 99)
            halfTheRows = renewalBytes;
    }
    struct Case {
        const char* name;
        // Where the kill cuts the file written anew.
        qint64 cutAt;
    };
    const Case cases[] = {
        { "before its first byte", 0 },
        { "in the middle of a line", renewalBytes / 2 + 7 },
        { "at the end of a line", halfTheRows },
        { "one byte short of whole", renewalBytes - 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("syslog.journal"));
        // What stands in the folder is the journal's files and nothing else.
        const auto onlyTheJournalsFiles = [&dir, &path] {
            QStringList files;
            for (const QString& file : SyslogJournal::Files(path))
                files << QFileInfo(file).fileName();
            QStringList there = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
            files.sort();
            there.sort();
            EXPECT_EQ(there, files);
        };

        // The dying server: its rows in the file, the disk refuses the sync,
        // and the file-size limit kills it as the renewal's write reaches
        // cutAt (the kernel ends it mid-write, as SIGKILL would). It tells
        // the files there before the renewal began.
        int before[2];
        ASSERT_EQ(::pipe(before), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(before[0]);
            const int code = [&] {
                bool refuse = true;
                SyslogJournal journal;
                journal.setSync(refusingSync(refuse));
                std::vector<CSyslogItem> none;
                if (!journal.Open(path, none))
                    return 2;
                for (const CSyslogItem& row : rows) {
                    if (!journal.Append(row))
                        return 3;
                }
                if (journal.Sync(true) || !journal.IsBehind())
                    return 4;
                refuse = false;
                const QByteArray there = QDir(dir.path()).entryList(QDir::Files, QDir::Name).join('/').toUtf8();
                if (::write(before[1], there.constData(), std::size_t(there.size())) != there.size())
                    return 5;
                ::close(before[1]);
                struct rlimit limit {
                };
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = rlim_t(c.cutAt);
                std::signal(SIGXFSZ, SIG_DFL);
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return 6;
                journal.Renew(0, rows);
                // Not killed: the renewal wrote less than it should have.
                return 7;
            }();
            ::_exit(code);
        }
        ::close(before[1]);
        QByteArray listed;
        char chunk[4096];
        for (ssize_t got = 0; (got = ::read(before[0], chunk, sizeof chunk)) > 0;)
            listed.append(chunk, got);
        ::close(before[0]);
        int status = 0;
        pid_t ended = 0;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the dying server did not end";
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
            << "not killed mid-renewal; exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        // The kill's leavings: the renewal's file, cut at cutAt, beside the
        // files that were there.
        const QStringList earlier = QString::fromUtf8(listed).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QStringList made;
        qint64 madeBytes = -1;
        for (const QFileInfo& file : QDir(dir.path()).entryInfoList(QDir::Files, QDir::Name)) {
            if (!earlier.contains(file.fileName())) {
                made << file.fileName();
                madeBytes = file.size();
            }
        }
        ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
        EXPECT_TRUE(made.front().startsWith(QFileInfo(path).fileName() + QLatin1Char('.')))
            << made.front().toStdString();
        EXPECT_EQ(madeBytes, c.cutAt);

        // A restart reads every row once.
        EXPECT_EQ(rowsAt(path), expected) << "the rows read after the kill";
        bool refuse = false;
        SyslogJournal journal;
        journal.setSync(refusingSync(refuse));
        std::vector<CSyslogItem> unsettled;
        std::vector<QByteArray> unreadable;
        ASSERT_TRUE(journal.Open(path, unsettled, nullptr, &unreadable));
        EXPECT_EQ(contents(unsettled), expected);
        EXPECT_TRUE(unreadable.empty()) << "a line of the cut file was taken for one of the journal's";
        onlyTheJournalsFiles();

        // The restarted journal writes the same segment anew (its file
        // found written over). A renewal the disk does not make durable
        // leaves the file it was to replace in force and nothing beside
        // it; the next is whole, read once, and nothing is left beside it.
        const QStringList files = SyslogJournal::Files(path);
        ASSERT_FALSE(files.isEmpty());
        {
            QFile first(files.front());
            ASSERT_TRUE(first.open(QIODevice::Append));
            ASSERT_EQ(first.write("X\n"), 2);
        }
        EXPECT_FALSE(journal.CheckFile().isEmpty());
        ASSERT_TRUE(journal.IsBehind());
        refuse = true;
        journal.Renew(0, unsettled);
        refuse = false;
        EXPECT_TRUE(journal.IsBehind());
        EXPECT_EQ(rowsAt(path), expected) << "the rows read after a renewal the disk refused";
        onlyTheJournalsFiles();
        journal.Renew(0, unsettled);
        EXPECT_FALSE(journal.IsBehind()) << journal.LastError().toStdString();
        EXPECT_EQ(rowsAt(path), expected) << "the rows read after the renewal";
        onlyTheJournalsFiles();
    }
}

// SIGKILL while a lost segment is written anew and the disk holds the
// renewal (its sync): the rows given meanwhile are in a file at once, and
// once it ends a kill finds every row once, in order. Before, the renewal
// was built on the journal's thread in front of the appends, and a kill
// in that window lost rows a client had seen.
TEST_F(Journal, ARenewalTheDiskHoldsHoldsNoAppend)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    ASSERT_NO_FATAL_FAILURE(refuseRows(true));
    queue(QStringLiteral("early "), 300);
    core->OnTimer();
    ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    ASSERT_EQ(contents(afterAKill(QStringLiteral("early "))), numbered(QStringLiteral("early "), 0, 300));

    disk.hold();
    ASSERT_TRUE(QFile::remove(rowsFile()));
    core->OnTimer();
    ASSERT_TRUE(qortest::waitUntil([&] { return disk.holdsASync(); }, 15s)) << "the renewal never began";
    const QDir folder = QFileInfo(journalPath()).absoluteDir();
    EXPECT_FALSE(folder.entryList({ QStringLiteral("*.part") }, QDir::Files).isEmpty())
        << "the sync held is not the renewal's";
    queue(QStringLiteral("during "), 100);
    EXPECT_TRUE(qortest::waitUntil([&] { return linesInFileTail(QStringLiteral("during ")) == 100; }, 5s))
        << "the rows waited for the renewal";
    EXPECT_TRUE(disk.holdsASync());
    EXPECT_EQ(contents(afterAKill(QStringLiteral("during "))), numbered(QStringLiteral("during "), 0, 100));

    disk.release();
    EXPECT_TRUE(qortest::waitUntil(
        [&] {
            return contents(afterAKill(QString()))
                == numbered(QStringLiteral("early "), 0, 300) + numbered(QStringLiteral("during "), 0, 100);
        },
        10s))
        << contents(afterAKill(QString())).join(' ').toStdString();
}

// A site's journal of one file, left by a server of the earlier form with
// its settled lines: its rows reach the database once, in order, before
// the rows given since; the file goes once they are there, and a restart
// writes none of them again.
TEST_F(Journal, AJournalOfOneFileIsWrittenOnceInOrder)
{
    QByteArray bytes;
    const auto line = [](int i) {
        return SyslogJournal::RowLine({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"),
            QStringLiteral("old %1").arg(i), QStringLiteral("2024-05-06 07:00:00") });
    };
    for (int i = 0; i < 1200; ++i) {
        bytes += line(i);
        if (i == 9)
            bytes += "D\t4\n";
        if (i == 99)
            bytes += "D\t60\n";
    }
    ASSERT_TRUE(qortest::writeFile(journalPath(), bytes));
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    queue(QStringLiteral("new "), 3);
    ASSERT_TRUE(drainAll());
    const QStringList all = numbered(QStringLiteral("old "), 60, 1200) + numbered(QStringLiteral("new "), 0, 3);
    EXPECT_EQ(written().filter(QRegularExpression(QStringLiteral("^(old|new) "))), all);
    core->m_syslog.SyncJournal();
    ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
    EXPECT_TRUE(afterAKill(QString()).empty());
    EXPECT_FALSE(QFileInfo::exists(journalPath())) << "the file stayed once its rows were in the database";

    core->Shutdown();
    makeCore();
    ASSERT_TRUE(coretest::openCoreDatabase(*core, source()));
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(written().filter(QRegularExpression(QStringLiteral("^(old|new) "))), all) << "written again";
}

// The journal's two threads answer in any order: a call answered on the
// journal's thread while an older one waits on the disk's leaves the older
// one's time as the oldest asked (a disk that does not answer is told by
// it), and each answer takes off its own call.
TEST(JournalThreadCalls, AnAnswerTakesOffItsOwnCall)
{
    QTemporaryDir dir;
    HeldDisk disk;
    JournalThread thread(disk.sync());
    bool opened = false;
    thread.Open(
        dir.filePath(QStringLiteral("syslog.journal")), dir.filePath(QStringLiteral("set-aside")),
        [](QString, std::size_t) {}, [&opened](JournalThread::OpenResult result) { opened = result.opened; });
    ASSERT_TRUE(thread.WaitAnswers(10000));
    ASSERT_TRUE(opened);
    thread.Append({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"), QStringLiteral("row"),
                      QStringLiteral("2024-05-06 07:00:00") },
        false);
    disk.hold();
    const qint64 asked = qor::monotonicMs();
    bool synced = false;
    thread.Sync([&synced](JournalThread::SyncResult) { synced = true; }, [](JournalThread::SyncResult) {});
    ASSERT_TRUE(qortest::waitUntil([&] { return disk.holdsASync(); }, 15s));
    qortest::spinFor(300ms);
    bool renewed = false;
    thread.Renew(0, {}, [&renewed](JournalThread::SyncResult) { renewed = true; });
    ASSERT_TRUE(thread.WaitFor([&] { return renewed; }, 10000));
    EXPECT_FALSE(synced);
    EXPECT_EQ(thread.Unanswered(), 1u);
    EXPECT_LT(thread.OldestAskedMs(), asked + 300) << "the younger answer took the older call off";
    disk.release();
    ASSERT_TRUE(thread.WaitAnswers(10000));
    EXPECT_TRUE(synced);
    EXPECT_EQ(thread.Unanswered(), 0u);
}

// SIGKILL while the disk holds a sync and the database refuses every row:
// the thousand rows given meanwhile are in the file. Before, every append
// waited in the journal's queue behind the held sync, and a kill lost them.
TEST_F(Journal, RowsGivenWhileTheDiskHoldsASyncAreInTheFileAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
    ASSERT_NO_FATAL_FAILURE(refuseRows(true));
    disk.hold();
    queue(QStringLiteral("before "), 1);
    core->OnTimer();
    ASSERT_TRUE(qortest::waitUntil([&] { return disk.holdsASync(); }, 15s)) << "the tick's sync never began";
    queue(QStringLiteral("held "), 1000);
    core->OnTimer();
    EXPECT_TRUE(qortest::waitUntil([&] { return linesInFileTail(QStringLiteral("held ")) == 1000; }, 5s))
        << "the rows waited for the held sync";
    EXPECT_TRUE(disk.holdsASync());
    EXPECT_EQ(contents(afterAKill(QStringLiteral("held "))), numbered(QStringLiteral("held "), 0, 1000));
    EXPECT_EQ(core->m_syslog.pendingCount(), 1001u) << "the database refuses them";
    disk.release();
}

// A clean-up script removes the journal's file, a backup tool moves it
// away, puts another in its place, cuts it (copy and truncate) or writes an
// older copy over it, or something writes into it, while rows wait for a
// database that refuses them. The next tick finds it and says so once (not
// at the sync's answer, nor again later) and the rows that wait are written
// anew; a kill then loses none, SIGTERM counts what the files hold, and the
// restart writes them all, once. A server ended before any tick finds it at
// the exit. Before, a file cut or written over went unnoticed: rows were
// appended at its new end while the settled marks counted the old one, and
// a restart lost them.
TEST_F(Journal, AJournalTakenAwayIsWrittenAnewWithTheRowsThatWait)
{
    struct Case {
        const char* name;
        std::function<bool(const QString& file, const QByteArray& older)> change;
        const char* found;
    };
    const Case cases[] = {
        { "removed", [](const QString& file, const QByteArray&) { return QFile::remove(file); },
            "removed or moved away" },
        { "moved",
            [](const QString& file, const QByteArray&) { return QFile::rename(file, file + QStringLiteral(".moved")); },
            "removed or moved away" },
        { "replaced",
            [](const QString& file, const QByteArray&) {
                const QString other = file + QStringLiteral(".other");
                return qortest::writeFile(other, "R\t1\tx\tx\tother\t2024-05-06 07:00:00\n")
                    && std::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()) == 0;
            },
            "replaced by another file" },
        { "cut",
            [](const QString& file, const QByteArray&) {
                return ::truncate(QFile::encodeName(file).constData(), 0) == 0;
            },
            "cut or written over" },
        { "an older copy written over it",
            [](const QString& file, const QByteArray& older) {
                // As cp does: the same file, its bytes written anew.
                QFile out(file);
                return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(older) == older.size();
            },
            "cut or written over" },
        { "a longer file written over it",
            [](const QString& file, const QByteArray& older) {
                QFile out(file);
                const QByteArray longer = older.repeated(4);
                return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(longer) == longer.size();
            },
            "written over" },
    };
    const QStringList all = numbered(QStringLiteral("early "), 0, 100) + numbered(QStringLiteral("first "), 0, 100)
        + numbered(QStringLiteral("second "), 0, 100);
    const auto mine = [](const QStringList& rows) {
        return rows.filter(QRegularExpression(QStringLiteral("^(early|first|second) ")));
    };
    for (const Case& c : cases) {
        for (const bool tick : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (tick ? ", then a tick" : ", then the exit at once"));
            dbPath = dir.filePath(QStringLiteral("%1-%2.db").arg(QLatin1String(c.name)).arg(tick));
            makeCore();
            core->m_syslog.setJournalSync(disk.sync());
            ASSERT_NO_FATAL_FAILURE(loadDatabase(EventPanels, EventDevices));
            ASSERT_NO_FATAL_FAILURE(refuseRows(true));
            queue(QStringLiteral("early "), 100);
            core->OnTimer();
            ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
            const QByteArray older = qortest::readFile(rowsFile());
            ASSERT_FALSE(older.isEmpty());
            queue(QStringLiteral("first "), 100);
            core->OnTimer();
            ASSERT_TRUE(core->m_syslog.WaitJournal(10000));
            ASSERT_EQ(core->m_syslog.durableRows(), 200u);

            const QString changed = rowsFile();
            ASSERT_TRUE(c.change(changed, older));
            queue(QStringLiteral("second "), 100);
            // Said with the file's own name.
            const QString said
                = QStringLiteral("The system log journal file %1 was %2; it is written anew with the 300 rows that wait")
                      .arg(changed, QLatin1String(c.found));
            const auto timesSaid = [&](const std::string& text) {
                int times = 0;
                for (std::size_t at = text.find(said.toStdString()); at != std::string::npos;
                     at = text.find(said.toStdString(), at + 1))
                    ++times;
                return times;
            };
            std::string told;
            if (tick) {
                testing::internal::CaptureStderr();
                core->OnTimer();
                const bool answered = core->m_syslog.WaitJournal(10000);
                core->OnTimer();
                const bool answeredAgain = core->m_syslog.WaitJournal(10000);
                told = testing::internal::GetCapturedStderr();
                ASSERT_TRUE(answered && answeredAgain);
                EXPECT_EQ(timesSaid(told), 1) << told;
                const auto& log = core->RealTimeLogRows();
                EXPECT_EQ(std::count_if(log.begin(), log.end(),
                              [&](const GridRow& row) { return row.cells.value(3).startsWith(said); }),
                    1)
                    << "the real-time log says so once";
                // A kill now loses none.
                EXPECT_EQ(contents(afterAKill(QString())), all);
                EXPECT_EQ(core->m_syslog.durableRows(), 300u);
            }

            // SIGTERM: the count said is what the files hold.
            testing::internal::CaptureStderr();
            core->Shutdown();
            const std::string atExit = testing::internal::GetCapturedStderr();
            EXPECT_EQ(timesSaid(told + atExit), 1) << told << atExit;
            EXPECT_EQ(core->RowsNotKeptAtExit(), 0u);
            const std::size_t left = core->m_syslog.pendingCount();
            EXPECT_NE(
                atExit.find(QStringLiteral("QorFireServer: %1 system log rows stay in the journal for the next start")
                                .arg(left)
                                .toStdString()),
                std::string::npos)
                << atExit;
            EXPECT_EQ(afterAKill(QString()).size(), left);
            EXPECT_EQ(mine(contents(afterAKill(QString()))), all);

            // Started again, with a database that takes rows: all of them,
            // once and in order.
            ASSERT_NO_FATAL_FAILURE(refuseRows(false));
            makeCore();
            ASSERT_TRUE(coretest::openCoreDatabase(*core, source()));
            ASSERT_TRUE(drainAll());
            EXPECT_EQ(mine(written()), all);
        }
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
    EXPECT_TRUE(afterAKill(QString()).empty());
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}
