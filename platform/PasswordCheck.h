#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace qor {

// Checks a typed password against stored forms (see PasswordHash.h) on Qt's
// thread pool, because a salted hash is slow on purpose and the program's
// one event loop must go on serving meanwhile. Every stored form is checked,
// so the time does not tell which one matched. done(matched) runs later on
// the event loop of the main thread, and only while context still exists;
// it never runs inside this call.
void checkPasswordLater(
    QObject* context, const QString& typed, const QStringList& storedForms, std::function<void(bool)> done);

} // namespace qor
