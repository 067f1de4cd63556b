#include "SystemLogWriter.h"

#include "DatabaseThread.h"
#include "RealTimeLog.h"
#include "ServerLanguage.h"

#include <QDateTime>
#include <QDeadlineTimer>

#include <algorithm>
#include <vector>

namespace {
// Settled rows the journal may carry before it is written anew with only
// the queue.
constexpr std::size_t kRewriteAboveSettledRows = 20000;
} // namespace

SystemLogWriter::SystemLogWriter(RealTimeLog* realTimeLog)
    : m_realTimeLog(realTimeLog)
    , m_now(&SystemLogWriter::currentTimeText)
{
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
    m_recovered = recovered.size();
    m_journalBehind = false;
    // From here the journal holds exactly the queue.
    if (recovered.size() != m_listSyslog.size() || m_journal.SettledRows() > 0 || !unreadable.empty())
        if (!m_journal.Rewrite(m_listSyslog))
            journalFailed();
    return int(recovered.size());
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
    // While the journal is behind the queue, a row appended would stand in
    // another row's place: the journal is written anew first (tried once a
    // tick while the disk stays full).
    if (m_journalBehind && !m_rewriteTried)
        rewriteJournal();
    if (!m_journalBehind && m_journal.IsOpen() && !m_journal.Append(item))
        journalFailed();
    m_listSyslog.push_back(std::move(item));
}

void SystemLogWriter::journalFailed()
{
    if (m_journalBehind)
        return;
    m_journalBehind = true;
    if (m_realTimeLog)
        m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
            QStringLiteral("The system log journal %1 cannot be written (%2); the rows are kept in memory and the "
                           "journal is written anew as soon as it can be")
                .arg(m_journal.Path(), m_journal.LastError()));
}

void SystemLogWriter::SyncJournal()
{
    m_rewriteTried = false;
    if (!m_journalBehind) {
        if (!m_journal.Sync())
            journalFailed();
        return;
    }
    rewriteJournal();
}

void SystemLogWriter::rewriteJournal()
{
    m_rewriteTried = true;
    if (!m_journal.Rewrite(m_listSyslog))
        return;
    m_journalBehind = false;
    if (m_realTimeLog)
        m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt,
            QStringLiteral("The system log journal %1 is written again; it holds the %2 rows that wait")
                .arg(m_journal.Path())
                .arg(m_listSyslog.size()));
}

bool SystemLogWriter::WritePending()
{
    if (m_handed > 0 || m_listSyslog.empty())
        return false;
    if (!m_database) {
        reportFailing(QStringLiteral("the system log is not open"));
        return false;
    }
    handOver(m_recovered > 0 ? std::size_t(RecoveredRowsPerBatch) : std::size_t(RowsPerTick));
    return true;
}

void SystemLogWriter::handOver(std::size_t count)
{
    m_handed = std::min(count, m_listSyslog.size());
    std::vector<CSyslogItem> rows(m_listSyslog.begin(), m_listSyslog.begin() + qsizetype(m_handed));
    m_database->WriteRows(std::move(rows), [this](const CSyslogRS::WriteResult& result) { batchDone(result); });
}

bool SystemLogWriter::Flush(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!m_listSyslog.empty() && m_database) {
        if (m_handed == 0)
            handOver(m_listSyslog.size());
        const std::size_t before = m_listSyslog.size();
        if (!m_database->WaitAnswers(int(deadline.remainingTime())))
            break;
        if (m_listSyslog.size() == before)
            break; // refused, or the database is gone
    }
    SyncJournal();
    return m_listSyslog.empty();
}

void SystemLogWriter::batchDone(const CSyslogRS::WriteResult& result)
{
    m_handed = 0;
    if (result.failed) {
        reportFailing(result.failure);
        return;
    }
    rowsSettled(result.written);
    if (result.refusal) {
        headRefused(*result.refusal, result.othersWritable);
        return;
    }
    m_headRefusals = 0;
    m_failing = false;
    // The rows a crash left drain one batch after the other, beside the
    // serving, not one batch a tick.
    if (m_recovered > 0 && m_database)
        handOver(RecoveredRowsPerBatch);
}

void SystemLogWriter::rowsSettled(std::size_t count)
{
    count = std::min(count, m_listSyslog.size());
    for (std::size_t i = 0; i < count; ++i)
        m_listSyslog.pop_front();
    m_recovered -= std::min(m_recovered, count);
    if (m_journalBehind)
        return; // written anew from the queue when it can be
    if (!m_journal.Settle(count)) {
        journalFailed();
        return;
    }
    if (m_journal.SettledRows() > kRewriteAboveSettledRows && !m_journal.Rewrite(m_listSyslog))
        journalFailed();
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

void SystemLogWriter::headRefused(const QString& why, bool othersWritable)
{
    m_headRefusals = othersWritable ? m_headRefusals + 1 : 0;
    if (m_headRefusals < SetAsideAfterTicks || m_setAsidePath.isEmpty() || m_listSyslog.empty()) {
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
