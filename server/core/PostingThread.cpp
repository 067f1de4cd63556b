#include "PostingThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

namespace {
std::atomic<int> s_leftRunning { 0 };
}

// The way back to the event loop; its front goes when the thread stops.
struct PostingThread::Handoff {
    QMutex mutex;
    QObject* front = nullptr;

    void post(std::function<void()> fn)
    {
        QMutexLocker lock(&mutex);
        if (front)
            QMetaObject::invokeMethod(front, std::move(fn), Qt::QueuedConnection);
    }
};

// The way onto the thread from any other; it goes when the thread stops.
struct PostingThread::Runner {
    QMutex mutex;
    QObject* context = nullptr;

    void run(std::function<void()> job)
    {
        QMutexLocker lock(&mutex);
        if (context)
            QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
    }
};

PostingThread::PostingThread(QObject& front, const QString& name)
    : m_front(front)
    , m_thread(new QThread)
    , m_context(new QObject)
    , m_handoff(std::make_shared<Handoff>())
    , m_runner(std::make_shared<Runner>())
{
    m_handoff->front = &front;
    m_runner->context = m_context;
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    m_thread->start();
}

PostingThread::~PostingThread()
{
    stop({}, 0);
}

void PostingThread::run(std::function<void()> job)
{
    if (!m_stopped)
        m_runner->run(std::move(job));
}

PostingThread::Post PostingThread::runner() const
{
    std::shared_ptr<Runner> runner = m_runner;
    return [runner](std::function<void()> job) { runner->run(std::move(job)); };
}

PostingThread::Post PostingThread::poster() const
{
    std::shared_ptr<Handoff> handoff = m_handoff;
    return [handoff](std::function<void()> fn) { handoff->post(std::move(fn)); };
}

bool PostingThread::waitFor(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        QCoreApplication::sendPostedEvents(&m_front, QEvent::MetaCall);
        if (done())
            return true;
        if (deadline.hasExpired() || m_stopped)
            return false;
        QThread::msleep(2);
    }
}

bool PostingThread::stop(std::function<void()> last, int ms)
{
    if (m_stopped)
        return m_ended;
    m_stopped = true;
    QObject* context = m_context;
    {
        // Nothing handed over from another thread runs after the last job.
        QMutexLocker lock(&m_runner->mutex);
        m_runner->context = nullptr;
    }
    QMetaObject::invokeMethod(
        context,
        [last = std::move(last), context] {
            if (last)
                last();
            context->deleteLater();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // Made before the wait, so a thread that ends just after the wait gave
    // up still goes; one that ended within it is deleted here with the
    // deletion it posted.
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_ended = m_thread->wait(QDeadlineTimer(ms));
    {
        QMutexLocker lock(&m_handoff->mutex);
        // What was posted so far runs now; nothing comes after.
        QCoreApplication::sendPostedEvents(&m_front, QEvent::MetaCall);
        m_handoff->front = nullptr;
    }
    if (m_ended) {
        delete m_thread;
    } else {
        // Held by a call that does not end: left to the end of the
        // program.
        ++s_leftRunning;
        QObject::connect(m_thread, &QObject::destroyed, [] { --s_leftRunning; });
    }
    m_thread = nullptr;
    m_context = nullptr;
    return m_ended;
}

int PostingThread::leftRunning()
{
    return s_leftRunning;
}
