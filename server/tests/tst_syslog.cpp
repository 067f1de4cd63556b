#include "CSyslogRS.h"
#include "DemoDatabase.h"
#include "FireDatabase.h"
#include "RealTimeLog.h"
#include "RecordingLog.h"
#include "ServerLanguage.h"
#include "SystemLogWriter.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>

using namespace qor;

namespace {

class SystemLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLanguageStrings();
        QString error;
        const QString file = dir.filePath(QStringLiteral("QorFireSystem.db"));
        ASSERT_TRUE(demo::createDemoDatabase(file, 10, &error)) << qPrintable(error);
        DataSource source;
        source.databaseName = file;
        database = std::make_unique<FireDatabase>(source);
        ASSERT_TRUE(database->open()) << qPrintable(database->lastError());
        recordset = std::make_unique<CSyslogRS>(database->database());
        ASSERT_TRUE(recordset->Open()) << qPrintable(recordset->GetLastError());
        writer.setRecordset(recordset.get());
        writer.setRealTimeLog(&log);
        writer.setClock([this] { return QStringLiteral("2024-03-04 05:06:%1").arg(clock++ % 60, 2, 10, QChar('0')); });
    }
    void TearDown() override
    {
        recordset.reset();
        database.reset();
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
        EXPECT_TRUE(query.exec(QStringLiteral("select content from syslog order by rowid")));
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

    void breakTable()
    {
        ASSERT_TRUE(QSqlQuery(database->database()).exec(QStringLiteral("alter table syslog rename to syslog_away")));
    }
    void mendTable()
    {
        ASSERT_TRUE(QSqlQuery(database->database()).exec(QStringLiteral("alter table syslog_away rename to syslog")));
    }

    QTemporaryDir dir;
    std::unique_ptr<FireDatabase> database;
    std::unique_ptr<CSyslogRS> recordset;
    SystemLogWriter writer;
    RecordingLog log;
    int clock = 0;
    int queued = 0;
};

} // namespace

TEST_F(SystemLog, AddSyslogOnlyQueues)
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

TEST_F(SystemLog, TimeTextIsLocalTimeToTheSecond)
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

TEST_F(SystemLog, AtMostFiftyRowsPerTickInOrder)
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

TEST_F(SystemLog, RefusedRowIsKeptAndTriedAgain)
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

TEST_F(SystemLog, FailureInTheMiddleOfATick)
{
    // The database refuses the fourth row only: the first three are written,
    // the fourth waits at the head, the rest behind it.
    ASSERT_TRUE(QSqlQuery(database->database())
                    .exec(QStringLiteral("create trigger refuse before insert on syslog when new.content = 'row 3' "
                                         "begin select raise(abort, 'refused'); end")));
    queue(8);
    EXPECT_EQ(writer.WritePending(), 3);
    EXPECT_EQ(writer.pendingCount(), 5u);
    EXPECT_EQ(writer.pending().front().m_strContent, QStringLiteral("row 3"));
    ASSERT_TRUE(QSqlQuery(database->database()).exec(QStringLiteral("drop trigger refuse")));
    EXPECT_EQ(writer.WritePending(), 5);
    EXPECT_EQ(written(), expected(0, 8));
}

TEST_F(SystemLog, FlushWritesEverythingAtExit)
{
    queue(175);
    writer.WritePending();
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(writer.pendingCount(), 0u);
    EXPECT_EQ(written(), expected(0, 175));
    EXPECT_TRUE(writer.Flush()) << "nothing left to write";
}

TEST_F(SystemLog, FlushReportsRowsItCannotWrite)
{
    queue(3);
    breakTable();
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(writer.pendingCount(), 3u);
    mendTable();
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(written(), expected(0, 3));
}

TEST_F(SystemLog, WithoutARecordsetRowsWait)
{
    SystemLogWriter alone(nullptr, &log);
    alone.AddSyslog(QStringLiteral("u"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("1"));
    EXPECT_EQ(alone.WritePending(), 0);
    EXPECT_EQ(alone.pendingCount(), 1u);
    EXPECT_EQ(log.rows.size(), 1u);
    alone.setRecordset(recordset.get());
    EXPECT_EQ(alone.WritePending(), 1);
}
