#include "PasswordCheck.h"

#include "PasswordHash.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace qor {

// Made with the application object and gone with it (a pool's destructor
// waits for its jobs).
QThreadPool* hashingThreads()
{
    static QPointer<QThreadPool> pool;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!pool) {
        pool = new QThreadPool(app);
        pool->setObjectName(QStringLiteral("qor-hashing"));
        pool->setMaxThreadCount(QThread::idealThreadCount());
    }
    return pool;
}

void hashLater(QObject* context, std::function<std::function<void()>()> work)
{
    QThreadPool* pool = hashingThreads();
    if (!pool)
        return;
    // The answer is posted to the pool, which outlives every job; whether
    // the context is still there is asked only on the main thread.
    QPointer<QObject> guard(context);
    pool->start([pool, guard, guarded = context != nullptr, work = std::move(work)] {
#ifdef Q_OS_LINUX
        // Once per thread, for good: a thread without privileges cannot
        // raise its priority again, and these threads only hash.
        [[maybe_unused]] thread_local const bool lowered = ::setpriority(PRIO_PROCESS, ::gettid(), 10) == 0;
#endif
        QMetaObject::invokeMethod(
            pool,
            [guard, guarded, then = work()] {
                if (guard || !guarded)
                    then();
            },
            Qt::QueuedConnection);
    });
}

void checkPasswordLater(
    QObject* context, const QString& typed, const QStringList& storedForms, std::function<void(bool)> done)
{
    hashLater(context, [typed, storedForms, done = std::move(done)]() -> std::function<void()> {
        bool matched = false;
        for (const QString& stored : storedForms)
            matched = verifyPassword(typed, stored) || matched;
        return [done, matched] { done(matched); };
    });
}

} // namespace qor
