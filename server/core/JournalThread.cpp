#include "JournalThread.h"

#include "SyslogJournal.h"
#include "TickCount.h"

#include <QDeadlineTimer>

#include <unistd.h>

#include <cerrno>

// Everything that lives on the journal's thread; touched only there.
struct JournalThread::Worker {
    SyslogJournal journal;
    QString setAsidePath;
    // The disk's thread, the way back to the journal's, the sync call.
    PostingThread::Post disk;
    PostingThread::Post back;
    std::function<int(int)> sync;

    // Writes the file anew (compacts it, or catches up when behind): its
    // new file is synced on the disk's thread while rows go on to the old
    // one, then put in place here; then runs after it (or at once when no
    // rewrite could begin).
    void rewrite(std::function<void()> then)
    {
        const SyslogJournal::RewriteTicket ticket = journal.BeginRewrite();
        if (ticket.fd < 0) {
            if (then)
                then();
            return;
        }
        // The disk's thread may outlive the worker: it takes copies.
        disk([worker = this, back = back, sync = sync, ticket, then = std::move(then)] {
            const int synced = sync(ticket.fd);
            const int error = errno;
            ::close(ticket.fd);
            back([worker, ticket, then, synced, error] {
                worker->journal.EndRewrite(ticket, synced, error);
                if (then)
                    then();
            });
        });
    }
    void settle(std::size_t count)
    {
        journal.Settle(count);
        if (journal.WantsCompact())
            rewrite({});
    }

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
    , m_sync(sync ? std::move(sync) : std::function<int(int)>(::fdatasync))
    , m_thread(*this, QStringLiteral("journal"))
    , m_disk(*this, QStringLiteral("journal-disk"))
{
    m_worker->journal.setSync(m_sync);
    m_worker->disk = m_disk.runner();
    m_worker->back = m_thread.runner();
    m_worker->sync = m_sync;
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

void JournalThread::askDisk(std::function<void()> job)
{
    if (m_disk.stopped())
        return;
    m_asked.push_back(qor::monotonicMs());
    m_disk.run(std::move(job));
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
    m_setAsidePath = setAsidePath;
    ask(
        [worker, disk = m_disk.runner(), back = m_thread.runner(), post = m_thread.poster(), answer = answer(),
            sync = m_sync, path, setAsidePath, rows = std::move(rows), done = std::move(done)] {
            auto result = std::make_shared<OpenResult>();
            if (!worker->journal.OpenForAppend(path, &result->error)) {
                answer([done, result] { done(std::move(*result)); });
                return;
            }
            // The rows given from now on are appended while the file is
            // read on the disk's thread: first made durable (a process that
            // died may have left them in the page cache only), then read.
            const SyslogJournal::ReadTicket ticket = worker->journal.BeginRead();
            disk([worker, back, post, answer, sync, setAsidePath, rows, done, result, ticket] {
                if (ticket.fd >= 0)
                    sync(ticket.fd);
                auto backlog = std::make_shared<SyslogJournal::Backlog>(SyslogJournal::ReadBacklog(ticket));
                if (ticket.fd >= 0)
                    ::close(ticket.fd);
                // The event loop takes the rows a part at a time, between
                // its other work; they come before the open's answer.
                std::vector<CSyslogItem>& recovered = backlog->rows;
                result->recovered = recovered.size();
                for (std::size_t from = 0; from < recovered.size(); from += RowsPerHandOver) {
                    const auto first = recovered.begin() + qsizetype(from);
                    const auto last
                        = recovered.begin() + qsizetype(std::min(recovered.size(), from + RowsPerHandOver));
                    auto part = std::make_shared<std::vector<CSyslogItem>>(
                        std::make_move_iterator(first), std::make_move_iterator(last));
                    post([rows, part] { rows(std::move(*part)); });
                }
                recovered.clear();
                // A line that cannot be read may be a row that never reached
                // the database: it is set aside as it was found.
                for (QByteArray& line : backlog->unreadable) {
                    QString error;
                    if (setAsidePath.isEmpty())
                        error = QStringLiteral("no set-aside file");
                    else
                        SyslogJournal::AppendLineTo(setAsidePath, line, &error);
                    result->unreadable.emplace_back(std::move(line), error);
                }
                back([worker, answer, done, result, backlog] {
                    result->opened = worker->journal.TakeBacklog(*backlog, &result->error);
                    // Set aside, they go from the journal, so that no later
                    // start sets them aside again.
                    auto opened = [answer, done, result] { answer([done, result] { done(std::move(*result)); }); };
                    if (result->opened && !backlog->unreadable.empty())
                        worker->rewrite(opened);
                    else
                        opened();
                });
            });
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
    ask([worker, count] { worker->settle(count); }, false);
}

void JournalThread::Sync(std::function<void(SyncResult)> done)
{
    Worker* worker = m_worker;
    ask(
        [worker, disk = m_disk.runner(), back = m_thread.runner(), answer = answer(), sync = m_sync,
            done = std::move(done)] {
            // A file gone from its path is written anew before the sync,
            // which then makes it durable.
            const QString renewed = worker->journal.CheckFile();
            auto syncNow = [worker, disk, back, answer, sync, done, renewed] {
                const SyslogJournal::SyncTicket ticket = worker->journal.BeginSync();
                if (ticket.fd < 0) {
                    SyncResult result = worker->state();
                    result.renewed = renewed;
                    answer([done, result] { done(result); });
                    return;
                }
                // The sync waits on the disk's thread; appends go on
                // meanwhile.
                disk([worker, back, answer, sync, done, ticket, renewed] {
                    const int synced = sync(ticket.fd);
                    const int error = errno;
                    ::close(ticket.fd);
                    back([worker, answer, done, ticket, renewed, synced, error] {
                        worker->journal.EndSync(ticket, synced, error);
                        SyncResult result = worker->state();
                        result.renewed = renewed;
                        answer([done, result] { done(result); });
                    });
                });
            };
            // Behind, the file is written anew once a sync, not once a row
            // (a rewrite under way takes the rows in memory with it).
            if (worker->journal.IsBehind() && !worker->journal.IsRewriting())
                worker->rewrite(syncNow);
            else
                syncNow();
        },
        true);
}

void JournalThread::SyncAtExit(std::function<void(SyncResult)> done)
{
    Worker* worker = m_worker;
    ask(
        [worker, answer = answer(), done = std::move(done)] {
            // Nothing follows it, so it may wait here: what the disk's
            // thread still holds (a rewrite's sync, an older sync) is
            // superseded, and the exit's one wait is this sync's own.
            worker->journal.DropRewrite();
            const QString renewed = worker->journal.CheckFile();
            worker->journal.CatchUp();
            worker->journal.Sync(true);
            SyncResult result = worker->state();
            result.renewed = renewed;
            answer([done, result] { done(result); });
        },
        true);
}

void JournalThread::SetAside(const CSyslogItem& row, std::function<void(QString)> done)
{
    Worker* worker = m_worker;
    // The set-aside file is written and synced on the disk's thread; the
    // row is settled on the journal's once it is kept there.
    askDisk([worker, back = m_thread.runner(), answer = answer(), path = m_setAsidePath, row, done = std::move(done)] {
        QString error;
        const bool kept = !path.isEmpty() && SyslogJournal::AppendRowTo(path, row, &error);
        if (path.isEmpty())
            error = QStringLiteral("no set-aside file");
        back([worker, answer, done, error, kept] {
            if (kept)
                worker->settle(1);
            answer([done, error] { done(error); });
        });
    });
}

bool JournalThread::WaitAnswers(int ms)
{
    return m_thread.waitFor([this] { return m_asked.empty(); }, ms);
}

bool JournalThread::WaitFor(const std::function<bool()>& done, int ms)
{
    return m_thread.waitFor(done, ms);
}

bool JournalThread::Stop(int ms)
{
    const QDeadlineTimer deadline(ms);
    // The worker goes on its own thread, after every call handed over
    // before; closing, it gives up a rewrite under way and makes its last
    // sync there, not behind what the disk's thread still waits on.
    Worker* worker = m_worker;
    const bool journalEnded = m_thread.stop([worker] { delete worker; }, ms);
    const bool diskEnded = m_disk.stop({}, journalEnded ? int(deadline.remainingTime()) : 0);
    return journalEnded && diskEnded;
}
