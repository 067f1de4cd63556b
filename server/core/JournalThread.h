#pragma once

#include "CSyslogItem.h"
#include "PostingThread.h"
#include "SyslogJournal.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The system-log journal (SyslogJournal) on a thread of its own: its
// appends, syncs, settled marks and segments live there, so that a slow,
// busy or full disk never holds the event loop (the panel links, the
// device table, the clients). It is not the database's thread: a hung
// database must not keep rows from the disk.
//
// The event loop hands it rows and settled marks by message, in order;
// the open, the reads, the syncs, the renewals and the set-asides are
// answered by a posted event that runs the given function on the event
// loop. The files are the queue: the event loop holds a window of the rows
// that wait, and asks for the next ones (Read) as the database takes them.
//
// A row handed over is in the file at once (the page cache keeps it from a
// killed process), whatever else the journal does: the calls that wait on
// the disk (the backlog's scan at the open, reading rows back, every sync,
// making the next segment, removing a settled one, writing a lost one anew,
// the set-aside file) are made on a second thread that only waits on the disk for it,
// each through a descriptor of its own, and their answers come back to the
// journal's thread by message. The exit's last sync is made on the
// journal's thread: nothing is given after it, and it must not wait behind
// what the second still holds. The journal's state stays on its one
// thread; the second holds nothing but the call it makes.
class JournalThread : public QObject
{
    Q_OBJECT
public:
    // How long the exit waits for the journal's last sync.
    static constexpr int ExitWaitMs = 5000;
    struct OpenResult {
        bool opened = false;
        QString error;
        // The rows the files hold, not settled: they are read back (Read).
        std::size_t recovered = 0;
        // The lines that cannot be read as rows, each with why it could not
        // be set aside (empty: it was).
        std::vector<std::pair<QByteArray, QString>> unreadable;
    };
    struct SyncResult {
        // The journal's files hold every unsettled row given.
        bool inStep = true;
        QString error;
        std::size_t unsettled = 0;
        // Of them, the rows a sync has made durable.
        std::size_t durable = 0;
        // The rows of its lost segments that the event loop holds and the
        // files no longer do, to be given once (Renew).
        SyslogJournal::Lost wanted;
        // Rows that could no longer be had, since the open (a total).
        std::size_t gone = 0;
        // What a check found of a file (removed, cut...); empty when all
        // were in place.
        QString found;
    };

    // sync: the call that makes the file durable (fdatasync when empty).
    explicit JournalThread(std::function<int(int)> sync = {}, QObject* parent = nullptr);
    ~JournalThread() override;
    JournalThread(const JournalThread&) = delete;
    JournalThread& operator=(const JournalThread&) = delete;

    // Tests make small segments; before Open.
    void setSegmentBytes(qint64 bytes);
    // Tests give a disk that refuses to make the next segment; before Open.
    void setMakeSpare(std::function<int(const QString&, QString*)> make);

    struct ReadResult {
        std::vector<CSyslogItem> rows;
        std::size_t gone = 0;
    };

    // Opens the journal; `done` tells how many rows it holds. Lines that
    // cannot be read go to setAsidePath. What the journal has to say at
    // once (a row no longer to be had, with the total of them, a file that
    // cannot be made, an entry set aside) goes to `say`.
    void Open(const QString& path, const QString& setAsidePath,
        std::function<void(QString text, std::size_t gone)> say, std::function<void(OpenResult)> done);
    // Rows go to the file in the order given; no answer. handed: the event
    // loop holds it in its window.
    void Append(const CSyslogItem& item, bool handed);
    // The next count rows after those handed, read back from the files.
    void Read(std::size_t count, std::function<void(ReadResult)> done);
    // The oldest count rows are in the database; no answer.
    void Settle(std::size_t count);
    // Checks the files and makes what was given durable. A file found
    // changed is told to `found` at once, not after the sync.
    void Sync(std::function<void(SyncResult)> done, std::function<void(SyncResult)> found);
    // Checks the files only (a tick on which a sync is still held).
    void Check(std::function<void(SyncResult)> found);
    // The rows from ordinal first on, as the window holds them: the lost
    // segments take the rows they asked for and are written anew.
    void Renew(std::size_t first, std::vector<CSyslogItem> rows, std::function<void(SyncResult)> done);
    // The exit's sync, after which nothing is given, with the rows the
    // window holds (as Renew): made on the journal's thread, so that it
    // never waits behind what the disk's thread holds; it supersedes it.
    void SyncAtExit(std::size_t first, std::vector<CSyslogItem> rows, std::function<void(SyncResult)> done);
    // Appends the row to the set-aside file and, once it is there, settles
    // the oldest row. done gets why it could not (empty: it was).
    void SetAside(const CSyslogItem& row, std::function<void(QString)> done);

    // Calls asked and not answered yet; since when the oldest waits.
    std::size_t Unanswered() const { return m_asked.size(); }
    qint64 OldestAskedMs() const { return m_asked.empty() ? -1 : m_asked.begin()->second; }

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

    using Answer = std::function<void(std::function<void()>)>;

private:
    struct Worker;
    // Runs job on the journal's thread; an asked call gets the answer
    // that is its own (answers of the two threads may come in any order).
    void ask(std::function<void(Answer)> job, bool asked);
    void askDisk(std::function<void(Answer)> job);
    Answer answer();

    Worker* m_worker;
    std::function<int(int)> m_sync;
    QString m_setAsidePath;
    // The asked calls by the order asked, with when.
    std::map<quint64, qint64> m_asked;
    quint64 m_lastAsked = 0;
    PostingThread m_thread;
    PostingThread m_disk;
};
