#include "SystemLogWriter.h"

#include "CSyslogRS.h"
#include "RealTimeLog.h"
#include "ServerLanguage.h"

#include <QDateTime>

SystemLogWriter::SystemLogWriter(CSyslogRS* recordset, RealTimeLog* realTimeLog)
    : m_recordset(recordset)
    , m_realTimeLog(realTimeLog)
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

void SystemLogWriter::AddSyslog(
    const QString& user, const QString& action, const QString& content, const QString& controller)
{
    CSyslogItem item;
    item.m_strController = controller;
    item.m_strUser = user;
    item.m_strAction = action;
    item.m_strContent = content;
    item.m_strTime = m_now();
    m_listSyslog.push_back(std::move(item));
}

int SystemLogWriter::WritePending()
{
    return write(RowsPerTick);
}

bool SystemLogWriter::Flush()
{
    write(m_listSyslog.size());
    return m_listSyslog.empty();
}

int SystemLogWriter::write(std::size_t maxRows)
{
    int written = 0;
    while (!m_listSyslog.empty() && std::size_t(written) < maxRows) {
        const bool ok = m_recordset && m_recordset->AddRow(m_listSyslog.front());
        if (!ok) {
            // Kept at the head: the next tick tries it again, then the rows
            // behind it. One row tells the operator, not one per try.
            if (!m_failing && m_realTimeLog) {
                const QString why
                    = m_recordset ? m_recordset->GetLastError() : QStringLiteral("the system log is not open");
                m_realTimeLog->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                    QStringLiteral("System log rows cannot be written (%1); %2 rows are kept and tried again")
                        .arg(why)
                        .arg(m_listSyslog.size()));
            }
            m_failing = true;
            break;
        }
        m_failing = false;
        m_listSyslog.pop_front();
        ++written;
    }
    return written;
}
