#include "DatabaseThread.h"

#include "DatabaseKeeper.h"
#include "FireDatabase.h"
#include "RealTimeLog.h"
#include "ServerLanguage.h"
#include "TickCount.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

// The way back to the event loop. The front may go while the thread is
// still held by a hung database (at exit): from then on answers go nowhere.
struct DatabaseThread::Handoff {
    QMutex mutex;
    DatabaseThread* receiver = nullptr;

    // Runs fn on the event loop; an answer also ends the wait of its call.
    void post(std::function<void()> fn, bool answer)
    {
        QMutexLocker lock(&mutex);
        if (!receiver)
            return;
        DatabaseThread* front = receiver;
        QMetaObject::invokeMethod(
            front,
            [front, fn = std::move(fn), answer] {
                if (answer)
                    front->answered();
                fn();
            },
            Qt::QueuedConnection);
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
        if (!database.open()) {
            result.error = database.lastError();
            return result;
        }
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
        return result;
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
};

DatabaseThread::DatabaseThread(qor::DataSource source, RealTimeLog& log, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_log(log)
    , m_thread(new QThread)
    , m_context(new QObject)
    , m_handoff(std::make_shared<Handoff>())
    , m_elapsed(qor::monotonicMs)
{
    m_handoff->receiver = this;
    m_worker = new Worker(m_source, m_handoff, m_log);
    m_thread->setObjectName(QStringLiteral("database"));
    m_context->moveToThread(m_thread);
    m_thread->start();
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
    if (m_stopped)
        return;
    m_asked.push_back(m_elapsed());
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

void DatabaseThread::answered()
{
    if (!m_asked.empty())
        m_asked.pop_front();
    if (m_toldNoAnswer) {
        m_toldNoAnswer = false;
        m_log.AddRealTimeLogRow(mc_StrFireSystem, mc_StrPrompt, QStringLiteral("The database answers again"));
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

void DatabaseThread::Open(const QString& now, std::function<void(OpenResult)> done)
{
    Worker* worker = m_worker;
    std::shared_ptr<Handoff> handoff = m_handoff;
    ask([worker, handoff, now, done = std::move(done)] {
        auto result = std::make_shared<OpenResult>(worker->open(now));
        handoff->post([done, result] { done(std::move(*result)); }, true);
    });
}

void DatabaseThread::WriteRows(std::vector<CSyslogItem> rows, std::function<void(CSyslogRS::WriteResult)> done)
{
    Worker* worker = m_worker;
    std::shared_ptr<Handoff> handoff = m_handoff;
    ask([worker, handoff, rows = std::move(rows), done = std::move(done)] {
        CSyslogRS::WriteResult result = worker->writeRows(rows);
        handoff->post([done, result] { done(result); }, true);
    });
}

void DatabaseThread::Query(CSyslogRS::Filter filter, std::size_t maxRows, std::function<void(QueryResult)> done)
{
    Worker* worker = m_worker;
    std::shared_ptr<Handoff> handoff = m_handoff;
    ask([worker, handoff, filter = std::move(filter), maxRows, done = std::move(done)] {
        auto result = std::make_shared<QueryResult>(worker->query(filter, maxRows));
        handoff->post([done, result] { done(std::move(*result)); }, true);
    });
}

bool DatabaseThread::WaitAnswers(int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (m_asked.empty())
            return true;
        if (deadline.hasExpired() || m_stopped)
            return false;
        QThread::msleep(2);
    }
}

bool DatabaseThread::Stop(int ms)
{
    if (m_stopped)
        return !m_thread;
    m_stopped = true;
    // The worker goes on its own thread (its connection belongs there),
    // after every call handed over before.
    Worker* worker = m_worker;
    QObject* context = m_context;
    QMetaObject::invokeMethod(
        context,
        [worker, context] {
            delete worker;
            context->deleteLater();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    const bool ended = m_thread->wait(QDeadlineTimer(ms));
    {
        QMutexLocker lock(&m_handoff->mutex);
        // The answers posted so far run now; nothing comes after.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        m_handoff->receiver = nullptr;
    }
    if (ended) {
        delete m_thread;
    } else {
        // A hung database holds the thread: it is left to the end of the
        // program (its rows are in the journal).
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }
    m_thread = ended ? nullptr : m_thread;
    m_worker = nullptr;
    m_context = nullptr;
    return ended;
}
