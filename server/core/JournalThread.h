#pragma once

#include "CSyslogItem.h"
#include "PostingThread.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The system-log journal (SyslogJournal) on a thread of its own: its
// appends, syncs, settled marks, rewrites and the set-aside file live
// there, so that a slow, busy or full disk never holds the event loop (the
// panel links, the device table, the clients). It is not the database's
// thread: a hung database must not keep rows from the disk.
//
// The event loop hands it rows and settled marks by message, in order;
// the open, the syncs and the set-asides are answered by a posted event
// that runs the given function on the event loop.
//
// A row handed over is in the file at once (the page cache keeps it from a
// killed process), whatever else the journal does: the calls that wait on
// the disk for long (the backlog's read at the open, every sync, the
// set-aside file) are not made on the journal's thread but on a second one
// that only waits on the disk for it, each through a descriptor of its own,
// and their answers come back to the journal's thread by message. The
// exit's last sync is the one made on the journal's thread: nothing is
// given after it, and it must not wait behind what the second still holds.
// The journal's state stays on its one thread; the second holds nothing but
// the call it makes.
class JournalThread : public QObject
{
    Q_OBJECT
public:
    // How long the exit waits for the journal's last sync.
    static constexpr int ExitWaitMs = 5000;
    // Recovered rows handed to the event loop in one posted event.
    static constexpr std::size_t RowsPerHandOver = 10000;

    struct OpenResult {
        bool opened = false;
        QString error;
        std::size_t recovered = 0;
        // The lines that cannot be read as rows, each with why it could not
        // be set aside (empty: it was).
        std::vector<std::pair<QByteArray, QString>> unreadable;
    };
    struct SyncResult {
        // The journal holds every unsettled row given (none only in memory).
        bool inStep = true;
        QString error;
        std::size_t unsettled = 0;
        // Of them, the rows a sync has made durable.
        std::size_t durable = 0;
        // The file was no longer at its path (what was found) and is
        // written anew there; empty when it was in place.
        QString renewed;
    };

    // sync: the call that makes the file durable (fdatasync when empty).
    explicit JournalThread(std::function<int(int)> sync = {}, QObject* parent = nullptr);
    ~JournalThread() override;
    JournalThread(const JournalThread&) = delete;
    JournalThread& operator=(const JournalThread&) = delete;

    // Opens the journal; the rows it still holds come to `rows`, oldest
    // first, a part at a time, then `done` tells the rest. Lines that
    // cannot be read go to setAsidePath.
    void Open(const QString& path, const QString& setAsidePath, std::function<void(std::vector<CSyslogItem>)> rows,
        std::function<void(OpenResult)> done);
    // Rows go to the file in the order given; no answer.
    void Append(const CSyslogItem& item);
    // The oldest count rows are in the database; no answer.
    void Settle(std::size_t count);
    // Makes what was given durable (or, behind, writes the file anew).
    void Sync(std::function<void(SyncResult)> done);
    // The exit's sync, after which nothing is given: a rewrite under way is
    // given up (the file in place holds every row) and the sync is made on
    // the journal's thread, so that it never waits behind the rewrite's
    // sync or an older one on the disk's thread; it supersedes them.
    void SyncAtExit(std::function<void(SyncResult)> done);
    // Appends the row to the set-aside file and, once it is there, settles
    // the oldest row. done gets why it could not (empty: it was).
    void SetAside(const CSyslogItem& row, std::function<void(QString)> done);

    // Calls asked and not answered yet; since when the oldest waits.
    std::size_t Unanswered() const { return m_asked.size(); }
    qint64 OldestAskedMs() const { return m_asked.empty() ? -1 : m_asked.front(); }

    // At exit: waits at most ms for every call to be answered and runs the
    // answers. False when one is still unanswered.
    bool WaitAnswers(int ms);
    // Runs the answers until done() holds, for at most ms.
    bool WaitFor(const std::function<bool()>& done, int ms);
    // Waits at most ms for the calls to be answered and ends the thread;
    // the file's last sync is made on the journal's thread. False when the
    // disk still held a call (the thread is left to the end of the
    // program).
    bool Stop(int ms = ExitWaitMs);

private:
    struct Worker;
    // Runs job on the journal's thread; an asked call waits for its answer.
    void ask(std::function<void()> job, bool asked);
    // Runs fn on the event loop as the answer of the oldest asked call.
    std::function<void(std::function<void()>)> answer();

    // Runs job on the disk's thread; an asked call waits for its answer.
    void askDisk(std::function<void()> job);

    Worker* m_worker;
    std::function<int(int)> m_sync;
    QString m_setAsidePath;
    std::deque<qint64> m_asked;
    PostingThread m_thread;
    PostingThread m_disk;
};
