#pragma once

#include "CSyslogItem.h"

#include <QString>

#include <deque>
#include <functional>

class CSyslogRS;
class RealTimeLog;

// The queue of system-log rows waiting to be written, and its writer. Rows
// are queued at once (AddSyslog) and written by the main window's timer,
// at most RowsPerTick per writing tick, oldest first. A row the database
// refuses stays at the head of the queue and is tried again on the next
// tick, so no row is lost and the order holds; the operator is told once in
// the real-time log when writing starts to fail. At exit Flush writes
// everything still queued before the database is closed.
class SystemLogWriter
{
public:
    static constexpr int RowsPerTick = 50;

    explicit SystemLogWriter(CSyslogRS* recordset = nullptr, RealTimeLog* realTimeLog = nullptr);

    void setRecordset(CSyslogRS* recordset) { m_recordset = recordset; }
    void setRealTimeLog(RealTimeLog* realTimeLog) { m_realTimeLog = realTimeLog; }
    // The clock of the rows' time texts (tests set a fixed one).
    void setClock(std::function<QString()> now) { m_now = std::move(now); }

    // Queues a row with the current local time; nothing is written here.
    void AddSyslog(const QString& user, const QString& action, const QString& content, const QString& controller);

    // One writing tick: writes up to RowsPerTick rows from the head of the
    // queue and stops at the first row the database refuses. Returns the
    // rows written.
    int WritePending();

    // At exit: writes every queued row. True when the queue is empty after
    // it; false when the database refused a row (the rest stay queued).
    bool Flush();

    std::size_t pendingCount() const { return m_listSyslog.size(); }
    const std::deque<CSyslogItem>& pending() const { return m_listSyslog; }
    // True while the last write attempt failed.
    bool isFailing() const { return m_failing; }

    // "%Y-%m-%d %H:%M:%S" of the current local time.
    static QString currentTimeText();

private:
    int write(std::size_t maxRows);

    CSyslogRS* m_recordset;
    RealTimeLog* m_realTimeLog;
    std::function<QString()> m_now;
    std::deque<CSyslogItem> m_listSyslog;
    bool m_failing = false;
};
