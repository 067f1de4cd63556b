#include "PasswordCheck.h"

#include "PasswordHash.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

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
