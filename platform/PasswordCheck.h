#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QThreadPool;

namespace qor {

// Salted password hashes are slow on purpose, so they are made and checked
// off the program's one event loop, on threads kept for them alone: Qt's
// global pool also does the window's image work, which a busy hashing
// thread would hold up. There is a hashing thread per core, at the
// program's own priority: a lower one would let any busy program on the
// machine hold every login. The threads belong to the application object,
// which waits for them when it ends.
//
// hashLater runs work on a hashing thread, then what work returned on the
// main thread's event loop, only while context still exists (always, when
// context is null); never inside this call. Without an application object
// nothing runs.
void hashLater(QObject* context, std::function<std::function<void()>()> work);

// The application's hashing threads; null without an application object.
QThreadPool* hashingThreads();

// Checks a typed password against stored forms (see PasswordHash.h) with
// hashLater. Every stored form is checked, so the time does not tell which
// one matched. done(matched) runs as hashLater says.
void checkPasswordLater(
    QObject* context, const QString& typed, const QStringList& storedForms, std::function<void(bool)> done);

} // namespace qor
