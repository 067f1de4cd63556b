#include "JournalThread.h"

#include "TickCount.h"

#include <QDeadlineTimer>

#include <unistd.h>

#include <cerrno>

// Everything that lives on the journal's thread; touched only there.
struct JournalThread::Worker {
    SyslogJournal journal;

    void check(const PostingThread::Post& post, const std::function<void(SyncResult)>& found);

    SyncResult state() const
    {
        SyncResult result;
        result.inStep = journal.IsOpen() && !journal.IsBehind();
        result.error = journal.IsOpen() ? journal.LastError() : QStringLiteral("the journal is not open");
        result.unsettled = journal.UnsettledRows();
        result.durable = journal.DurableRows();
        result.wanted = journal.WantedRows();
        result.gone = journal.GoneRows();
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
    m_worker->journal.setThreads(m_disk.runner(), m_thread.runner());
}

JournalThread::~JournalThread()
{
    Stop();
}

void JournalThread::setSegmentBytes(qint64 bytes)
{
    Worker* worker = m_worker;
    ask([worker, bytes](const Answer&) { worker->journal.setSegmentBytes(bytes); }, false);
}

void JournalThread::setMakeSpare(std::function<int(const QString&, QString*)> make)
{
    Worker* worker = m_worker;
    ask([worker, make = std::move(make)](const Answer&) { worker->journal.setMakeSpare(make); }, false);
}

JournalThread::Answer JournalThread::answer()
{
    const quint64 token = ++m_lastAsked;
    m_asked.emplace(token, qor::monotonicMs());
    PostingThread::Post post = m_thread.poster();
    return [post, front = this, token](std::function<void()> fn) {
        post([front, token, fn = std::move(fn)] {
            front->m_asked.erase(token);
            fn();
        });
    };
}

void JournalThread::ask(std::function<void(Answer)> job, bool asked)
{
    if (m_thread.stopped())
        return;
    Answer reply = asked ? answer() : Answer();
    m_thread.run([job = std::move(job), reply = std::move(reply)] { job(reply); });
}

void JournalThread::askDisk(std::function<void(Answer)> job)
{
    if (m_disk.stopped())
        return;
    Answer reply = answer();
    m_disk.run([job = std::move(job), reply = std::move(reply)] { job(reply); });
}

void JournalThread::Open(const QString& path, const QString& setAsidePath,
    std::function<void(QString, std::size_t)> say, std::function<void(OpenResult)> done)
{
    Worker* worker = m_worker;
    m_setAsidePath = setAsidePath;
    ask(
        [worker, disk = m_disk.runner(), back = m_thread.runner(), post = m_thread.poster(), sync = m_sync, path,
            setAsidePath, say = std::move(say), done = std::move(done)](const Answer& answer) {
            // Said at once, with the total of rows no longer to be had.
            worker->journal.setSay([worker, post, say](const QString& text) {
                post([say, text, gone = worker->journal.GoneRows()] { say(text, gone); });
            });
            auto result = std::make_shared<OpenResult>();
            if (!worker->journal.OpenForAppend(path, &result->error)) {
                answer([done, result] { done(std::move(*result)); });
                return;
            }
            // The rows given from now on are appended while the files are
            // scanned on the disk's thread.
            const SyslogJournal::ScanTicket ticket = worker->journal.BeginScan();
            disk([worker, back, answer, sync, setAsidePath, done, result, ticket] {
                auto backlog = std::make_shared<SyslogJournal::Backlog>(SyslogJournal::ScanBacklog(ticket, sync));
                result->recovered = backlog->rows;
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
                backlog->unreadable.clear();
                back([worker, answer, done, result, backlog] {
                    result->opened = worker->journal.TakeBacklog(*backlog, &result->error);
                    answer([done, result] { done(std::move(*result)); });
                });
            });
        },
        true);
}

void JournalThread::Append(const CSyslogItem& item, bool handed)
{
    Worker* worker = m_worker;
    ask([worker, item, handed](const Answer&) { worker->journal.Append(item, handed); }, false);
}

void JournalThread::Read(std::size_t count, std::function<void(ReadResult)> done)
{
    Worker* worker = m_worker;
    ask(
        [worker, disk = m_disk.runner(), back = m_thread.runner(), count, done = std::move(done)](
            const Answer& answer) {
            auto ticket = std::make_shared<SyslogJournal::ReadTicket>(worker->journal.BeginRead(count));
            const auto taken = [worker, answer, done, ticket] {
                auto result = std::make_shared<ReadResult>();
                result->rows = worker->journal.EndRead(*ticket);
                result->gone = worker->journal.GoneRows();
                answer([done, result] { done(std::move(*result)); });
            };
            if (ticket->parts.empty()) {
                taken();
                return;
            }
            // The files are read on the disk's thread; appends go on.
            disk([back, ticket, taken] {
                SyslogJournal::ReadParts(*ticket);
                back(taken);
            });
        },
        true);
}

void JournalThread::Settle(std::size_t count)
{
    Worker* worker = m_worker;
    ask([worker, count](const Answer&) { worker->journal.Settle(count); }, false);
}

void JournalThread::Worker::check(const PostingThread::Post& post, const std::function<void(SyncResult)>& found)
{
    // A file found changed is said at once, not once a sync (which the disk
    // may hold) has answered. What is lost is written anew on the disk's
    // thread, and a spare that could not be made asked for again.
    const QString changed = journal.CheckFile();
    journal.Mend();
    if (changed.isEmpty())
        return;
    SyncResult result = state();
    result.found = changed;
    post([found, result] { found(result); });
}

void JournalThread::Check(std::function<void(SyncResult)> found)
{
    Worker* worker = m_worker;
    ask([worker, post = m_thread.poster(), found = std::move(found)](const Answer&) { worker->check(post, found); },
        false);
}

void JournalThread::Sync(std::function<void(SyncResult)> done, std::function<void(SyncResult)> found)
{
    Worker* worker = m_worker;
    ask(
        [worker, disk = m_disk.runner(), back = m_thread.runner(), post = m_thread.poster(), sync = m_sync,
            done = std::move(done), found = std::move(found)](const Answer& answer) {
            worker->check(post, found);
            auto ticket = std::make_shared<SyslogJournal::SyncTicket>(worker->journal.BeginSync());
            // The answer tells the files once the renewals under way (ahead
            // of it on the disk's thread) have ended.
            const auto tell = [worker, answer, done] {
                worker->journal.WhenRenewed(
                    [worker, answer, done] { answer([done, result = worker->state()] { done(result); }); });
            };
            if (ticket->files.empty()) {
                tell();
                return;
            }
            // The sync waits on the disk's thread; appends go on meanwhile.
            disk([worker, back, sync, ticket, tell] {
                SyslogJournal::SyncFiles(*ticket, sync);
                back([worker, ticket, tell] {
                    worker->journal.EndSync(*ticket);
                    tell();
                });
            });
        },
        true);
}

void JournalThread::Renew(std::size_t first, std::vector<CSyslogItem> rows, std::function<void(SyncResult)> done)
{
    Worker* worker = m_worker;
    ask(
        [worker, first, rows = std::move(rows), done = std::move(done)](const Answer& answer) {
            worker->journal.Renew(
                first, rows, [worker, answer, done] { answer([done, result = worker->state()] { done(result); }); });
        },
        true);
}

void JournalThread::SyncAtExit(std::size_t first, std::vector<CSyslogItem> rows, std::function<void(SyncResult)> done)
{
    Worker* worker = m_worker;
    ask(
        [worker, first, rows = std::move(rows), done = std::move(done)](const Answer& answer) {
            // Nothing follows it, so it may wait here: what the disk's
            // thread still holds (a renewal, an older sync) is superseded,
            // and the exit's one wait is this sync's own.
            const QString changed = worker->journal.CheckFile();
            worker->journal.Renew(first, rows, {}, true);
            worker->journal.Sync(true);
            SyncResult result = worker->state();
            result.found = changed;
            answer([done, result] { done(result); });
        },
        true);
}

void JournalThread::SetAside(const CSyslogItem& row, std::function<void(QString)> done)
{
    Worker* worker = m_worker;
    // The set-aside file is written and synced on the disk's thread; the
    // row is settled on the journal's once it is kept there.
    askDisk(
        [worker, back = m_thread.runner(), path = m_setAsidePath, row, done = std::move(done)](const Answer& answer) {
            QString error;
            const bool kept = !path.isEmpty() && SyslogJournal::AppendRowTo(path, row, &error);
            if (path.isEmpty())
                error = QStringLiteral("no set-aside file");
            back([worker, answer, done, error, kept] {
                if (kept)
                    worker->journal.Settle(1);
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
    // The worker goes on its own thread, after every call handed before;
    // closing, it makes its last sync there, not behind what the disk's
    // thread still waits on.
    Worker* worker = m_worker;
    const bool journalEnded = m_thread.stop([worker] { delete worker; }, ms);
    const bool diskEnded = m_disk.stop({}, journalEnded ? int(deadline.remainingTime()) : 0);
    return journalEnded && diskEnded;
}
