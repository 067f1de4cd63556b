#pragma once

#include "CSyslogItem.h"
#include "CSyslogRS.h"
#include "SyslogJournal.h"

#include <QString>

#include <deque>
#include <functional>

class DatabaseThread;
class RealTimeLog;

// The queue of system-log rows waiting to be written, on the event loop,
// and the hand-over of its rows to the database's thread. Rows are queued
// at once (AddSyslog); on every writing tick of the main window's timer up
// to RowsPerTick rows from the head of the queue go to the database, one
// batch at a time: the next goes only when the last is answered, so a slow
// or hung database holds rows, never the event loop.
//
// Every queued row also goes at once into a journal beside the database
// (SyslogJournal), made durable on every tick, so that a crash loses none:
// at start the rows the journal still holds are put at the head of the
// queue and drain beside the serving, RecoveredRowsPerBatch at a time, one
// batch after the other. At worst a row is written twice, never lost. When
// the journal cannot be written (a full disk) the queue keeps the rows, the
// journal takes no row nor mark any more, and at the first tick on which it
// can be written it is written anew from the queue.
//
// A row the database refuses stays at the head of the queue and is tried
// again on the next tick, so the order holds; the operator is told once in
// the real-time log when writing starts to fail. A row refused on
// SetAsideAfterTicks ticks in a row while the database takes other rows is
// refused for good: it is set aside in a file beside the database, with a
// real-time log row, and the rows behind it go on. At exit Flush writes
// everything still queued, as far as the database answers.
class SystemLogWriter
{
public:
    static constexpr int RowsPerTick = 50;
    static constexpr int RecoveredRowsPerBatch = 500;
    static constexpr int SetAsideAfterTicks = 3;

    explicit SystemLogWriter(RealTimeLog* realTimeLog = nullptr);

    // Where the rows go; none: they wait.
    void setDatabase(DatabaseThread* database) { m_database = database; }
    void setRealTimeLog(RealTimeLog* realTimeLog) { m_realTimeLog = realTimeLog; }
    // The clock of the rows' time texts (tests set a fixed one).
    void setClock(std::function<QString()> now) { m_now = std::move(now); }

    // Opens the journal and puts the rows it still holds at the head of the
    // queue, ahead of anything queued before; set-aside rows go to
    // setAsidePath. Returns the rows recovered, -1 when the journal cannot
    // be opened (rows are then kept in memory only).
    int OpenJournal(const QString& journalPath, const QString& setAsidePath);
    const SyslogJournal& journal() const { return m_journal; }
    // Every tick: what the journal took since the last tick reaches the
    // disk, or a journal that could not be written is written anew.
    void SyncJournal();

    // Queues a row with the current local time; nothing is written here.
    void AddSyslog(const QString& user, const QString& action, const QString& content, const QString& controller);

    // One writing tick: hands rows from the head of the queue to the
    // database, unless a batch is still with it. True when it handed some.
    bool WritePending();
    // True while a batch is with the database.
    bool isWriting() const { return m_handed > 0; }

    // At exit: hands every queued row to the database and waits at most ms
    // for it. True when the queue is empty after it; false when the
    // database refused a row or did not answer (the rest stay in the
    // journal for the next start).
    bool Flush(int ms);

    std::size_t pendingCount() const { return m_listSyslog.size(); }
    const std::deque<CSyslogItem>& pending() const { return m_listSyslog; }
    // True while the last write attempt failed.
    bool isFailing() const { return m_failing; }
    // The database's reason for the last failed write.
    QString lastFailure() const { return m_lastFailure; }
    std::size_t setAsideCount() const { return m_setAside; }
    // True while the journal is not in step with the queue (it could not be
    // written).
    bool isJournalBehind() const { return m_journalBehind; }

    // "%Y-%m-%d %H:%M:%S" of the current local time.
    static QString currentTimeText();

private:
    void handOver(std::size_t count);
    void batchDone(const CSyslogRS::WriteResult& result);
    void rowsSettled(std::size_t count);
    void headRefused(const QString& why, bool othersWritable);
    void reportFailing(const QString& why);
    void journalFailed();
    void rewriteJournal();

    RealTimeLog* m_realTimeLog;
    DatabaseThread* m_database = nullptr;
    std::function<QString()> m_now;
    std::deque<CSyslogItem> m_listSyslog;
    SyslogJournal m_journal;
    QString m_setAsidePath;
    // Rows of the head of the queue that are with the database.
    std::size_t m_handed = 0;
    // Rows of the head of the queue that came from the journal at start.
    std::size_t m_recovered = 0;
    bool m_journalBehind = false;
    // A rewrite of the journal failed since the last tick.
    bool m_rewriteTried = false;
    bool m_failing = false;
    QString m_lastFailure;
    // Ticks in a row on which the head row was refused while the database
    // took other rows.
    int m_headRefusals = 0;
    std::size_t m_setAside = 0;
};
