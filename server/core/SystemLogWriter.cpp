#include "SystemLogWriter.h"

#include "CSyslogRS.h"
#include "TickCount.h"
#include "RealTimeLog.h"
#include "ServerLanguage.h"

#include <QDateTime>

namespace {
// Settled rows the journal may carry before it is written anew with only
// the queue.
constexpr std::size_t kRewriteAboveSettledRows = 20000;
} // namespace

SystemLogWriter::SystemLogWriter(CSyslogRS* recordset, RealTimeLog* realTimeLog)
    : m_recordset(recordset)
    , m_realTimeLog(realTimeLog)
    , m_now(&SystemLogWriter::currentTimeText)
    , m_elapsed(qor::monotonicMs)
{
}

void SystemLogWriter::setElapsedClock(std::function<qint64()> clock)
{
    m_elapsed = clock ? std::move(clock) : std::function<qint64()>(qor::monotonicMs);
}

QString SystemLogWriter::currentTimeText()
{
    // The local-time conversion reads the zone rules on every call; in an
    // event storm the same second is asked for thousands of times, so the
    // text of the current second is kept (one thread, so one cache).
    static qint64 cachedSecond = -1;
    static QString cachedText;
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second != cachedSecond) {
        cachedText = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        cachedSecond = second;
    }
    return cachedText;
}

int SystemLogWriter::OpenJournal(const QString& journalPath, const QString& setAsidePath)
{
    m_setAsidePath = setAsidePath;
    std::vector<CSyslogItem> recovered;
    std::vector<QByteArray> unreadable;
    QString error;
    if (!m_journal.Open(journalPath, recovered, &error, &unreadable)) {
        if (m_realTimeLog)
            m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                QStringLiteral("The system log journal %1 cannot be opened (%2)").arg(journalPath, error));
        return -1;
    }
    // A line of the journal that cannot be read may be a row that never
    // reached the database: it is set aside as it was found, and said.
    for (const QByteArray& line : unreadable) {
        QString setAsideError;
        const bool setAside = !m_setAsidePath.isEmpty()
            && SyslogJournal::AppendLineTo(m_setAsidePath, line, &setAsideError);
        if (m_realTimeLog)
            m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                setAside ? QStringLiteral("A line of the system log journal %1 cannot be read; it is set aside in %2: %3")
                               .arg(journalPath, m_setAsidePath, QString::fromUtf8(line.left(512)))
                         : QStringLiteral("A line of the system log journal %1 cannot be read nor set aside (%2): %3")
                               .arg(journalPath, setAsideError, QString::fromUtf8(line.left(512))));
    }
    m_listSyslog.insert(m_listSyslog.begin(), recovered.begin(), recovered.end());
    // From here the journal holds exactly the queue.
    if (recovered.size() != m_listSyslog.size() || m_journal.SettledRows() > 0 || !unreadable.empty())
        m_journal.Rewrite(m_listSyslog);
    return int(recovered.size());
}

int SystemLogWriter::WriteRows(std::size_t count)
{
    std::size_t total = 0;
    while (total < count && !m_listSyslog.empty()) {
        const int written = write(count - total, false);
        if (written == 0)
            break;
        total += std::size_t(written);
    }
    return int(total);
}

void SystemLogWriter::AddSyslog(
    const QString& user, const QString& action, const QString& content, const QString& controller)
{
    CSyslogItem item;
    item.m_strController = controller;
    item.m_strUser = user;
    item.m_strAction = action;
    item.m_strContent = content;
    item.m_strTime = m_now();
    m_journal.Append(item);
    m_listSyslog.push_back(std::move(item));
}

int SystemLogWriter::WritePending()
{
    const int written = write(RowsPerTick, true);
    m_journal.Sync();
    return written;
}

bool SystemLogWriter::Flush()
{
    WriteRows(m_listSyslog.size());
    m_journal.Sync();
    return m_listSyslog.empty();
}

void SystemLogWriter::rowsSettled(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        m_listSyslog.pop_front();
    m_journal.Settle(count);
    if (m_journal.SettledRows() > kRewriteAboveSettledRows)
        m_journal.Rewrite(m_listSyslog);
}

void SystemLogWriter::reportFailing(const QString& why)
{
    m_lastFailure = why;
    // One row tells the operator, not one per try.
    if (!m_failing && m_realTimeLog) {
        m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
            QStringLiteral("System log rows cannot be written (%1); %2 rows are kept and tried again")
                .arg(why.simplified())
                .arg(m_listSyslog.size()));
    }
    m_failing = true;
}

void SystemLogWriter::headRefused(const QString& why)
{
    // Is it this row, or the database? A row behind it (or a blank one)
    // written and rolled back tells.
    const CSyslogItem probe = m_listSyslog.size() > 1 ? m_listSyslog[1] : CSyslogItem();
    const bool othersWritable = m_recordset->ProbeWritable(probe);
    m_headRefusals = othersWritable ? m_headRefusals + 1 : 0;
    if (m_headRefusals < SetAsideAfterTicks || m_setAsidePath.isEmpty()) {
        reportFailing(why);
        return;
    }
    m_headRefusals = 0;
    const CSyslogItem row = m_listSyslog.front();
    QString error;
    if (!SyslogJournal::AppendRowTo(m_setAsidePath, row, &error)) {
        if (m_realTimeLog)
            m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                QStringLiteral("A system log row the database refuses cannot be set aside in %1 (%2); it is kept")
                    .arg(m_setAsidePath, error));
        m_failing = true;
        return;
    }
    rowsSettled(1);
    ++m_setAside;
    m_failing = false;
    if (m_realTimeLog)
        m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
            QStringLiteral("A system log row the database refuses (%1) is set aside in %2: %3 %4 %5 %6 %7")
                .arg(why, m_setAsidePath, row.m_strTime, row.m_strController, row.m_strUser, row.m_strAction,
                    row.m_strContent));
}

SystemLogWriter::Batch SystemLogWriter::writeBatch(std::size_t limit, bool budgeted, qint64 start)
{
    Batch batch;
    const bool inBatch = m_recordset->BeginBatch();
    if (!inBatch && !m_recordset->GetLastError().isEmpty()) {
        batch.committed = false;
        batch.commitError = m_recordset->GetLastError();
        return batch;
    }
    while (batch.written < limit && (!budgeted || m_elapsed() - start < BudgetMs)) {
        if (!m_recordset->AddRow(m_listSyslog[batch.written])) {
            batch.refusal = m_recordset->GetLastError();
            break;
        }
        ++batch.written;
    }
    if (inBatch && !m_recordset->CommitBatch()) {
        batch.commitError = m_recordset->GetLastError();
        m_recordset->RollbackBatch();
        batch.committed = false;
    }
    return batch;
}

int SystemLogWriter::write(std::size_t maxRows, bool budgeted)
{
    if (m_listSyslog.empty())
        return 0;
    if (!m_recordset) {
        reportFailing(QStringLiteral("the system log is not open"));
        return 0;
    }
    const std::size_t limit = qMin(maxRows, m_listSyslog.size());
    Batch batch = writeBatch(limit, budgeted, m_elapsed());
    if (!batch.committed && batch.refusal) {
        // Some databases (PostgreSQL) give up the whole transaction for one
        // refused row, so the commit fails before that row is known for the
        // culprit. The rows before it were taken: they go again at once,
        // without it, and the refused row is then the head, as on a
        // database that only refuses the one statement.
        const QString refusal = *batch.refusal;
        const std::size_t before = batch.written;
        batch = before > 0 ? writeBatch(before, false, 0) : Batch {};
        if (batch.committed && batch.written == before && !batch.refusal)
            batch.refusal = refusal;
        else
            batch.committed = false;
    }
    if (!batch.committed) {
        reportFailing(batch.refusal.value_or(batch.commitError));
        return 0;
    }
    rowsSettled(batch.written);
    if (batch.refusal) {
        headRefused(*batch.refusal);
    } else {
        m_headRefusals = 0;
        m_failing = false;
    }
    return int(batch.written);
}
