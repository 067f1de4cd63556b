#include "JournalThread.h"

#include "SyslogJournal.h"
#include "TickCount.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

// The way back to the event loop. The front may go while the thread is
// still held by a disk that does not answer (at exit): from then on
// answers go nowhere.
struct JournalThread::Handoff {
    QMutex mutex;
    JournalThread* receiver = nullptr;

    // Runs fn on the event loop; an answer also ends the wait of its call.
    void post(std::function<void()> fn, bool answer)
    {
        QMutexLocker lock(&mutex);
        if (!receiver)
            return;
        JournalThread* front = receiver;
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

// Everything that lives on the journal's thread; touched only there.
struct JournalThread::Worker {
    SyslogJournal journal;
    QString setAsidePath;

    SyncResult state() const
    {
        SyncResult result;
        result.inStep = journal.IsOpen() && !journal.IsBehind();
        result.error = journal.IsOpen() ? journal.LastError() : QStringLiteral("the journal is not open");
        result.unsettled = journal.UnsettledRows();
        result.durable = journal.DurableRows();
        return result;
    }
};

JournalThread::JournalThread(std::function<int(int)> sync, QObject* parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_context(new QObject)
    , m_worker(new Worker)
    , m_handoff(std::make_shared<Handoff>())
{
    m_handoff->receiver = this;
    m_worker->journal.setSync(std::move(sync));
    m_thread->setObjectName(QStringLiteral("journal"));
    m_context->moveToThread(m_thread);
    m_thread->start();
}

JournalThread::~JournalThread()
{
    Stop();
}

void JournalThread::ask(std::function<void()> job, bool answered)
{
    if (m_stopped)
        return;
    if (answered)
        m_asked.push_back(qor::monotonicMs());
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

void JournalThread::answered()
{
    if (!m_asked.empty())
        m_asked.pop_front();
}

void JournalThread::Open(const QString& path, const QString& setAsidePath,
    std::function<void(std::vector<CSyslogItem>)> rows, std::function<void(OpenResult)> done)
{
    Worker* worker = m_worker;
    std::shared_ptr<Handoff> handoff = m_handoff;
    ask(
        [worker, handoff, path, setAsidePath, rows = std::move(rows), done = std::move(done)] {
            auto result = std::make_shared<OpenResult>();
            std::vector<CSyslogItem> recovered;
            std::vector<QByteArray> unreadable;
            worker->setAsidePath = setAsidePath;
            result->opened = worker->journal.Open(path, recovered, &result->error, &unreadable);
            result->recovered = recovered.size();
            // The event loop takes the rows a part at a time, between its
            // other work.
            for (std::size_t from = 0; from < recovered.size(); from += RowsPerHandOver) {
                const auto first = recovered.begin() + qsizetype(from);
                const auto last = recovered.begin() + qsizetype(std::min(recovered.size(), from + RowsPerHandOver));
                auto part = std::make_shared<std::vector<CSyslogItem>>(
                    std::make_move_iterator(first), std::make_move_iterator(last));
                handoff->post([rows, part] { rows(std::move(*part)); }, false);
            }
            // A line that cannot be read may be a row that never reached
            // the database: it is set aside as it was found.
            for (QByteArray& line : unreadable) {
                QString error;
                if (setAsidePath.isEmpty())
                    error = QStringLiteral("no set-aside file");
                else
                    SyslogJournal::AppendLineTo(setAsidePath, line, &error);
                result->unreadable.emplace_back(std::move(line), error);
            }
            // Set aside, they go from the journal, so that no later start
            // sets them aside again.
            if (!unreadable.empty())
                worker->journal.Compact();
            handoff->post([done, result] { done(std::move(*result)); }, true);
        },
        true);
}

void JournalThread::Append(const CSyslogItem& item)
{
    Worker* worker = m_worker;
    ask([worker, item] { worker->journal.Append(item); }, false);
}

void JournalThread::Settle(std::size_t count)
{
    Worker* worker = m_worker;
    ask([worker, count] { worker->journal.Settle(count); }, false);
}

void JournalThread::Sync(std::function<void(SyncResult)> done)
{
    Worker* worker = m_worker;
    std::shared_ptr<Handoff> handoff = m_handoff;
    ask(
        [worker, handoff, done = std::move(done)] {
            // Behind, the file is written anew once a sync, not once a row.
            if (worker->journal.Sync())
                worker->journal.CatchUp();
            const SyncResult result = worker->state();
            handoff->post([done, result] { done(result); }, true);
        },
        true);
}

void JournalThread::SetAside(const CSyslogItem& row, std::function<void(QString)> done)
{
    Worker* worker = m_worker;
    std::shared_ptr<Handoff> handoff = m_handoff;
    ask(
        [worker, handoff, row, done = std::move(done)] {
            QString error;
            if (worker->setAsidePath.isEmpty())
                error = QStringLiteral("no set-aside file");
            else if (SyslogJournal::AppendRowTo(worker->setAsidePath, row, &error))
                worker->journal.Settle(1);
            handoff->post([done, error] { done(error); }, true);
        },
        true);
}

bool JournalThread::WaitAnswers(int ms)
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

bool JournalThread::Stop(int ms)
{
    if (m_stopped)
        return !m_thread;
    m_stopped = true;
    // The worker goes on its own thread, after every call handed over
    // before (the file is synced and closed there).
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
        // A disk that does not answer holds the thread: it is left to the
        // end of the program.
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }
    m_thread = ended ? nullptr : m_thread;
    m_worker = nullptr;
    m_context = nullptr;
    return ended;
}
