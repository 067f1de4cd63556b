#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

// A thread of the server's own that runs jobs handed to it in order and
// posts what they find back to the event loop: the database's thread and
// the journal's. The front (an object on the event loop) gets the posted
// functions as events, run in posting order; once the thread is stopped
// they go nowhere, so a thread left held by a database or a disk that does
// not answer never reaches into a front that is gone.
class PostingThread
{
public:
    using Post = std::function<void(std::function<void()>)>;

    PostingThread(QObject& front, const QString& name);
    ~PostingThread();
    PostingThread(const PostingThread&) = delete;
    PostingThread& operator=(const PostingThread&) = delete;

    // Runs job on the thread, after every job handed before; nothing once
    // stopped.
    void run(std::function<void()> job);
    // What the thread's jobs call to run a function on the event loop.
    Post poster() const;
    // What another thread calls to run a job on this one, after every job
    // handed before; nothing once stopped.
    Post runner() const;
    bool stopped() const { return m_stopped; }

    // Runs the posted functions until done() holds, for at most ms. False
    // when it did not.
    bool waitFor(const std::function<bool()>& done, int ms);
    // Runs last on the thread after every job handed before, ends the
    // thread, waits for it at most ms and runs what was posted so far. False
    // when the thread was still held (it is then left to the end of the
    // program).
    bool stop(std::function<void()> last, int ms);
    // Threads stopped while held and not yet gone: they go once their held
    // call returns and the event loop has run.
    static int leftRunning();

private:
    struct Handoff;
    struct Runner;

    QObject& m_front;
    QThread* m_thread;
    QObject* m_context;
    std::shared_ptr<Handoff> m_handoff;
    std::shared_ptr<Runner> m_runner;
    bool m_stopped = false;
    bool m_ended = false;
};
