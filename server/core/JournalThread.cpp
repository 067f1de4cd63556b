#include "JournalThread.h"

#include "SyslogJournal.h"
#include "TickCount.h"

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
    , m_worker(new Worker)
    , m_thread(*this, QStringLiteral("journal"))
{
    m_worker->journal.setSync(std::move(sync));
}

JournalThread::~JournalThread()
{
    Stop();
}

void JournalThread::ask(std::function<void()> job, bool asked)
{
    if (m_thread.stopped())
        return;
    if (asked)
        m_asked.push_back(qor::monotonicMs());
    m_thread.run(std::move(job));
}

std::function<void(std::function<void()>)> JournalThread::answer()
{
    PostingThread::Post post = m_thread.poster();
    return [post, front = this](std::function<void()> fn) {
        post([front, fn = std::move(fn)] {
            if (!front->m_asked.empty())
                front->m_asked.pop_front();
            fn();
        });
    };
}

void JournalThread::Open(const QString& path, const QString& setAsidePath,
    std::function<void(std::vector<CSyslogItem>)> rows, std::function<void(OpenResult)> done)
{
    Worker* worker = m_worker;
    ask(
        [worker, post = m_thread.poster(), answer = answer(), path, setAsidePath, rows = std::move(rows),
            done = std::move(done)] {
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
                post([rows, part] { rows(std::move(*part)); });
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
            answer([done, result] { done(std::move(*result)); });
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
    ask(
        [worker, answer = answer(), done = std::move(done)] {
            // Behind, the file is written anew once a sync, not once a row.
            if (worker->journal.Sync())
                worker->journal.CatchUp();
            const SyncResult result = worker->state();
            answer([done, result] { done(result); });
        },
        true);
}

void JournalThread::SetAside(const CSyslogItem& row, std::function<void(QString)> done)
{
    Worker* worker = m_worker;
    ask(
        [worker, answer = answer(), row, done = std::move(done)] {
            QString error;
            if (worker->setAsidePath.isEmpty())
                error = QStringLiteral("no set-aside file");
            else if (SyslogJournal::AppendRowTo(worker->setAsidePath, row, &error))
                worker->journal.Settle(1);
            answer([done, error] { done(error); });
        },
        true);
}

bool JournalThread::WaitAnswers(int ms)
{
    return m_thread.waitFor([this] { return m_asked.empty(); }, ms);
}

bool JournalThread::Stop(int ms)
{
    // The worker goes on its own thread, after every call handed over
    // before (the file is synced and closed there).
    Worker* worker = m_worker;
    return m_thread.stop([worker] { delete worker; }, ms);
}
