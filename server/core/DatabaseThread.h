#pragma once

#include "CSyslogItem.h"
#include "CSyslogRS.h"
#include "DataSource.h"
#include "FireTables.h"
#include "PostingThread.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RealTimeLog;

// The server's database on a thread of its own: the connection, every
// statement on it and the reconnection live there, so that a database that
// is slow, locked, unreachable or hung never holds the event loop (the
// panel links, the device table, the clients). The event loop hands it the
// opening, rows and queries by message; each answer comes back as a posted
// event and runs the given function on the event loop. Nothing else passes
// between the threads.
//
// Calls are answered in the order they were made. A call the database
// leaves unanswered for NoAnswerMs is told in the real-time log (Watch),
// and so is the first answer after it. Only an answer of the database
// counts as one: a call that failed because the connection is gone (or
// could not be made) did not reach it.
class DatabaseThread : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 NoAnswerMs = 3000;
    // How long the exit waits for the database to take the last rows.
    static constexpr int ExitWaitMs = 5000;

    struct OpenResult {
        bool opened = false;
        QString error;
        FireTables tables;
        bool keepsWrittenOrder = true;
        // Not opened: the copy of the tables read last, when asked for and
        // there. Opened: its tables are kept as the copy.
        std::optional<FireTables> copy;
        // Why the copy could not be read or written, if so.
        QString copyError;
    };
    struct QueryResult {
        bool ok = false;
        std::vector<CSyslogItem> rows;
        std::optional<std::size_t> leftOut;
        QString error;
        // False when the query failed without reaching the database (the
        // connection is gone).
        bool answered = false;
    };

    // `log` takes the rows the thread has to tell (the database gone, back,
    // not answering), on the event loop.
    DatabaseThread(qor::DataSource source, RealTimeLog& log, QObject* parent = nullptr);
    ~DatabaseThread() override;
    DatabaseThread(const DatabaseThread&) = delete;
    DatabaseThread& operator=(const DatabaseThread&) = delete;

    const qor::DataSource& source() const { return m_source; }

    // Opens the connection, reads the fire tables (`now` is the devices'
    // time of change) and opens the system log. Tried again, from the
    // start, by calling it again. With a copy path the tables read are
    // kept there (TablesCopy; the disk's wait after the answer is on its
    // way), and when the database cannot be opened and readCopy is set the
    // copy is read instead.
    void Open(const QString& now, std::function<void(OpenResult)> done, bool readCopy = false);
    void setTablesCopyPath(const QString& path) { m_copyPath = path; }
    // Writes the rows, oldest first (CSyslogRS::WriteRows). A connection
    // that is gone fails the call at once.
    void WriteRows(std::vector<CSyslogItem> rows, std::function<void(CSyslogRS::WriteResult)> done);
    // A log query (CSyslogRS::Select).
    void Query(CSyslogRS::Filter filter, std::size_t maxRows, std::function<void(QueryResult)> done);

    // Once per tick of the event loop's timer.
    void Watch();
    // False from the moment Watch told that the database does not answer
    // until its next answer.
    bool IsAnswering() const { return !m_toldNoAnswer; }
    // Runs on the database's thread before every call made after this one;
    // tests stand in for a database that hangs with it.
    void setCallGate(std::function<void()> gate);
    std::size_t Unanswered() const { return m_asked.size(); }

    // At exit: waits at most ms for every call made to be answered and runs
    // the answers. False when one is still unanswered.
    bool WaitAnswers(int ms);
    // At exit: waits at most ms for the calls made to be answered, runs
    // their answers and ends the thread. False when the database still held
    // a call (the thread is then left to the end of the program). No call
    // may follow.
    bool Stop(int ms = ExitWaitMs);

    // Milliseconds of a monotonic clock for Watch (tests bring their own).
    void setElapsedClock(std::function<qint64()> clock);

signals:
    // The database answered after Watch told that it does not.
    void answersAgain();

private:
    struct Worker;
    struct Handoff;
    // Runs job on the database's thread; its answer function runs done.
    void ask(std::function<void()> job);
    // A call came back; fromDatabase when the database answered it.
    void answered(bool fromDatabase);

    qor::DataSource m_source;
    RealTimeLog& m_log;
    PostingThread m_thread;
    Worker* m_worker;
    std::shared_ptr<Handoff> m_handoff;
    std::function<qint64()> m_elapsed;
    // When each unanswered call was made, oldest first.
    std::deque<qint64> m_asked;
    QString m_copyPath;
    bool m_toldNoAnswer = false;
};
