#include "CFireServerCore.h"
#include "CSyslogRS.h"
#include "CoreDatabase.h"
#include "DatabaseKeeper.h"
#include "DatabaseThread.h"
#include "FireDatabase.h"
#include "FullDisk.h"
#include "OwnCluster.h"
#include "ProgramFolder.h"
#include "RealTimeLog.h"
#include "RecordingLog.h"
#include "ServerLanguage.h"
#include "SessionTestSupport.h"
#include "SyslogJournal.h"
#include "SystemLogWriter.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qor;
using coretest::Driver;
using coretest::OwnCluster;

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
        // The writer's database runs on its own thread, on a connection of
        // its own; the test looks through the one above.
        ASSERT_NO_FATAL_FAILURE(openWriterThread());
        writer.setRealTimeLog(&log);
        writer.setClock([this] { return QStringLiteral("2024-03-04 05:06:%1").arg(clock++ % 60, 2, 10, QChar('0')); });
    }
    void TearDown() override
    {
        writer.setDatabase(nullptr);
        thread.reset();
        recordset.reset();
        database.reset();
        setProgramFolder(savedFolder);
    }

    // The writer's thread, opened on the database as it is now (the one
    // before, if any, gone first).
    void openWriterThread()
    {
        writer.setDatabase(nullptr);
        thread = std::make_unique<DatabaseThread>(testDb.source(), threadLog);
        bool opened = false;
        QString error;
        thread->Open(QStringLiteral("2024-03-04 05:06:07"), [&opened, &error](DatabaseThread::OpenResult result) {
            opened = result.opened;
            error = result.error;
        });
        ASSERT_TRUE(qortest::waitUntil([&] { return thread->Unanswered() == 0; }, std::chrono::seconds(10)));
        ASSERT_TRUE(opened) << qPrintable(error);
        writer.setDatabase(thread.get());
    }

    // One writing tick, with the database's answer.
    int tick() { return coretest::writePending(writer); }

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
    RecordingLog threadLog;
    std::unique_ptr<DatabaseThread> thread;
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

    ASSERT_EQ(tick(), 1);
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
    EXPECT_EQ(tick(), 50);
    EXPECT_EQ(written(), expected(0, 50));
    EXPECT_EQ(writer.pendingCount(), 70u);
    queue(5);
    EXPECT_EQ(tick(), 50);
    EXPECT_EQ(tick(), 25);
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(written(), expected(0, 125));
    EXPECT_TRUE(log.rows.empty());
}

TEST_P(SystemLog, RefusedRowIsKeptAndTriedAgain)
{
    queue(10);
    EXPECT_EQ(tick(), 10);

    queue(60);
    breakTable();
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(tick(), 0);
    EXPECT_TRUE(writer.isFailing());
    EXPECT_EQ(writer.pendingCount(), 60u);
    ASSERT_EQ(log.rows.size(), 1u) << "one row tells the operator, not one per try";
    EXPECT_EQ(log.rows[0].type, mc_StrError);
    EXPECT_EQ(log.rows[0].source, mc_StrFireSystem);

    mendTable();
    EXPECT_EQ(tick(), 50);
    EXPECT_FALSE(writer.isFailing());
    EXPECT_EQ(tick(), 10);
    EXPECT_EQ(written(), expected(0, 70)) << "nothing lost, nothing out of order";
    EXPECT_EQ(log.rows.size(), 1u);

    // A later failure is told again.
    queue(1);
    breakTable();
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(log.rows.size(), 2u);
}

TEST_P(SystemLog, FailureInTheMiddleOfATick)
{
    // The database refuses the fourth row only: the first three are written,
    // the fourth waits at the head, the rest behind it.
    exec(testDb.refuseRowsStatement(QStringLiteral("refuse"), QStringLiteral("content = 'row 3'")));
    queue(8);
    EXPECT_EQ(tick(), 3);
    EXPECT_EQ(writer.pendingCount(), 5u);
    EXPECT_EQ(writer.pending().front().m_strContent, QStringLiteral("row 3"));
    exec(testDb.dropRefusalStatement(QStringLiteral("refuse")));
    EXPECT_EQ(tick(), 5);
    EXPECT_EQ(written(), expected(0, 8));
}

TEST_P(SystemLog, FlushWritesEverythingAtExit)
{
    queue(175);
    tick();
    EXPECT_TRUE(writer.Flush(5000));
    EXPECT_EQ(writer.pendingCount(), 0u);
    EXPECT_EQ(written(), expected(0, 175));
    EXPECT_TRUE(writer.Flush(5000)) << "nothing left to write";
}

TEST_P(SystemLog, FlushReportsRowsItCannotWrite)
{
    queue(3);
    breakTable();
    EXPECT_FALSE(writer.Flush(5000));
    EXPECT_EQ(writer.pendingCount(), 3u);
    mendTable();
    EXPECT_TRUE(writer.Flush(5000));
    EXPECT_EQ(written(), expected(0, 3));
}

TEST_P(SystemLog, WithoutARecordsetRowsWait)
{
    SystemLogWriter alone(&log);
    alone.AddSyslog(QStringLiteral("u"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("1"));
    EXPECT_EQ(coretest::writePending(alone), 0);
    EXPECT_EQ(alone.pendingCount(), 1u);
    EXPECT_EQ(log.rows.size(), 1u);
    alone.setDatabase(thread.get());
    EXPECT_EQ(coretest::writePending(alone), 1);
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

// The rows a restart would read, the files left as they are.
std::vector<CSyslogItem> reopen(const QString& path)
{
    std::vector<CSyslogItem> rows;
    EXPECT_TRUE(SyslogJournal::ReadRows(path, rows));
    return rows;
}

// The journal's file that rows go to: its last that holds a line.
QString rowsFile(const QString& path)
{
    const QStringList files = SyslogJournal::Files(path);
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (QFileInfo(*it).size() > 0)
            return *it;
    }
    return {};
}

// Opens the writer's journal and waits for its thread's answer: the rows
// it held, -1 when it could not be opened.
int openJournal(SystemLogWriter& writer, const QTemporaryDir& dir)
{
    writer.OpenJournal(journalPath(dir), setAsidePath(dir));
    EXPECT_TRUE(writer.WaitJournal(10000));
    return writer.journalRecovered();
}

// The tick's sync of the journal, with its answer: everything the writer
// handed the journal's thread before is in the file.
void syncJournal(SystemLogWriter& writer)
{
    writer.SyncJournal();
    EXPECT_TRUE(writer.WaitJournal(10000));
}

// The rows the writer's journal holds once synced, as a restart reads them.
std::vector<CSyslogItem> journaled(SystemLogWriter& writer, const QTemporaryDir& dir)
{
    syncJournal(writer);
    return reopen(journalPath(dir));
}

// The rows the journal holds once synced.
std::size_t journalRows(SystemLogWriter& writer, const QTemporaryDir& dir)
{
    return journaled(writer, dir).size();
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
        QFile file(rowsFile(path));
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

TEST(SyslogJournalFile, SettledRowsAreSkippedAndTheirFileGoes)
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
    EXPECT_EQ(fileBytes(rowsFile(path)),
        SyslogJournal::RowLine(rows[0]) + SyslogJournal::RowLine(rows[1]) + SyslogJournal::RowLine(rows[2])
            + SyslogJournal::RowLine(rows[3]) + SyslogJournal::RowLine(rows[4]) + "D\t2\n")
        << "a row goes to the end of the file and stays there; the mark follows";
    journal.Settle(3);
    EXPECT_TRUE(reopen(path).empty());
    journal.Append(rows[4]);
    EXPECT_EQ(reopen(path), std::vector<CSyslogItem> { rows[4] }) << "appends go on after the mark";
}

// Rows are settled by their place in the file: a damaged line among the
// settled rows shifts nothing (its row reached the database), and a damaged
// line past the mark is handed back to be set aside. Before, a damaged
// early line made the count take in the first row that never reached the
// database.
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
    // The second and the fourth rows' lines torn by a fault of the disk.
    const QString file = rowsFile(path);
    QByteArray bytes = fileBytes(file);
    for (int row : { 1, 3 }) {
        qsizetype start = 0;
        for (int i = 0; i < row; ++i)
            start = bytes.indexOf('\n', start) + 1;
        bytes[start] = '?';
        bytes[bytes.indexOf('\t', start)] = '?';
    }
    ASSERT_TRUE(qortest::writeFile(file, bytes));

    SyslogJournal journal;
    std::vector<CSyslogItem> unsettled;
    std::vector<QByteArray> unreadable;
    ASSERT_TRUE(journal.Open(path, unsettled, nullptr, &unreadable));
    EXPECT_EQ(unsettled, std::vector<CSyslogItem>(rows.begin() + 4, rows.end()));
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_TRUE(unreadable[0].contains("row 3"));
}

// A journal of unreadable bytes, or one cut short, is never emptied without
// a word: its lines go to the set-aside file as they were, each with a row
// in the real-time log; the readable rows are written as ever.
// Power lost while a settled line was written: the line ends cut short.
// It settles the fewest rows its digits can stand for past the last whole
// line (the rows of the line's batch were in the database before it was
// begun), and it is no row to set aside. Before, the batch fell back whole
// and was written twice, and the cut line was set aside as a row.
TEST(SyslogJournalFile, ASettledLineCutShortKeepsWhatItsDigitsTell)
{
    struct Case {
        const char* tail;
        std::size_t settled;
    };
    // 150 rows, the last whole mark at 50.
    const Case cases[] = {
        { "D\t10", 100 },
        { "D\t1", 100 },
        { "D\t12", 120 },
        { "D\t9", 90 },
        { "D\t", 51 },
        { "D", 51 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        QTemporaryDir dir;
        QByteArray bytes;
        for (int i = 0; i < 150; ++i) {
            bytes += SyslogJournal::RowLine(
                { QString(), QString(), QString(), QStringLiteral("row %1").arg(i), QString() });
            if (i == 59)
                bytes += "D\t50\n";
        }
        bytes += c.tail;
        ASSERT_TRUE(qortest::writeFile(journalPath(dir), bytes));
        SyslogJournal journal;
        std::vector<CSyslogItem> unsettled;
        std::vector<QByteArray> unreadable;
        ASSERT_TRUE(journal.Open(journalPath(dir), unsettled, nullptr, &unreadable));
        ASSERT_EQ(unsettled.size(), 150 - c.settled);
        EXPECT_EQ(unsettled.front().m_strContent, QStringLiteral("row %1").arg(c.settled));
        EXPECT_TRUE(unreadable.empty());
        EXPECT_EQ(journal.SettledRows(), c.settled);
    }
}

// Rows come while the disk is full: the journal cannot take them, the queue
// keeps them. Once the disk takes writes again the journal is written anew
// from the queue, and rows written meanwhile settle no row of the file by
// its place: a crash at any moment after that finds every row still queued.
// Before, the journal went on from where it stopped, missing the rows of the
// full disk, and settling by place marked journaled rows as written.
TEST_P(SystemLog, AJournalThatCouldNotBeWrittenIsWrittenAnewFromTheQueue)
{
    ASSERT_EQ(openJournal(writer, dir), 0);
    queue(5);
    const auto journalHoldsTheQueue = [this] {
        const std::vector<CSyslogItem> inFile = journaled(writer, dir);
        return inFile == std::vector<CSyslogItem>(writer.pending().begin(), writer.pending().end());
    };
    EXPECT_TRUE(journalHoldsTheQueue());
    {
        syncJournal(writer);
        FullDisk full(rlim_t(QFileInfo(rowsFile(journalPath(dir))).size()));
        queue(20);
        syncJournal(writer);
        EXPECT_TRUE(writer.isJournalBehind());
        syncJournal(writer);
        EXPECT_TRUE(writer.isJournalBehind()) << "still full: nothing written anew";
        EXPECT_TRUE(!log.rows.empty() && log.rows.back().message.contains(QStringLiteral("cannot be written")))
            << "the operator is told";
    }
    // Space again: the timer's next tick writes the journal anew; rows come
    // and are written.
    syncJournal(writer);
    EXPECT_FALSE(writer.isJournalBehind());
    EXPECT_TRUE(journalHoldsTheQueue());
    queue(60);
    EXPECT_EQ(tick(), 50);
    EXPECT_TRUE(journalHoldsTheQueue()) << "a crash now finds every queued row";
    EXPECT_EQ(tick(), 35);
    EXPECT_EQ(journalRows(writer, dir), 0u);
    EXPECT_EQ(written(), expected(0, 85));
}

TEST_P(SystemLog, UnreadableLinesOfTheJournalAreSetAsideAndSaid)
{
    const QByteArray row = SyslogJournal::RowLine(
        { QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("fire"), QStringLiteral("kept"), QString() });
    ASSERT_TRUE(
        qortest::writeFile(journalPath(dir), QByteArray("\x01\xff garbage\n", 11) + row + "R\tcut short by a cra"));
    EXPECT_EQ(openJournal(writer, dir), 1);
    EXPECT_EQ(fileBytes(setAsidePath(dir)), QByteArray("\x01\xff garbage\nR\tcut short by a cra\n", 32));
    int said = 0;
    for (const auto& r : log.rows)
        said += r.message.contains(setAsidePath(dir)) ? 1 : 0;
    EXPECT_EQ(said, 2);
    // The journal's rows start as soon as it is open.
    EXPECT_TRUE(qortest::waitUntil([&] { return writer.pendingCount() == 0; }));
    EXPECT_EQ(written(), QStringList { QStringLiteral("kept") });
    EXPECT_EQ(journalRows(writer, dir), 0u);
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
    const std::vector<CSyslogItem> rows(writer.pending().begin(), writer.pending().end());
    if (GetParam() == Driver::Sqlite) {
        QSqlDatabase db = database->database();
        auto* handle = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
        ASSERT_NE(handle, nullptr);
        sqlite3_set_authorizer(handle, refuseBeginAndTheWaitsReset, nullptr);
        EXPECT_FALSE(recordset->BeginBatch());
        EXPECT_EQ(recordset->GetLastError(), db.lastError().text()) << "the begin's own reason";
        EXPECT_TRUE(recordset->GetLastError().contains(QStringLiteral("begin transaction")))
            << recordset->GetLastError().toStdString();
        const CSyslogRS::WriteResult result = recordset->WriteRows(rows);
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.written, 0u);
        EXPECT_EQ(result.failure, db.lastError().text());
        sqlite3_set_authorizer(handle, nullptr, nullptr);
    }
    // A closed connection: Qt's statements fail there without a text.
    database->close();
    EXPECT_FALSE(recordset->BeginBatch());
    EXPECT_FALSE(recordset->GetLastError().isEmpty());
    const CSyslogRS::WriteResult result = recordset->WriteRows(rows);
    EXPECT_TRUE(result.failed);
    EXPECT_FALSE(result.failure.isEmpty());
}

// An entry at a journal's name that is no regular file (a FIFO, a link, a
// directory a failed renewal left, one with something in it) is never
// waited on nor followed: it is taken out of the way (an empty directory
// removed, anything else set aside), said, and the journal opens and holds
// the rows given. Before, the whole journal was refused: the server then
// served with no journal at all, and a kill lost every row a client had
// seen.
TEST_P(SystemLog, AnEntryAtAJournalsNameThatIsNoRegularFileIsSetAsideAndSaid)
{
    struct Case {
        const char* name;
        const char* suffix; // after the journal's path
        std::function<bool(const QString& entry, const QString& elsewhere)> make;
        const char* said;
    };
    const Case cases[] = {
        { "a FIFO in the journal's place", "",
            [](const QString& entry, const QString&) {
                return ::mkfifo(QFile::encodeName(entry).constData(), 0600) == 0;
            },
            "not a regular file, is set aside as" },
        { "a link in the place of a segment", ".00000001",
            [](const QString& entry, const QString& elsewhere) { return QFile::link(elsewhere, entry); },
            "not a regular file, is set aside as" },
        { "an empty directory at a renewal's name", ".00000001.1",
            [](const QString& entry, const QString&) { return QDir().mkdir(entry); }, "a directory, is removed" },
        { "a directory with a file in it", ".00000002",
            [](const QString& entry, const QString&) {
                return QDir().mkdir(entry) && qortest::writeFile(entry + QStringLiteral("/x"), "x");
            },
            "not a regular file, is set aside as" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here;
        const QString entry = journalPath(here) + QLatin1String(c.suffix);
        const QString elsewhere = here.filePath(QStringLiteral("elsewhere"));
        ASSERT_TRUE(qortest::writeFile(elsewhere, "kept\n"));
        ASSERT_TRUE(c.make(entry, elsewhere));
        bool opened = false;
        EXPECT_TRUE(qortest::endsWithoutWaitingOn(entry, [&] {
            SyslogJournal journal;
            std::vector<CSyslogItem> rows;
            opened = journal.Open(journalPath(here), rows);
        })) << "the journal's open waited on the entry";
        EXPECT_TRUE(opened);
        struct stat info {
        };
        EXPECT_NE(::lstat(QFile::encodeName(entry).constData(), &info), 0) << "the entry stayed in the way";

        // The server's writer: the same, and said.
        for (const QString& file : QDir(here.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (file == QLatin1String("elsewhere"))
                continue;
            const QFileInfo info(here.filePath(file));
            ASSERT_TRUE(info.isDir() && !info.isSymLink() ? QDir(info.filePath()).removeRecursively()
                                                          : QFile::remove(info.filePath()));
        }
        ASSERT_TRUE(c.make(entry, elsewhere));
        SystemLogWriter one(&log);
        testing::internal::CaptureStderr();
        const int recovered = openJournal(one, here);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(recovered, 0) << "the journal did not open";
        EXPECT_NE(told.find(c.said), std::string::npos) << told;
        EXPECT_NE(told.find(entry.toStdString()), std::string::npos) << told;
        ASSERT_FALSE(log.rows.empty());
        EXPECT_TRUE(log.rows.back().message.contains(QLatin1String(c.said))) << log.rows.back().message.toStdString();
        EXPECT_NE(::lstat(QFile::encodeName(entry).constData(), &info), 0) << "the entry stayed in the way";
        EXPECT_EQ(qortest::readFile(elsewhere), QByteArray("kept\n")) << "the link was followed";
        // The journal holds what is given.
        one.AddSyslog(QStringLiteral("tester"), QStringLiteral("Test"), QStringLiteral("after"), QStringLiteral("1"));
        const std::vector<CSyslogItem> kept = journaled(one, here);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept.front().m_strContent, QStringLiteral("after"));
    }
}

TEST_P(SystemLog, TheJournalHoldsWhatTheDatabaseDoesNotYet)
{
    ASSERT_EQ(openJournal(writer, dir), 0);
    queue(70);
    EXPECT_EQ(journaled(writer, dir).size(), 70u) << "on disk the moment it is queued";
    EXPECT_EQ(tick(), 50);
    const auto left = journaled(writer, dir);
    ASSERT_EQ(left.size(), 20u);
    EXPECT_EQ(left.front().m_strContent, QStringLiteral("row 50"));
    EXPECT_EQ(tick(), 20);
    EXPECT_EQ(journalRows(writer, dir), 0u);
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
    EXPECT_EQ(openJournal(writer, dir), 3);
    EXPECT_EQ(journaled(writer, dir).size(), 5u) << "the journal now holds the whole queue";
    // They start as soon as the journal is open, the rows queued before
    // behind them.
    EXPECT_TRUE(qortest::waitUntil([&] { return writer.pendingCount() == 0; }));
    EXPECT_EQ(written(), (QStringList { "old 0", "old 1", "old 2", "row 0", "row 1" }));
    EXPECT_EQ(journalRows(writer, dir), 0u);
}

// A locked database is waited for only briefly: the tick gives up, keeps
// every row and tries again on the next one; a log query fails rather than
// wait. Another program (or session) holds the lock meanwhile.
TEST_P(SystemLog, ALockedDatabaseDoesNotHoldTheTick)
{
    ASSERT_EQ(openJournal(writer, dir), 0);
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
        for (int i = 0; i < SystemLogWriter::SetAsideAfterTicks + 2; ++i)
            EXPECT_EQ(tick(), 0);
        EXPECT_TRUE(writer.isFailing());
        EXPECT_EQ(writer.pendingCount(), 5u);
        EXPECT_EQ(writer.setAsideCount(), 0u) << "a locked database refuses everything: nothing is set aside";
        EXPECT_EQ(journaled(writer, dir).size(), 5u);
        ASSERT_TRUE(lock.exec(QStringLiteral("rollback")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_EQ(tick(), 5);
    EXPECT_EQ(written(), expected(0, 5));
}

// A row the database refuses for good while it takes the others is set
// aside after a few ticks, and the rows behind it go on.
TEST_P(SystemLog, ARowRefusedForGoodIsSetAside)
{
    ASSERT_EQ(openJournal(writer, dir), 0);
    exec(testDb.refuseRowsStatement(QStringLiteral("too_long"), QStringLiteral("length(content) > 20")));
    queue(1);
    writer.AddSyslog(
        QStringLiteral("FireSystem"), QStringLiteral("fire"), QString(40, QChar('x')), QStringLiteral("1"));
    queue(3);
    EXPECT_EQ(tick(), 1) << "the first refusal";
    EXPECT_EQ(writer.setAsideCount(), 0u);
    for (int i = 2; i < SystemLogWriter::SetAsideAfterTicks; ++i) {
        EXPECT_EQ(tick(), 0);
        EXPECT_EQ(writer.setAsideCount(), 0u);
    }
    EXPECT_EQ(tick(), 1) << "the refused row leaves the queue, set aside";
    EXPECT_EQ(writer.setAsideCount(), 1u);
    EXPECT_EQ(writer.pendingCount(), 3u);
    EXPECT_EQ(written(), expected(0, 1));
    EXPECT_EQ(tick(), 3);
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
    EXPECT_EQ(journalRows(writer, dir), 0u) << "settled: set aside or written";
}

// A server killed with SIGKILL right after a burst loses no row: started
// again, it writes the journal's rows first, every one, in order.
TEST_P(SystemLog, AKilledWriterLosesNoRow)
{
    constexpr int Burst = 2000;
    // The child is this process alone: no database thread is copied.
    writer.setDatabase(nullptr);
    thread.reset();
    recordset.reset();
    database.reset();
    // A thread started in a forked child can stall for good on a lock some
    // thread of the parent held at the fork (the sanitizers' allocator, say).
    // A child whose journal thread does not answer says so before it has
    // written anything anywhere but its journal, and is tried again afresh.
    char state = 0;
    pid_t child = -1;
    for (int attempt = 0; attempt < 3 && state != 'y'; ++attempt) {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            for (const QString& file : SyslogJournal::Files(journalPath(dir)))
                QFile::remove(file);
            QFile::remove(setAsidePath(dir));
        }
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The dying server: a burst, journaled as it is queued, and writing
            // ticks until one has written rows, then nothing more. The ticks are
            // a best effort: a database thread started in a forked child can
            // stall on a lock some thread of the parent held at the fork, and on
            // a loaded machine a tick may spend its budget before its first row.
            // Either way every row is in the journal, and that is what the
            // restart must bring back, none lost, none twice, in order. The
            // rows a tick wrote are settled in the journal by a message to
            // its thread; the kill waits for it (a sync behind it answered),
            // for a kill between the database's answer and the settled mark
            // writes those rows twice, as it would in any server.
            RecordingLog childLog;
            DatabaseThread db(testDb.source(), childLog);
            bool opened = false;
            db.Open(QString(), [&opened](DatabaseThread::OpenResult result) { opened = result.opened; });
            qortest::waitUntil([&] { return db.Unanswered() == 0; }, std::chrono::seconds(15));
            SystemLogWriter dying;
            dying.setDatabase(&db);
            dying.setClock([] { return QStringLiteral("2024-03-04 05:06:07"); });
            dying.OpenJournal(journalPath(dir), setAsidePath(dir));
            bool journal = dying.WaitJournal(10000) && dying.journalRecovered() == 0;
            for (int i = 0; journal && i < Burst; ++i)
                dying.AddSyslog(QStringLiteral("FireSystem"), QStringLiteral("fire"), QStringLiteral("row %1").arg(i),
                    QStringLiteral("1"));
            // The burst is durable by the tick after it was queued.
            if (journal) {
                dying.SyncJournal();
                journal = dying.WaitJournal(10000);
            }
            if (!journal) {
                (void)!::write(ready[1], "n", 1);
                for (;;)
                    ::pause();
            }
            const QDeadlineTimer patience(std::chrono::seconds(15));
            for (bool wrote = false; opened && !wrote && !patience.hasExpired();) {
                const std::size_t before = dying.pendingCount();
                if (!dying.WritePending())
                    break;
                qortest::waitUntil([&] { return !dying.isWriting(); }, std::chrono::seconds(15));
                wrote = dying.pendingCount() < before;
            }
            dying.SyncJournal();
            (void)!::write(ready[1], dying.WaitJournal(15000) ? "y" : "s", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        ASSERT_EQ(::read(ready[0], &state, 1), 1);
        ::close(ready[0]);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(state, 'y') << (state == 's' ? "the dying server's journal did not take the rows it wrote as settled"
                                           : "the dying server's journal did not answer");

    // Started again, as the server starts: the journal drains beside the
    // serving.
    CFireServerCore core;
    ASSERT_TRUE(coretest::openCoreDatabase(core, testDb.source()));
    ASSERT_TRUE(qortest::waitUntil([&] { return core.m_syslog.pendingCount() == 0; }, std::chrono::seconds(30)));
    database = std::make_unique<FireDatabase>(testDb.source());
    ASSERT_TRUE(database->open());
    EXPECT_EQ(written(), expected(0, Burst));
    // The last rows are settled in the file by a message to the journal's
    // thread: a sync behind it has answered once they are.
    core.m_syslog.SyncJournal();
    ASSERT_TRUE(core.m_syslog.WaitJournal(10000));
    EXPECT_TRUE(reopen(journalPath(dir)).empty());
}

// Rows of one second come back in the order they were written, with and
// without a limit: a database keeps no order of its own among equal times.
TEST_P(SystemLog, QueryRowsOfOneSecondComeBackInTheOrderWritten)
{
    int row = 0;
    writer.setClock([&row] { return QStringLiteral("2024-03-04 05:06:0%1").arg(row++ < 5 ? 1 : 2); });
    queue(12);
    ASSERT_EQ(tick(), 12);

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

// A server core on a PostgreSQL cluster of the test's own, in a program
// folder of its own, with the operator's real-time log at hand.
class CoreOnOwnCluster : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!cluster.available())
            GTEST_SKIP() << "QORFIRE_TEST_PGCLUSTER is not set";
        ASSERT_TRUE(cluster.made());
        ResetLanguageStrings();
        setProgramFolder(dir.path());
        core = std::make_unique<CFireServerCore>();
        ASSERT_TRUE(coretest::openCoreDatabase(*core, cluster.source()));
    }
    void TearDown() override
    {
        // The core goes before its program folder does.
        core.reset();
        setProgramFolder(savedFolder);
    }

    // The messages of the real-time log, oldest first.
    QStringList logMessages() const
    {
        QStringList messages;
        for (const GridRow& row : core->RealTimeLogRows())
            messages << row.cells.value(3);
        return messages;
    }
    bool logSays(const QString& text) const { return !logMessages().filter(text).isEmpty(); }

    OwnCluster cluster;
    QTemporaryDir dir;
    const QString savedFolder = programFolder();
    std::unique_ptr<CFireServerCore> core;
};

using DatabaseRestart = CoreOnOwnCluster;

} // namespace

// The cluster stops while fires come and starts again: the server says the
// database is gone, with the driver's reason, tries again after a pause,
// says it is back and writes every row that waited, in order. A connection
// lost while nothing was written is opened again at the first failed call.
TEST_F(DatabaseRestart, TheServerReconnectsAndWritesWhatWaited)
{
    const auto add = [this](const QString& content) {
        core->m_syslog.AddSyslog(QStringLiteral("FireSystem"), QStringLiteral("fire"), content, QStringLiteral("1"));
    };
    add(QStringLiteral("before"));
    coretest::writePending(core->m_syslog);
    ASSERT_EQ(core->m_syslog.pendingCount(), 0u);

    ASSERT_TRUE(cluster.stop());
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("fire %1").arg(i));
    coretest::writePending(core->m_syslog);
    const QStringList gone = logMessages().filter(QStringLiteral("The database is gone"));
    ASSERT_EQ(gone.size(), 1);
    // The driver's reason, as the first statement after the stop found
    // it (later ones find the connection closed).
    const QString reason = gone[0].section(QStringLiteral("gone ("), 1).section(QStringLiteral("); the"), 0, 0);
    EXPECT_FALSE(reason.trimmed().isEmpty()) << qPrintable(gone[0]);
    EXPECT_FALSE(reason.contains(QStringLiteral("the connection was closed"))) << qPrintable(gone[0]);
    EXPECT_FALSE(reason.contains(QStringLiteral("not open"))) << qPrintable(gone[0]);
    coretest::writePending(core->m_syslog);
    EXPECT_EQ(core->m_syslog.pendingCount(), 3u) << "the rows wait";
    EXPECT_EQ(logMessages().filter(QStringLiteral("The database is")).size(), 1) << "told once";

    ASSERT_TRUE(cluster.start());
    // Tried again after the pause, then written in order.
    EXPECT_TRUE(qortest::waitUntil(
        [&] {
            coretest::writePending(core->m_syslog);
            return core->m_syslog.pendingCount() == 0;
        },
        std::chrono::milliseconds(3 * DatabaseKeeper::RetryPauseMs)));
    EXPECT_EQ(logMessages().filter(QStringLiteral("The database is back")).size(), 1);
    {
        QSqlDatabase db = coretest::ownConnection(cluster.source(), QStringLiteral("restart-check"));
        EXPECT_EQ(syslogContents(db), (QStringList { "before", "fire 0", "fire 1", "fire 2" }));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("restart-check"));

    // Restarted while the server wrote nothing: the next call fails, the
    // connection is opened again at once, and the call goes through.
    ASSERT_TRUE(cluster.stop());
    ASSERT_TRUE(cluster.start());
    std::optional<DatabaseThread::QueryResult> answer;
    core->m_pDatabase->Query({ std::nullopt, std::nullopt, QStringLiteral("0"), QStringLiteral("9") }, 100,
        [&answer](DatabaseThread::QueryResult result) { answer = std::move(result); });
    ASSERT_TRUE(qortest::waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(answer->ok) << qPrintable(answer->error);
    EXPECT_EQ(answer->rows.size(), 4u);
}

namespace {

// The SQLite file of the system log under the running server's feet: made
// unwritable, or replaced by another file.
class SqliteFile : public SystemLog
{
protected:
    QString path() const { return testDb.source().databaseName; }

    // Takes the write permission of the database file away, or gives it
    // back, in a way the kernel holds to for this user: root writes files
    // whatever their mode, but not an immutable one. False with why.
    bool setWritable(bool writable, QString& why)
    {
        if (::geteuid() != 0) {
            if (::chmod(QFile::encodeName(path()).constData(), writable ? 0644 : 0444) == 0)
                return true;
            why = QStringLiteral("chmod: %1").arg(QString::fromLocal8Bit(::strerror(errno)));
            return false;
        }
        const int fd = ::open(QFile::encodeName(path()).constData(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = writable ? flags & ~FS_IMMUTABLE_FL : flags | FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!done)
            why = QStringLiteral("the immutable flag: %1").arg(QString::fromLocal8Bit(::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return done;
    }

    void TearDown() override
    {
        // An immutable file would outlive the test's folder.
        QString why;
        if (!path().isEmpty())
            setWritable(true, why);
        SystemLog::TearDown();
    }

    // The system log rows of the file now at the path, read anew.
    QStringList writtenAtPath() const
    {
        QStringList rows;
        {
            QSqlDatabase db = coretest::ownConnection(testDb.source(), QStringLiteral("at-path"));
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(QStringLiteral("select content from syslog order by rowid")))
                << qPrintable(query.lastError().text());
            while (query.next())
                rows << query.value(0).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("at-path"));
        return rows;
    }
};

} // namespace

// A file that could not be written when the server opened it takes the rows
// that waited in the journal as soon as it can be written, without a
// restart of the server.
TEST_P(SqliteFile, ReadOnlyAtStartTakesTheRowsOnceWritable)
{
    QString why;
    if (!setWritable(false, why))
        GTEST_SKIP() << "the database file cannot be made unwritable here: " << why.toStdString();
    // The writer's thread opened anew, on the file as it is now.
    openWriterThread();
    ASSERT_EQ(openJournal(writer, dir), 0);
    queue(3);
    EXPECT_EQ(tick(), 0) << "the file cannot be written";
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(writer.pendingCount(), 3u);
    EXPECT_EQ(writer.setAsideCount(), 0u) << "an unwritable file refuses every row: none is set aside";
    EXPECT_EQ(journaled(writer, dir).size(), 3u) << "the rows wait in the journal";

    ASSERT_TRUE(setWritable(true, why)) << why.toStdString();
    queue(1);
    EXPECT_EQ(tick(), 4) << "the file is opened again, now writable";
    EXPECT_EQ(written(), expected(0, 4));
    EXPECT_EQ(journalRows(writer, dir), 0u);
}

// A file replaced under the running server (a new one renamed over it):
// the rows after the replacement go to the new file, none to the old one
// that no one reads any more.
TEST_P(SqliteFile, ReplacedTakesTheRowsAfterTheReplacement)
{
    ASSERT_EQ(openJournal(writer, dir), 0);
    queue(2);
    ASSERT_EQ(tick(), 2);

    coretest::TestDatabase replacement;
    const QString newFile = dir.filePath(QStringLiteral("replacement.db"));
    QString error;
    ASSERT_TRUE(replacement.create(Driver::Sqlite, newFile, 10, &error)) << qPrintable(error);
    ASSERT_EQ(::rename(QFile::encodeName(newFile).constData(), QFile::encodeName(path()).constData()), 0);
    const QStringList before = writtenAtPath();

    queue(3);
    EXPECT_EQ(tick(), 3);
    EXPECT_EQ(writtenAtPath(), before + expected(2, 5)) << "the new file takes the rows";
    EXPECT_EQ(written(), expected(0, 2)) << "the replaced file (still open here) takes none";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteFile, ::testing::Values(Driver::Sqlite), coretest::driverName);

INSTANTIATE_TEST_SUITE_P(Drivers, SystemLog, ::testing::Values(Driver::Sqlite, Driver::Postgres), coretest::driverName);
