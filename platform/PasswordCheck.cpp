#include "PasswordCheck.h"

#include "PasswordHash.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace qor {

void checkPasswordLater(
    QObject* context, const QString& typed, const QStringList& storedForms, std::function<void(bool)> done)
{
    // The answer goes through the application object, which outlives every
    // check (it waits for the pool when it ends); whether the context is
    // still there is asked only on the main thread.
    QObject* receiver = QCoreApplication::instance();
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([receiver, guard, typed, storedForms, done = std::move(done)]() mutable {
        bool matched = false;
        for (const QString& stored : storedForms)
            matched = verifyPassword(typed, stored) || matched;
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver,
            [guard, matched, done = std::move(done)] {
                if (guard)
                    done(matched);
            },
            Qt::QueuedConnection);
    });
}

} // namespace qor
