#include "CFireServerCore.h"
#include "CSyslogRS.h"
#include "FireDatabase.h"
#include "ProgramFolder.h"
#include "RealTimeLog.h"
#include "RecordingLog.h"
#include "ServerLanguage.h"
#include "SyslogJournal.h"
#include "SystemLogWriter.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qor;
using coretest::Driver;

namespace {

// The system log's writer on each driver: SQLite, and PostgreSQL when the
// test cluster is there.
class SystemLog : public ::testing::TestWithParam<Driver>
{
protected:
    void SetUp() override
    {
        ResetLanguageStrings();
        savedFolder = programFolder();
        setProgramFolder(dir.path());
        if (GetParam() == Driver::Postgres && !coretest::postgresServer())
            GTEST_SKIP() << "QORFIRE_TEST_PGSQL is not set";
        QString error;
        ASSERT_TRUE(testDb.create(GetParam(), dir.filePath(QStringLiteral("QorFireSystem.db")), 10, &error))
            << qPrintable(error);
        database = std::make_unique<FireDatabase>(testDb.source());
        ASSERT_TRUE(database->open()) << qPrintable(database->lastError());
        recordset = std::make_unique<CSyslogRS>(database->database());
        ASSERT_TRUE(recordset->Open()) << qPrintable(recordset->GetLastError());
        writer.setRecordset(recordset.get());
        writer.setRealTimeLog(&log);
        writer.setClock([this] { return QStringLiteral("2024-03-04 05:06:%1").arg(clock++ % 60, 2, 10, QChar('0')); });
        // A database as fast as it needs to be: a loaded test machine must
        // not run the tick's budget out (the budget has a test of its own).
        writer.setElapsedClock([] { return qint64(0); });
    }
    void TearDown() override
    {
        recordset.reset();
        database.reset();
        setProgramFolder(savedFolder);
    }

    void exec(const QString& statement)
    {
        QSqlQuery query(database->database());
        ASSERT_TRUE(query.exec(statement)) << qPrintable(query.lastError().text());
    }

    void queue(int count)
    {
        for (int i = 0; i < count; ++i)
            writer.AddSyslog(QStringLiteral("FireSystem"), QStringLiteral("fire"),
                QStringLiteral("row %1").arg(queued++), QStringLiteral("1"));
    }

    // The contents of the table in the order the rows were written.
    QStringList written() const
    {
        QSqlQuery query(database->database());
        EXPECT_TRUE(query.exec(QStringLiteral("select content from syslog order by %1").arg(testDb.writtenOrder())));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    }

    static QStringList expected(int from, int to)
    {
        QStringList rows;
        for (int i = from; i < to; ++i)
            rows << QStringLiteral("row %1").arg(i);
        return rows;
    }

    // The database refuses every row until mended: SQLite finds the table
    // gone; PostgreSQL, whose prepared insert holds on to a renamed table,
    // checks every row against a rule that nothing passes.
    void breakTable()
    {
        exec(GetParam() == Driver::Sqlite ? QStringLiteral("alter table syslog rename to syslog_away")
                                          : testDb.refuseRowsStatement(QStringLiteral("away"), QStringLiteral("true")));
    }
    void mendTable()
    {
        exec(GetParam() == Driver::Sqlite ? QStringLiteral("alter table syslog_away rename to syslog")
                                          : testDb.dropRefusalStatement(QStringLiteral("away")));
    }

    QTemporaryDir dir;
    QString savedFolder;
    coretest::TestDatabase testDb;
    std::unique_ptr<FireDatabase> database;
    std::unique_ptr<CSyslogRS> recordset;
    SystemLogWriter writer;
    RecordingLog log;
    int clock = 0;
    int queued = 0;
};

} // namespace

TEST_P(SystemLog, AddSyslogOnlyQueues)
{
    writer.AddSyslog(QStringLiteral("operator"), QStringLiteral("Connect"), QStringLiteral("Login system"), QString());
    ASSERT_EQ(writer.pendingCount(), 1u);
    const CSyslogItem item = writer.pending().front();
    EXPECT_EQ(item.m_strUser, QStringLiteral("operator"));
    EXPECT_EQ(item.m_strAction, QStringLiteral("Connect"));
    EXPECT_EQ(item.m_strContent, QStringLiteral("Login system"));
    EXPECT_TRUE(item.m_strController.isEmpty());
    EXPECT_EQ(item.m_strTime, QStringLiteral("2024-03-04 05:06:00"));
    EXPECT_TRUE(written().isEmpty());

    ASSERT_EQ(writer.WritePending(), 1);
    std::vector<CSyslogItem> rows;
    ASSERT_TRUE(recordset->Select({ std::nullopt, std::nullopt, QStringLiteral("0"), QStringLiteral("9") }, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], item) << "each text lands in its own column";
}

TEST(SystemLogClock, TimeTextIsLocalTimeToTheSecond)
{
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_TRUE(form.match(SystemLogWriter::currentTimeText()).hasMatch());

    // The text of a second is kept for speed; it must still follow the
    // clock, in this second and in the next ones.
    const auto clockText = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    QStringList seen;
    for (int tries = 0; tries < 20 && seen.size() < 2; ++tries) {
        const QString before = clockText();
        const QString text = SystemLogWriter::currentTimeText();
        if (before == clockText()) {
            EXPECT_EQ(text, before);
            if (!seen.contains(text))
                seen << text;
        }
        qortest::spinFor(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(seen.size(), 2) << "the text moves on with the clock";
}

TEST_P(SystemLog, AtMostFiftyRowsPerTickInOrder)
{
    queue(120);
    EXPECT_EQ(writer.WritePending(), 50);
    EXPECT_EQ(written(), expected(0, 50));
    EXPECT_EQ(writer.pendingCount(), 70u);
    queue(5);
    EXPECT_EQ(writer.WritePending(), 50);
    EXPECT_EQ(writer.WritePending(), 25);
    EXPECT_EQ(writer.WritePending(), 0);
    EXPECT_EQ(written(), expected(0, 125));
    EXPECT_TRUE(log.rows.empty());
}

TEST_P(SystemLog, RefusedRowIsKeptAndTriedAgain)
{
    queue(10);
    EXPECT_EQ(writer.WritePending(), 10);

    queue(60);
    breakTable();
    EXPECT_EQ(writer.WritePending(), 0);
    EXPECT_EQ(writer.WritePending(), 0);
    EXPECT_EQ(writer.WritePending(), 0);
    EXPECT_TRUE(writer.isFailing());
    EXPECT_EQ(writer.pendingCount(), 60u);
    ASSERT_EQ(log.rows.size(), 1u) << "one row tells the operator, not one per try";
    EXPECT_EQ(log.rows[0].type, mc_StrError);
    EXPECT_EQ(log.rows[0].source, mc_StrFireSystem);

    mendTable();
    EXPECT_EQ(writer.WritePending(), 50);
    EXPECT_FALSE(writer.isFailing());
    EXPECT_EQ(writer.WritePending(), 10);
    EXPECT_EQ(written(), expected(0, 70)) << "nothing lost, nothing out of order";
    EXPECT_EQ(log.rows.size(), 1u);

    // A later failure is told again.
    queue(1);
    breakTable();
    EXPECT_EQ(writer.WritePending(), 0);
    EXPECT_EQ(log.rows.size(), 2u);
}

TEST_P(SystemLog, FailureInTheMiddleOfATick)
{
    // The database refuses the fourth row only: the first three are written,
    // the fourth waits at the head, the rest behind it.
    exec(testDb.refuseRowsStatement(QStringLiteral("refuse"), QStringLiteral("content = 'row 3'")));
    queue(8);
    EXPECT_EQ(writer.WritePending(), 3);
    EXPECT_EQ(writer.pendingCount(), 5u);
    EXPECT_EQ(writer.pending().front().m_strContent, QStringLiteral("row 3"));
    exec(testDb.dropRefusalStatement(QStringLiteral("refuse")));
    EXPECT_EQ(writer.WritePending(), 5);
    EXPECT_EQ(written(), expected(0, 8));
}

TEST_P(SystemLog, FlushWritesEverythingAtExit)
{
    queue(175);
    writer.WritePending();
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(writer.pendingCount(), 0u);
    EXPECT_EQ(written(), expected(0, 175));
    EXPECT_TRUE(writer.Flush()) << "nothing left to write";
}

TEST_P(SystemLog, FlushReportsRowsItCannotWrite)
{
    queue(3);
    breakTable();
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(writer.pendingCount(), 3u);
    mendTable();
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(written(), expected(0, 3));
}

TEST_P(SystemLog, WithoutARecordsetRowsWait)
{
    SystemLogWriter alone(nullptr, &log);
    alone.AddSyslog(QStringLiteral("u"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("1"));
    EXPECT_EQ(alone.WritePending(), 0);
    EXPECT_EQ(alone.pendingCount(), 1u);
    EXPECT_EQ(log.rows.size(), 1u);
    alone.setRecordset(recordset.get());
    EXPECT_EQ(alone.WritePending(), 1);
}

// ---- The journal, the tick's budget and rows refused for good ------------

namespace {

QString journalPath(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("QorFireSystem.db.syslog-journal"));
}

QString setAsidePath(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("QorFireSystem.db.syslog-set-aside"));
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<CSyslogItem> reopen(const QString& path)
{
    SyslogJournal journal;
    std::vector<CSyslogItem> rows;
    EXPECT_TRUE(journal.Open(path, rows));
    return rows;
}

} // namespace

TEST(SyslogJournalFile, RowsOfEveryShapeComeBackInOrder)
{
    QTemporaryDir dir;
    const QString path = journalPath(dir);
    std::vector<CSyslogItem> rows;
    const QStringList texts = { QString(), QStringLiteral("plain"), QStringLiteral("tab\there"),
        QStringLiteral("two\nlines\r\n"), QStringLiteral("back\\slash\\t"), QStringLiteral("火警 ü") };
    for (const QString& text : texts)
        rows.push_back({ QStringLiteral("7"), QStringLiteral("user"), QStringLiteral("Fire"), text,
            QStringLiteral("2024-01-02 03:04:05") });
    {
        SyslogJournal journal;
        std::vector<CSyslogItem> none;
        ASSERT_TRUE(journal.Open(path, none));
        EXPECT_TRUE(none.empty());
        for (const CSyslogItem& row : rows)
            ASSERT_TRUE(journal.Append(row));
        journal.Sync();
    }
    EXPECT_EQ(reopen(path), rows);

    // A line a crash cut short, and lines of no known form, are passed over;
    // rows written after them still count.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("X\tjunk\nR\tonly\ttwo\n");
        file.write(SyslogJournal::RowLine(rows[1]).chopped(5));
    }
    {
        SyslogJournal journal;
        std::vector<CSyslogItem> back;
        ASSERT_TRUE(journal.Open(path, back));
        EXPECT_EQ(back, rows);
        ASSERT_TRUE(journal.Append(rows[2]));
    }
    std::vector<CSyslogItem> more = rows;
    more.push_back(rows[2]);
    EXPECT_EQ(reopen(path), more) << "the torn line does not swallow the next row";
}

TEST(SyslogJournalFile, SettledRowsAreSkippedAndAllSettledCutsTheFile)
{
    QTemporaryDir dir;
    const QString path = journalPath(dir);
    SyslogJournal journal;
    std::vector<CSyslogItem> none;
    ASSERT_TRUE(journal.Open(path, none));
    std::vector<CSyslogItem> rows;
    for (int i = 0; i < 5; ++i) {
        rows.push_back({ QString(), QString(), QString(), QStringLiteral("row %1").arg(i), QString() });
        journal.Append(rows.back());
    }
    journal.Settle(2);
    EXPECT_EQ(reopen(path), std::vector<CSyslogItem>(rows.begin() + 2, rows.end()));
    journal.Settle(3);
    EXPECT_EQ(QFileInfo(path).size(), 0) << "every row settled: the journal is cut";
    journal.Append(rows[4]);
    EXPECT_EQ(reopen(path), std::vector<CSyslogItem> { rows[4] }) << "appends go on after the cut";

    std::deque<CSyslogItem> queue(rows.begin() + 1, rows.begin() + 3);
    ASSERT_TRUE(journal.Rewrite(queue));
    EXPECT_EQ(reopen(path), std::vector<CSyslogItem>(queue.begin(), queue.end()));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".new")));
}

// Rows are settled by their place in the file: a damaged line among the
// settled rows shifts nothing, and what cannot be read is handed back to be
// set aside. Before, a damaged early line made the count take in the first
// row that never reached the database.
TEST(SyslogJournalFile, ADamagedLineShiftsNoSettledCount)
{
    QTemporaryDir dir;
    const QString path = journalPath(dir);
    std::vector<CSyslogItem> rows;
    {
        SyslogJournal journal;
        std::vector<CSyslogItem> none;
        ASSERT_TRUE(journal.Open(path, none));
        for (int i = 0; i < 5; ++i) {
            rows.push_back({ QString(), QString(), QString(), QStringLiteral("row %1").arg(i), QString() });
            ASSERT_TRUE(journal.Append(rows.back()));
        }
        journal.Settle(3);
    }
    // The second row's line torn by a fault of the disk.
    QByteArray bytes = fileBytes(path);
    const qsizetype second = bytes.indexOf('\n') + 1;
    bytes[second] = '?';
    bytes[bytes.indexOf('\t', second)] = '?';
    ASSERT_TRUE(qortest::writeFile(path, bytes));

    SyslogJournal journal;
    std::vector<CSyslogItem> unsettled;
    std::vector<QByteArray> unreadable;
    ASSERT_TRUE(journal.Open(path, unsettled, nullptr, &unreadable));
    EXPECT_EQ(unsettled, std::vector<CSyslogItem>(rows.begin() + 3, rows.end()));
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_TRUE(unreadable[0].contains("row 1"));
}

// A journal of unreadable bytes, or one cut short, is never emptied without
// a word: its lines go to the set-aside file as they were, each with a row
// in the real-time log; the readable rows are written as ever.
TEST_P(SystemLog, UnreadableLinesOfTheJournalAreSetAsideAndSaid)
{
    const QByteArray row = SyslogJournal::RowLine(
        { QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("fire"), QStringLiteral("kept"), QString() });
    ASSERT_TRUE(
        qortest::writeFile(journalPath(dir), QByteArray("\x01\xff garbage\n", 11) + row + "R\tcut short by a cra"));
    EXPECT_EQ(writer.OpenJournal(journalPath(dir), setAsidePath(dir)), 1);
    EXPECT_EQ(fileBytes(setAsidePath(dir)), QByteArray("\x01\xff garbage\nR\tcut short by a cra\n", 32));
    int said = 0;
    for (const auto& r : log.rows)
        said += r.message.contains(setAsidePath(dir)) ? 1 : 0;
    EXPECT_EQ(said, 2);
    EXPECT_EQ(writer.WritePending(), 1);
    EXPECT_EQ(written(), QStringList { QStringLiteral("kept") });
    EXPECT_EQ(QFileInfo(journalPath(dir)).size(), 0);
}

namespace {

// An SQLite connection's authorizer that refuses every begin of a
// transaction, and the pragma that puts the usual lock wait back after it.
int refuseBeginAndTheWaitsReset(void*, int action, const char* first, const char* second, const char*, const char*)
{
    if (action == SQLITE_TRANSACTION)
        return SQLITE_DENY;
    if (action == SQLITE_PRAGMA && qstrcmp(first, "busy_timeout") == 0
        && QByteArray(second) == QByteArray::number(FireDatabase::LockWaitMs))
        return SQLITE_DENY;
    return SQLITE_OK;
}

} // namespace

// A batch that cannot begin fails with the reason of its begin: neither a
// later failure nor a driver without words turns it into a database without
// transactions, whose rows would go one by one.
TEST_P(SystemLog, ABatchThatCannotBeginFailsWithItsOwnReason)
{
    queue(3);
    if (GetParam() == Driver::Sqlite) {
        QSqlDatabase db = database->database();
        auto* handle = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
        ASSERT_NE(handle, nullptr);
        sqlite3_set_authorizer(handle, refuseBeginAndTheWaitsReset, nullptr);
        EXPECT_FALSE(recordset->BeginBatch());
        EXPECT_EQ(recordset->GetLastError(), db.lastError().text()) << "the begin's own reason";
        EXPECT_TRUE(recordset->GetLastError().contains(QStringLiteral("begin transaction")))
            << recordset->GetLastError().toStdString();
        EXPECT_EQ(writer.WritePending(), 0);
        EXPECT_EQ(writer.lastFailure(), db.lastError().text());
        sqlite3_set_authorizer(handle, nullptr, nullptr);
    }
    // A closed connection: Qt's statements fail there without a text.
    database->close();
    EXPECT_FALSE(recordset->BeginBatch());
    EXPECT_FALSE(recordset->GetLastError().isEmpty());
    EXPECT_EQ(writer.WritePending(), 0);
    EXPECT_FALSE(writer.lastFailure().isEmpty());
    EXPECT_TRUE(writer.isFailing());
    EXPECT_EQ(writer.pendingCount(), 3u);
}

// A FIFO in the journal's place is refused with a message at once, never
// waited on (opening one to read waits for a writer).
TEST_P(SystemLog, AJournalThatIsNotARegularFileIsRefused)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(journalPath(dir)).constData(), 0600), 0);
    int opened = 0;
    EXPECT_TRUE(qortest::endsWithoutWaitingOn(journalPath(dir), [&] {
        opened = writer.OpenJournal(journalPath(dir), setAsidePath(dir));
    })) << "the journal's open waited on the FIFO";
    EXPECT_EQ(opened, -1);
    ASSERT_FALSE(log.rows.empty());
    EXPECT_TRUE(log.rows.back().message.contains(QStringLiteral("not a regular file")))
        << log.rows.back().message.toStdString();
}

TEST_P(SystemLog, TheJournalHoldsWhatTheDatabaseDoesNotYet)
{
    ASSERT_EQ(writer.OpenJournal(journalPath(dir), setAsidePath(dir)), 0);
    queue(70);
    EXPECT_EQ(reopen(journalPath(dir)).size(), 70u) << "on disk the moment it is queued";
    EXPECT_EQ(writer.WritePending(), 50);
    const auto left = reopen(journalPath(dir));
    ASSERT_EQ(left.size(), 20u);
    EXPECT_EQ(left.front().m_strContent, QStringLiteral("row 50"));
    EXPECT_EQ(writer.WritePending(), 20);
    EXPECT_EQ(QFileInfo(journalPath(dir)).size(), 0);
    EXPECT_EQ(written(), expected(0, 70));
}

TEST_P(SystemLog, RowsOfTheJournalGoFirstAtStart)
{
    {
        SyslogJournal journal;
        std::vector<CSyslogItem> none;
        ASSERT_TRUE(journal.Open(journalPath(dir), none));
        for (int i = 0; i < 3; ++i)
            journal.Append({ QStringLiteral("1"), QStringLiteral("FireSystem"), QStringLiteral("fire"),
                QStringLiteral("old %1").arg(i), QStringLiteral("2024-03-04 05:00:00") });
    }
    queue(2); // queued before the journal was opened
    EXPECT_EQ(writer.OpenJournal(journalPath(dir), setAsidePath(dir)), 3);
    EXPECT_EQ(reopen(journalPath(dir)).size(), 5u) << "the journal now holds the whole queue";
    EXPECT_EQ(writer.WriteRows(3), 3);
    EXPECT_EQ(written(), (QStringList { "old 0", "old 1", "old 2" }));
    EXPECT_EQ(writer.pendingCount(), 2u);
    EXPECT_EQ(writer.WritePending(), 2);
    EXPECT_EQ(written(), (QStringList { "old 0", "old 1", "old 2", "row 0", "row 1" }));
    EXPECT_EQ(QFileInfo(journalPath(dir)).size(), 0);
}

// A locked database is waited for only briefly: the tick gives up, keeps
// every row and tries again on the next one; a log query fails rather than
// wait. Another program (or session) holds the lock meanwhile.
TEST_P(SystemLog, ALockedDatabaseDoesNotHoldTheTick)
{
    ASSERT_EQ(writer.OpenJournal(journalPath(dir), setAsidePath(dir)), 0);
    queue(5);
    const bool sqlite = GetParam() == Driver::Sqlite;
    {
        QSqlDatabase other = testDb.openOther(QStringLiteral("locker"));
        ASSERT_TRUE(other.isOpen());
        QSqlQuery lock(other);
        if (sqlite) {
            ASSERT_TRUE(lock.exec(QStringLiteral("begin exclusive")));
        } else {
            // Should a call wait for the lock after all, the lock goes after
            // a while and the call succeeds: the test fails, it does not hang.
            ASSERT_TRUE(lock.exec(QStringLiteral("set idle_in_transaction_session_timeout = 10000")));
            ASSERT_TRUE(lock.exec(QStringLiteral("begin")));
            ASSERT_TRUE(lock.exec(QStringLiteral("lock table syslog in access exclusive mode")));
        }
        std::vector<CSyslogItem> rows;
        EXPECT_FALSE(recordset->Select({ std::nullopt, std::nullopt, QStringLiteral("0"), QStringLiteral("9") }, rows))
            << "a log query does not wait for the lock";
        for (int tick = 0; tick < SystemLogWriter::SetAsideAfterTicks + 2; ++tick)
            EXPECT_EQ(writer.WritePending(), 0);
        EXPECT_TRUE(writer.isFailing());
        EXPECT_EQ(writer.pendingCount(), 5u);
        EXPECT_EQ(writer.setAsideCount(), 0u) << "a locked database refuses everything: nothing is set aside";
        EXPECT_EQ(reopen(journalPath(dir)).size(), 5u);
        ASSERT_TRUE(lock.exec(QStringLiteral("rollback")));
        QSqlQuery timeout(database->database());
        ASSERT_TRUE(timeout.exec(sqlite ? QStringLiteral("pragma busy_timeout")
                                        : QStringLiteral("select current_setting('lock_timeout')"))
            && timeout.next());
        EXPECT_EQ(timeout.value(0).toString().remove(QStringLiteral("ms")).toInt(), FireDatabase::LockWaitMs)
            << "the short wait is the writer's only";
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_EQ(writer.WritePending(), 5);
    EXPECT_EQ(written(), expected(0, 5));
}

// A slow database: once the tick's budget is spent the rest waits for the
// next tick, in order.
TEST_P(SystemLog, ASlowDatabaseIsLeftWhenTheTicksBudgetIsSpent)
{
    qint64 now = 0;
    writer.setElapsedClock([&now] { return now += 15; });
    queue(12);
    int ticks = 0;
    while (writer.pendingCount() > 0 && ticks < 20) {
        const int rows = writer.WritePending();
        EXPECT_GT(rows, 0);
        EXPECT_LE(qint64(rows) * 15, SystemLogWriter::BudgetMs + 15);
        ++ticks;
    }
    EXPECT_GT(ticks, 2);
    EXPECT_EQ(written(), expected(0, 12));
}

// A row the database refuses for good while it takes the others is set
// aside after a few ticks, and the rows behind it go on.
TEST_P(SystemLog, ARowRefusedForGoodIsSetAside)
{
    ASSERT_EQ(writer.OpenJournal(journalPath(dir), setAsidePath(dir)), 0);
    exec(testDb.refuseRowsStatement(QStringLiteral("too_long"), QStringLiteral("length(content) > 20")));
    queue(1);
    writer.AddSyslog(
        QStringLiteral("FireSystem"), QStringLiteral("fire"), QString(40, QChar('x')), QStringLiteral("1"));
    queue(3);
    EXPECT_EQ(writer.WritePending(), 1) << "the first refusal";
    EXPECT_EQ(writer.setAsideCount(), 0u);
    for (int tick = 2; tick < SystemLogWriter::SetAsideAfterTicks; ++tick) {
        EXPECT_EQ(writer.WritePending(), 0);
        EXPECT_EQ(writer.setAsideCount(), 0u);
    }
    EXPECT_EQ(writer.WritePending(), 0);
    EXPECT_EQ(writer.setAsideCount(), 1u);
    EXPECT_EQ(writer.pendingCount(), 3u);
    EXPECT_EQ(writer.WritePending(), 3);
    EXPECT_EQ(written(), expected(0, 4)) << "the rows behind it went on, in order";

    std::vector<CSyslogItem> setAside;
    {
        const QByteArray bytes = fileBytes(setAsidePath(dir));
        for (const QByteArray& line : bytes.split('\n')) {
            CSyslogItem item;
            if (SyslogJournal::ParseRow(line, item))
                setAside.push_back(item);
        }
    }
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(setAside[0].m_strContent, QString(40, QChar('x')));
    ASSERT_FALSE(log.rows.empty());
    EXPECT_TRUE(log.rows.back().message.contains(setAsidePath(dir))) << log.rows.back().message.toStdString();
    EXPECT_TRUE(log.rows.back().message.contains(QString(40, QChar('x'))));
    EXPECT_EQ(QFileInfo(journalPath(dir)).size(), 0) << "settled: set aside or written";
}

// A server killed with SIGKILL right after a burst loses no row: started
// again, it writes the journal's rows first, every one, in order.
TEST_P(SystemLog, AKilledWriterLosesNoRow)
{
    constexpr int Burst = 2000;
    recordset.reset();
    database.reset();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The dying server: a burst, one writing tick, then nothing more.
        FireDatabase db(testDb.source());
        const bool dbOpened = db.open();
        CSyslogRS rs(db.database());
        const bool opened = dbOpened && rs.Open();
        SystemLogWriter dying(&rs);
        dying.setClock([] { return QStringLiteral("2024-03-04 05:06:07"); });
        const bool journal = dying.OpenJournal(journalPath(dir), setAsidePath(dir)) == 0;
        for (int i = 0; i < Burst; ++i)
            dying.AddSyslog(QStringLiteral("FireSystem"), QStringLiteral("fire"), QStringLiteral("row %1").arg(i),
                QStringLiteral("1"));
        const bool wrote = dying.WritePending() > 0;
        const char state = opened && journal && wrote ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(state, 'y');

    // Started again, as the server starts.
    CFireServerCore core;
    ASSERT_TRUE(core.OpenDatabase(testDb.source()));
    ASSERT_TRUE(core.LoadTables());
    QSqlQuery query(core.m_pDatabase->database());
    ASSERT_TRUE(query.exec(QStringLiteral("select content from syslog order by %1").arg(testDb.writtenOrder())));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    EXPECT_EQ(rows, expected(0, Burst));
    EXPECT_EQ(QFileInfo(journalPath(dir)).size(), 0);
}

// Rows of one second come back in the order they were written, with and
// without a limit: a database keeps no order of its own among equal times.
TEST_P(SystemLog, QueryRowsOfOneSecondComeBackInTheOrderWritten)
{
    int row = 0;
    writer.setClock([&row] { return QStringLiteral("2024-03-04 05:06:0%1").arg(row++ < 5 ? 1 : 2); });
    queue(12);
    ASSERT_EQ(writer.WritePending(), 12);

    struct Case {
        const char* name;
        QString from, to;
        std::size_t limit;
        QStringList rows;
        std::size_t leftOut;
    };
    const Case cases[] = {
        { "all", QStringLiteral("0"), QStringLiteral("9"), 100, expected(0, 12), 0 },
        { "the newest under a limit", QStringLiteral("0"), QStringLiteral("9"), 4, expected(8, 12), 8 },
        { "across the second", QStringLiteral("0"), QStringLiteral("9"), 9, expected(3, 12), 3 },
        { "one second", QStringLiteral("2024-03-04 05:06:02"), QStringLiteral("2024-03-04 05:06:02"), 100,
            expected(5, 12), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CSyslogItem> rows;
        std::optional<std::size_t> leftOut;
        ASSERT_TRUE(recordset->Select({ std::nullopt, std::nullopt, c.from, c.to }, rows, c.limit, &leftOut))
            << qPrintable(recordset->GetLastError());
        QStringList contents;
        for (const CSyslogItem& item : rows)
            contents << item.m_strContent;
        EXPECT_EQ(contents, c.rows);
        EXPECT_EQ(leftOut, c.leftOut);
    }
    EXPECT_TRUE(recordset->KeepsWrittenOrder());
    if (GetParam() == Driver::Postgres) {
        // A table made before the numbering column: said, not guessed.
        exec(QStringLiteral("alter table syslog drop column seq"));
        CSyslogRS old(database->database());
        ASSERT_TRUE(old.Open());
        EXPECT_FALSE(old.KeepsWrittenOrder());
    }
}

// ---- A database server that restarts ---------------------------------------

namespace {

// A PostgreSQL cluster of the test's own (scripts/pgcluster.sh), so that
// stopping it disturbs no other test.
class OwnCluster
{
public:
    OwnCluster()
        : m_helper(qEnvironmentVariable("QORFIRE_TEST_PGCLUSTER"))
    {
        if (m_helper.isEmpty())
            return;
        const QStringList made = run({ QStringLiteral("new") }).trimmed().split(QLatin1Char('\t'));
        if (made.size() == 2) {
            m_dir = made[0];
            m_source = coretest::postgresSource(made[1]);
        }
    }
    ~OwnCluster()
    {
        if (!m_dir.isEmpty())
            run({ QStringLiteral("remove"), m_dir });
    }
    bool available() const { return !m_helper.isEmpty(); }
    bool made() const { return !m_dir.isEmpty(); }
    const DataSource& source() const { return m_source; }
    bool stop() { return run({ QStringLiteral("stop"), m_dir }, true).isNull() == false; }
    bool start() { return run({ QStringLiteral("start"), m_dir }, true).isNull() == false; }

private:
    // The helper's output; a null text when it failed.
    QString run(const QStringList& args, bool quiet = false)
    {
        QProcess process;
        process.start(m_helper, args);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            ADD_FAILURE() << qPrintable(m_helper) << " " << qPrintable(args.join(' ')) << ": "
                          << process.readAllStandardError().constData();
            return QString();
        }
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        return quiet && out.isNull() ? QStringLiteral("") : out;
    }

    QString m_helper;
    QString m_dir;
    DataSource m_source;
};

QStringList syslogContents(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(QStringLiteral("select content from syslog order by seq")))
        << qPrintable(query.lastError().text());
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

} // namespace

// The cluster stops while fires come and starts again: the server says the
// database is gone, with the driver's reason, tries again after a pause,
// says it is back and writes every row that waited, in order. A connection
// lost while nothing was written is opened again at the first failed call.
TEST(DatabaseRestart, TheServerReconnectsAndWritesWhatWaited)
{
    OwnCluster cluster;
    if (!cluster.available())
        GTEST_SKIP() << "QORFIRE_TEST_PGCLUSTER is not set";
    ASSERT_TRUE(cluster.made());
    ResetLanguageStrings();
    QTemporaryDir dir;
    const QString savedFolder = programFolder();
    setProgramFolder(dir.path());

    {
        CFireServerCore core;
        ASSERT_TRUE(core.OpenDatabase(cluster.source())) << qPrintable(core.m_pDatabase->lastError());
        ASSERT_TRUE(core.LoadTables());
        qint64 now = 1000000;
        core.m_dbKeeper.setElapsedClock([&now] { return now; });
        const auto add = [&core](const QString& content) {
            core.m_syslog.AddSyslog(QStringLiteral("FireSystem"), QStringLiteral("fire"), content, QStringLiteral("1"));
        };
        const auto writingTick = [&core] {
            core.OnTimer();
            core.OnTimer();
        };
        const auto logMessages = [&core] {
            QStringList messages;
            for (const GridRow& row : core.RealTimeLogRows())
                messages << row.cells.value(3);
            return messages;
        };
        add(QStringLiteral("before"));
        writingTick();
        ASSERT_EQ(core.m_syslog.pendingCount(), 0u);

        ASSERT_TRUE(cluster.stop());
        for (int i = 0; i < 3; ++i)
            add(QStringLiteral("fire %1").arg(i));
        writingTick();
        EXPECT_TRUE(core.m_dbKeeper.IsGone());
        const QStringList gone = logMessages().filter(QStringLiteral("The database is gone"));
        ASSERT_EQ(gone.size(), 1);
        // The driver's reason, as the first statement after the stop found
        // it (later ones find the connection closed).
        const QString reason = gone[0].section(QStringLiteral("gone ("), 1).section(QStringLiteral("); the"), 0, 0);
        EXPECT_FALSE(reason.trimmed().isEmpty()) << qPrintable(gone[0]);
        EXPECT_FALSE(reason.contains(QStringLiteral("the connection was closed"))) << qPrintable(gone[0]);
        EXPECT_FALSE(reason.contains(QStringLiteral("not open"))) << qPrintable(gone[0]);
        writingTick();
        now += DatabaseKeeper::RetryPauseMs;
        writingTick();
        EXPECT_EQ(core.m_syslog.pendingCount(), 3u) << "the rows wait";
        EXPECT_EQ(logMessages().filter(QStringLiteral("The database is")).size(), 1) << "told once";

        ASSERT_TRUE(cluster.start());
        writingTick();
        EXPECT_TRUE(core.m_dbKeeper.IsGone()) << "no new try before the pause is over";
        now += DatabaseKeeper::RetryPauseMs;
        writingTick();
        EXPECT_FALSE(core.m_dbKeeper.IsGone());
        EXPECT_EQ(logMessages().filter(QStringLiteral("The database is back")).size(), 1);
        EXPECT_EQ(core.m_syslog.pendingCount(), 0u);
        EXPECT_EQ(
            syslogContents(core.m_pDatabase->database()), (QStringList { "before", "fire 0", "fire 1", "fire 2" }));

        // Restarted while the server wrote nothing: the next call fails, the
        // connection is opened again at once, and the call goes through.
        ASSERT_TRUE(cluster.stop());
        ASSERT_TRUE(cluster.start());
        std::vector<CSyslogItem> rows;
        const CSyslogRS::Filter all { std::nullopt, std::nullopt, QStringLiteral("0"), QStringLiteral("9") };
        ASSERT_FALSE(core.m_pSyslogRs->Select(all, rows));
        EXPECT_TRUE(core.m_dbKeeper.CallFailed(core.m_pSyslogRs->GetLastError()));
        rows.clear();
        EXPECT_TRUE(core.m_pSyslogRs->Select(all, rows));
        EXPECT_EQ(rows.size(), 4u);
    }
    setProgramFolder(savedFolder);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SystemLog, ::testing::Values(Driver::Sqlite, Driver::Postgres), coretest::driverName);
