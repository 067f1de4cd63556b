#include "DatabaseThread.h"

#include "DatabaseKeeper.h"
#include "FireDatabase.h"
#include "RealTimeLog.h"
#include "ServerLanguage.h"
#include "TablesCopy.h"
#include "TickCount.h"

// The way back to the event loop (the thread's); an answer also ends the
// wait of its call.
struct DatabaseThread::Handoff {
    PostingThread::Post send;
    DatabaseThread* front;

    // Runs fn on the event loop; the end of a call also ends its wait
    // (fromDatabase: the database answered it).
    void post(std::function<void()> fn, bool callEnds, bool fromDatabase = false)
    {
        DatabaseThread* receiver = front;
        send([receiver, fn = std::move(fn), callEnds, fromDatabase] {
            if (callEnds)
                receiver->answered(fromDatabase);
            fn();
        });
    }
};

namespace {

// The real-time log as the database's thread sees it: every row is posted
// to the event loop.
class PostingLog : public RealTimeLog
{
public:
    explicit PostingLog(std::function<void(std::function<void()>)> post)
        : m_post(std::move(post))
    {
    }
    void AddRealTimeLogRow(const QString& source, const QString& type, const QString& message) override
    {
        RealTimeLog* target = m_target;
        m_post([target, source, type, message] { target->AddRealTimeLogRow(source, type, message); });
    }
    RealTimeLog* m_target = nullptr;

private:
    std::function<void(std::function<void()>)> m_post;
};

} // namespace

// Everything that lives on the database's thread; touched only there.
struct DatabaseThread::Worker {
    Worker(const qor::DataSource& source, const std::shared_ptr<Handoff>& handoff, RealTimeLog& target)
        : log([handoff](std::function<void()> fn) { handoff->post(std::move(fn), false); })
        , database(source)
        , keeper(log)
    {
        log.m_target = &target;
    }

    OpenResult open(const QString& now)
    {
        OpenResult result;
        keeper.setDatabase(nullptr, nullptr);
        syslog.reset();
        answered = false;
        if (!database.open()) {
            result.error = database.lastError();
            return result;
        }
        answered = true;
        std::optional<FireTables> tables = FireTables::Load(database.database(), now, &result.error);
        if (!tables)
            return result;
        auto recordset = std::make_unique<CSyslogRS>(database.database());
        if (!recordset->Open()) {
            result.error = recordset->GetLastError();
            return result;
        }
        syslog = std::move(recordset);
        keeper.setDatabase(&database, syslog.get());
        result.opened = true;
        result.tables = std::move(*tables);
        result.keepsWrittenOrder = syslog->KeepsWrittenOrder();
        return result;
    }

    // False, with why, when no statement can be made now.
    bool ready(QString& why)
    {
        answered = false;
        if (!syslog) {
            why = QStringLiteral("the system log is not open");
            return false;
        }
        if (!keeper.Ready()) {
            why = QStringLiteral("the database is gone");
            return false;
        }
        return true;
    }

    CSyslogRS::WriteResult writeRows(const std::vector<CSyslogItem>& rows)
    {
        CSyslogRS::WriteResult result;
        if (!ready(result.failure)) {
            result.failed = true;
            return result;
        }
        result = syslog->WriteRows(rows);
        // A lost connection (or an SQLite file opened anew) is tried once
        // more at once; the rows wait otherwise.
        if (result.failed && keeper.CallFailed(result.failure))
            result = syslog->WriteRows(rows);
        answered = !keeper.IsGone();
        return result;
    }

    QueryResult query(const CSyslogRS::Filter& filter, std::size_t maxRows)
    {
        QueryResult result;
        if (!ready(result.error))
            return result;
        result.ok = syslog->Select(filter, result.rows, maxRows, &result.leftOut);
        // A failure keeps the rows read before it, unless the connection
        // was lost and is back: then the query runs again.
        if (!result.ok && keeper.CallFailed(syslog->GetLastError())) {
            result.rows.clear();
            result.ok = syslog->Select(filter, result.rows, maxRows, &result.leftOut);
        }
        if (!result.ok)
            result.error = syslog->GetLastError();
        answered = result.answered = !keeper.IsGone();
        return result;
    }

    // Before every call, on this thread.
    void enter()
    {
        if (gate)
            gate();
    }

    ~Worker()
    {
        keeper.setDatabase(nullptr, nullptr);
        syslog.reset();
    }

    PostingLog log;
    qor::FireDatabase database;
    std::unique_ptr<CSyslogRS> syslog;
    DatabaseKeeper keeper;
    // Whether the database answered the last call (a failed statement is an
    // answer; a connection that is gone or cannot be made is none).
    bool answered = false;
    std::function<void()> gate;
};

DatabaseThread::DatabaseThread(qor::DataSource source, RealTimeLog& log, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_log(log)
    , m_thread(*this, QStringLiteral("database"))
    , m_handoff(std::make_shared<Handoff>(Handoff { m_thread.poster(), this }))
    , m_elapsed(qor::monotonicMs)
{
    m_worker = new Worker(m_source, m_handoff, m_log);
}

DatabaseThread::~DatabaseThread()
{
    Stop();
}

void DatabaseThread::setElapsedClock(std::function<qint64()> clock)
{
    m_elapsed = clock ? std::move(clock) : std::function<qint64()>(qor::monotonicMs);
}

void DatabaseThread::ask(std::function<void()> job)
{
    if (m_thread.stopped())
        return;
    m_asked.push_back(m_elapsed());
    m_thread.run(std::move(job));
}

void DatabaseThread::setCallGate(std::function<void()> gate)
{
    // Set on the thread itself, after the calls made before.
    Worker* worker = m_worker;
    m_thread.run([worker, gate = std::move(gate)] { worker->gate = gate; });
}

void DatabaseThread::answered(bool fromDatabase)
{
    if (!m_asked.empty())
        m_asked.pop_front();
    // A call that failed without reaching the database (a black hole ends
    // a hung call this way) tells nothing of it.
    if (m_toldNoAnswer && fromDatabase) {
        m_toldNoAnswer = false;
        m_log.AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt, QStringLiteral("The database answers again"));
        emit answersAgain();
    }
}

void DatabaseThread::Watch()
{
    if (m_toldNoAnswer || m_asked.empty() || m_elapsed() - m_asked.front() < NoAnswerMs)
        return;
    m_toldNoAnswer = true;
    m_log.AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
        QStringLiteral("The database does not answer (a call waits for %1 s); the system log rows wait in memory "
                       "and in the journal, log queries are answered when it does")
            .arg((m_elapsed() - m_asked.front()) / 1000));
}

void DatabaseThread::Open(const QString& now, std::function<void(OpenResult)> done, bool readCopy)
{
    Worker* worker = m_worker;
    std::shared_ptr<Handoff> handoff = m_handoff;
    ask([worker, handoff, now, done = std::move(done), copyPath = m_copyPath, readCopy] {
        worker->enter();
        auto result = std::make_shared<OpenResult>(worker->open(now));
        TablesCopy copy(copyPath);
        bool written = false;
        QString error;
        if (!copyPath.isEmpty() && result->opened) {
            // Streamed out before the tables go to the event loop with the
            // answer; the disk's sync and the rename come after it, so the
            // start does not wait for the disk.
            written = copy.Write(result->tables, &error);
        } else if (!copyPath.isEmpty() && readCopy) {
            result->copy = copy.Read(now, &result->copyError);
        }
        handoff->post([done, result] { done(std::move(*result)); }, true, worker->answered);
        if ((written && !copy.Commit(&error)) || !error.isEmpty())
            worker->log.AddRealTimeLogRow(mc_StrFireSystem, mc_StrError,
                QStringLiteral("The copy of the panel tables %1 cannot be written: %2").arg(copyPath, error));
    });
}

void DatabaseThread::WriteRows(std::vector<CSyslogItem> rows, std::function<void(CSyslogRS::WriteResult)> done)
{
    Worker* worker = m_worker;
    std::shared_ptr<Handoff> handoff = m_handoff;
    ask([worker, handoff, rows = std::move(rows), done = std::move(done)] {
        worker->enter();
        CSyslogRS::WriteResult result = worker->writeRows(rows);
        handoff->post([done, result] { done(result); }, true, worker->answered);
    });
}

void DatabaseThread::Query(CSyslogRS::Filter filter, std::size_t maxRows, std::function<void(QueryResult)> done)
{
    Worker* worker = m_worker;
    std::shared_ptr<Handoff> handoff = m_handoff;
    ask([worker, handoff, filter = std::move(filter), maxRows, done = std::move(done)] {
        worker->enter();
        auto result = std::make_shared<QueryResult>(worker->query(filter, maxRows));
        handoff->post([done, result] { done(std::move(*result)); }, true, worker->answered);
    });
}

bool DatabaseThread::WaitAnswers(int ms)
{
    return m_thread.waitFor([this] { return m_asked.empty(); }, ms);
}

bool DatabaseThread::Stop(int ms)
{
    // The worker goes on its own thread (its connection belongs there),
    // after every call handed over before. A hung database holds the
    // thread: it is then left to the end of the program (its rows are in
    // the journal).
    Worker* worker = m_worker;
    return m_thread.stop([worker] { delete worker; }, ms);
}
