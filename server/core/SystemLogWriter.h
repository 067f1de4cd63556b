#pragma once

#include "CSyslogItem.h"
#include "CSyslogRS.h"
#include "JournalThread.h"

#include <QDeadlineTimer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class DatabaseThread;
class RealTimeLog;

// The queue of system-log rows waiting to be written, on the event loop,
// and the hand-over of its rows to the database's thread. Rows are queued
// at once (AddSyslog); on every writing tick of the main window's timer up
// to RowsPerTick rows from the head of the queue go to the database, one
// batch at a time: the next goes only when the last is answered, so a slow
// or hung database holds rows, never the event loop.
//
// Every queued row also goes at once to a journal beside the database
// (SyslogJournal), on a thread of its own (JournalThread) so that the disk
// never holds the event loop; every tick asks it to make what it took
// durable and learns the answer by a posted event. The journal's files are
// the queue: memory holds a window of at most WindowRows of the rows that
// wait (the head of the queue, the rows the database takes next), and the
// rest are read back from the files as the window empties, however long
// the database is away. A crash loses none: at start the journal's rows
// are the head of the queue and drain beside the serving,
// RecoveredRowsPerBatch at a time, one batch after the other. At worst a
// row is written twice, never lost. A file found removed, cut or written
// over is written anew by the journal from what still holds its rows (its
// descriptor, the rows the disk refused, the window, given once); the
// real-time log and standard error say so, and say what could no longer
// be had, and the real-time log says when a sync has not come back for
// JournalSilentMs.
//
// A row the database refuses stays at the head of the queue and is tried
// again on the next tick, so the order holds; the operator is told once in
// the real-time log when writing starts to fail. A row refused on
// SetAsideAfterTicks ticks in a row while the database takes other rows is
// refused for good: it is set aside in a file beside the database, with a
// real-time log row, and the rows behind it go on. At exit Flush writes
// everything still queued, as far as the database answers within the
// exit's wait: each batch then is sized at the pace of the last one to take
// a small part of the wait left, so a slow database still takes rows and
// the batch the wait's end cuts short (written, perhaps, and written again
// from the journal at the next start) is small.
class SystemLogWriter
{
public:
    static constexpr int RowsPerTick = 50;
    static constexpr int RecoveredRowsPerBatch = 500;
    // The rows that wait held in memory; the rest are in the journal's
    // files only. A read fills the window once it is half empty.
    static constexpr std::size_t WindowRows = 10000;
    static constexpr int SetAsideAfterTicks = 3;
    static constexpr qint64 JournalSilentMs = 3000;
    // At exit a batch takes about this share of the wait left.
    static constexpr int ExitBatchesPerWait = 8;

    explicit SystemLogWriter(RealTimeLog* realTimeLog = nullptr);
    ~SystemLogWriter();

    // Where the rows go; none: they wait.
    void setDatabase(DatabaseThread* database) { m_database = database; }
    void setRealTimeLog(RealTimeLog* realTimeLog) { m_realTimeLog = realTimeLog; }
    // The clock of the rows' time texts (tests set a fixed one).
    void setClock(std::function<QString()> now) { m_now = std::move(now); }

    // The call that makes the journal durable (fdatasync; tests give a slow
    // disk). Given before the journal is opened.
    void setJournalSync(std::function<int(int)> sync);
    // The size at which the journal's next rows go to a new segment
    // (tests make it small). Given before the journal is opened.
    void setJournalSegmentBytes(qint64 bytes);
    // The call that makes the journal's next segment ahead (tests give a
    // disk that refuses it). Given before the journal is opened.
    void setJournalMakeSpare(std::function<int(const QString&, QString*)> make);

    // Opens the journal on its thread; the rows it still holds come to the
    // head of the queue, ahead of anything queued before, while the event
    // loop goes on. Set-aside rows go to setAsidePath.
    void OpenJournal(const QString& journalPath, const QString& setAsidePath);
    // True once OpenJournal was called, unless the journal could not be
    // opened (rows are then kept in memory only).
    bool hasJournal() const { return m_journalState == JournalState::Opening || m_journalState == JournalState::Open; }
    bool isJournalOpening() const { return m_journalState == JournalState::Opening; }
    // The rows the journal held at its open; -1 when it could not be
    // opened or is not open yet.
    int journalRecovered() const { return m_journalRecovered; }
    // Every tick: the journal is asked to make what it took durable (or,
    // behind, to write itself anew); the answer comes by a posted event.
    void SyncJournal();
    // Waits at most ms for the journal's answers (tests and the exit).
    bool WaitJournal(int ms) { return m_journal->WaitAnswers(ms); }

    // Queues a row with the current local time; nothing is written here.
    void AddSyslog(const QString& user, const QString& action, const QString& content, const QString& controller);

    // One writing tick: hands rows from the head of the queue to the
    // database, unless a batch is still with it. True when it handed some.
    bool WritePending();
    // True while a batch is with the database (or a refused row with the
    // set-aside file).
    bool isWriting() const { return m_handed > 0 || m_settingAside; }

    // At exit: hands every queued row to the database and waits at most ms
    // for it. True when the queue is empty after it; false when the
    // database refused a row or did not answer (the rest stay in the
    // journal for the next start).
    bool Flush(int ms);
    // At exit, once the database's thread is stopped (its last answers have
    // settled their rows): the journal's last sync is waited for
    // (JournalThread::ExitWaitMs) and what it could not keep counted.
    void KeepInJournal();
    // After KeepInJournal: the rows the database took during the exit.
    std::size_t writtenAtExit() const { return m_writtenAtExit; }
    // After KeepInJournal: queued rows the journal does not hold durably (a full
    // disk, a disk that does not answer), and why.
    std::size_t rowsNotKept() const { return m_rowsNotKept; }
    QString notKeptReason() const { return m_notKeptReason; }

    // Rows queued and not yet settled: the window, the rows in the
    // journal's files only, the rows queued while it opens.
    std::size_t pendingCount() const { return m_listSyslog.size() + m_beyond + m_early.size(); }
    // The window: the first rows that wait (all of them while few wait).
    const std::deque<CSyslogItem>& pending() const { return m_listSyslog; }
    // True while the last write attempt failed.
    bool isFailing() const { return m_failing; }
    // The database's reason for the last failed write.
    QString lastFailure() const { return m_lastFailure; }
    std::size_t setAsideCount() const { return m_setAside; }
    // True while the journal is not in step with the queue (it could not be
    // written), as its last answer told.
    bool isJournalBehind() const { return m_journalBehind; }
    // Queued rows the journal's last answer told durable.
    std::size_t durableRows() const { return m_lastSync.durable; }

    // "%Y-%m-%d %H:%M:%S" of the current local time.
    static QString currentTimeText();

private:
    enum class JournalState { Closed, Opening, Open, Failed };

    // The rows the next batch takes: a tick's, the backlog's, or at exit
    // as many as the database takes in a share of the wait left.
    std::size_t batchRows() const;
    void handOver(std::size_t count);
    void batchDone(const CSyslogRS::WriteResult& result);
    // Rows leave the head of the queue; the journal is told unless it
    // settled them itself.
    void rowsSettled(std::size_t count, bool tellJournal = true);
    // The first count rows of the window.
    std::vector<CSyslogItem> headRows(std::size_t count) const;
    // Asks the journal for the rows that follow the window once it is half
    // empty; the answer fills it.
    void fillWindow();
    void readDone(JournalThread::ReadResult result);
    // The journal's total of rows no longer to be had: they leave the
    // count of the rows in its files only.
    void takeGone(std::size_t gone);
    void journalSays(const QString& text, std::size_t gone);
    void headRefused(const QString& why, bool othersWritable);
    void setAsideDone(const CSyslogItem& row, const QString& why, const QString& error);
    void reportFailing(const QString& why);
    void journalOpened(const JournalThread::OpenResult& result);
    void syncDone(const JournalThread::SyncResult& result);
    void journalState(const JournalThread::SyncResult& result);
    void fileFound(const JournalThread::SyncResult& result);
    // Gives the journal the window's rows its lost segments ask for, once.
    void renewJournal(const SyslogJournal::Lost& wanted);
    void countNotKept(bool answered);

    RealTimeLog* m_realTimeLog;
    DatabaseThread* m_database = nullptr;
    std::function<QString()> m_now;
    std::deque<CSyslogItem> m_listSyslog;
    std::function<int(int)> m_journalSync;
    qint64 m_journalSegmentBytes = SyslogJournal::SegmentBytes;
    std::function<int(const QString&, QString*)> m_journalMakeSpare;
    std::unique_ptr<JournalThread> m_journal;
    JournalState m_journalState = JournalState::Closed;
    QString m_journalPath;
    QString m_setAsidePath;
    int m_journalRecovered = -1;
    // Syncs asked of the journal and not answered yet.
    int m_syncsAsked = 0;
    bool m_toldJournalSilent = false;
    bool m_journalHeldAtExit = false;
    // Rows settled since the journal was opened: the journal's ordinal of
    // the head of the queue.
    std::size_t m_settledOrdinal = 0;
    bool m_renewAsked = false;
    // A file was found changed and said: its renewal is not said again.
    bool m_journalFound = false;
    JournalThread::SyncResult m_lastSync;
    std::size_t m_writtenAtExit = 0;
    std::size_t m_queuedAtFlush = 0;
    std::size_t m_rowsNotKept = 0;
    QString m_notKeptReason;
    // Rows of the head of the queue that are with the database, since
    // when; the rows and time of the last batch the database took.
    std::size_t m_handed = 0;
    qint64 m_handedAtMs = 0;
    std::size_t m_lastBatchRows = 0;
    qint64 m_lastBatchMs = 0;
    // Set by Flush: the end of the exit's wait.
    std::optional<QDeadlineTimer> m_exitDeadline;
    // Rows in the journal's files only, after the window; rows queued while
    // the journal opens (kept until it holds them); a read asked.
    std::size_t m_beyond = 0;
    std::deque<CSyslogItem> m_early;
    bool m_readAsked = false;
    std::size_t m_goneSeen = 0;
    // Rows of the backlog found at the open that wait.
    std::size_t m_recovered = 0;
    bool m_settingAside = false;
    bool m_journalBehind = false;
    bool m_failing = false;
    QString m_lastFailure;
    // Ticks in a row on which the head row was refused while the database
    // took other rows.
    int m_headRefusals = 0;
    std::size_t m_setAside = 0;
};
