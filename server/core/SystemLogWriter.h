#pragma once

#include "CSyslogItem.h"
#include "SyslogJournal.h"

#include <QString>

#include <deque>
#include <functional>
#include <optional>

class CSyslogRS;
class RealTimeLog;

// The queue of system-log rows waiting to be written, and its writer. Rows
// are queued at once (AddSyslog) and written by the main window's timer,
// at most RowsPerTick per writing tick, oldest first, in one transaction.
//
// Every queued row also goes at once into a journal beside the database
// (SyslogJournal), made durable on every tick, so that a crash loses none:
// at start the rows the journal still holds are written first, in order.
// At worst a row is written twice, never lost.
//
// A writing tick holds the event loop for about BudgetMs at most: a locked
// database is waited for only briefly, a slow one is left after the budget,
// and the rest goes on the next tick. A row the database refuses stays at
// the head of the queue and is tried again on the next tick, so the order
// holds; the operator is told once in the real-time log when writing starts
// to fail. A row refused on SetAsideAfterTicks ticks in a row while the
// database takes other rows is refused for good: it is set aside in a file
// beside the database, with a real-time log row, and the rows behind it go
// on. At exit Flush writes everything still queued before the database is
// closed.
class SystemLogWriter
{
public:
    static constexpr int RowsPerTick = 50;
    static constexpr qint64 BudgetMs = 40;
    static constexpr int SetAsideAfterTicks = 3;

    explicit SystemLogWriter(CSyslogRS* recordset = nullptr, RealTimeLog* realTimeLog = nullptr);

    void setRecordset(CSyslogRS* recordset) { m_recordset = recordset; }
    void setRealTimeLog(RealTimeLog* realTimeLog) { m_realTimeLog = realTimeLog; }
    // The clock of the rows' time texts (tests set a fixed one).
    void setClock(std::function<QString()> now) { m_now = std::move(now); }
    // Milliseconds of a monotonic clock for the tick's budget (tests make a
    // slow database with their own).
    void setElapsedClock(std::function<qint64()> clock);

    // Opens the journal and puts the rows it still holds at the head of the
    // queue, ahead of anything queued before; set-aside rows go to
    // setAsidePath. Returns the rows recovered, -1 when the journal cannot
    // be opened (rows are then kept in memory only).
    int OpenJournal(const QString& journalPath, const QString& setAsidePath);
    // Writes up to count rows from the head of the queue now (at start, the
    // recovered ones), stopping at the first the database refuses. Returns
    // the rows written.
    int WriteRows(std::size_t count);
    const SyslogJournal& journal() const { return m_journal; }
    // Every tick: what the journal took since the last tick reaches the disk.
    void SyncJournal() { m_journal.Sync(); }

    // Queues a row with the current local time; nothing is written here.
    void AddSyslog(const QString& user, const QString& action, const QString& content, const QString& controller);

    // One writing tick: writes up to RowsPerTick rows from the head of the
    // queue within the budget and stops at the first row the database
    // refuses. Returns the rows written.
    int WritePending();

    // At exit: writes every queued row. True when the queue is empty after
    // it; false when the database refused a row (the rest stay queued, and
    // in the journal for the next start).
    bool Flush();

    std::size_t pendingCount() const { return m_listSyslog.size(); }
    const std::deque<CSyslogItem>& pending() const { return m_listSyslog; }
    // True while the last write attempt failed.
    bool isFailing() const { return m_failing; }
    // The database's reason for the last failed write.
    QString lastFailure() const { return m_lastFailure; }
    std::size_t setAsideCount() const { return m_setAside; }

    // "%Y-%m-%d %H:%M:%S" of the current local time.
    static QString currentTimeText();

private:
    // One transaction of rows from the head of the queue.
    struct Batch {
        std::size_t written = 0;
        // Why the row after the written ones was refused, if one was.
        std::optional<QString> refusal;
        bool committed = true;
        QString commitError;
    };
    Batch writeBatch(std::size_t limit, bool budgeted, qint64 start);
    int write(std::size_t maxRows, bool budgeted);
    void rowsSettled(std::size_t count);
    void headRefused(const QString& why);
    void reportFailing(const QString& why);

    CSyslogRS* m_recordset;
    RealTimeLog* m_realTimeLog;
    std::function<QString()> m_now;
    std::function<qint64()> m_elapsed;
    std::deque<CSyslogItem> m_listSyslog;
    SyslogJournal m_journal;
    QString m_setAsidePath;
    bool m_failing = false;
    QString m_lastFailure;
    // Ticks in a row on which the head row was refused while the database
    // took other rows.
    int m_headRefusals = 0;
    std::size_t m_setAside = 0;
};
