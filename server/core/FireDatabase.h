#pragma once

#include "DataSource.h"

#include <QSqlDatabase>
#include <QString>

namespace qor {

// One connection to the fire-system database, kept from open to close. The
// recordsets made on it must be gone before this object is.
class FireDatabase
{
public:
    // How long a statement waits for another program (the designer, a
    // defining tool) to let go of an SQLite lock. Short, because the
    // server's one thread must not stall; the system-log writer waits less
    // still and tries again on the next tick.
    static constexpr int SqliteBusyTimeoutMs = 250;

    explicit FireDatabase(DataSource source = DataSource::fromRegistry());
    ~FireDatabase();
    FireDatabase(const FireDatabase&) = delete;
    FireDatabase& operator=(const FireDatabase&) = delete;

    // Opens the connection. An SQLite file that does not exist is an error
    // (opening would make a new empty database in its place).
    bool open();
    void close();
    bool isOpen() const;

    QSqlDatabase database() const;
    const DataSource& source() const { return m_source; }
    QString lastError() const { return m_lastError; }

private:
    DataSource m_source;
    QString m_connectionName;
    QString m_lastError;
};

} // namespace qor
