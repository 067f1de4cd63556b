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
    // defining tool, another session on a database server) to let go of a
    // lock. Short, so that the rows and queries behind it are not held up;
    // the system-log writer waits less still and tries again later.
    static constexpr int LockWaitMs = 250;
    // How long opening a connection to a database server may take (the
    // least the PostgreSQL client allows).
    static constexpr int ConnectTimeoutSeconds = 2;

    explicit FireDatabase(DataSource source = DataSource::fromRegistry());
    ~FireDatabase();
    FireDatabase(const FireDatabase&) = delete;
    FireDatabase& operator=(const FireDatabase&) = delete;

    // Opens the connection. An SQLite file that does not exist is an error
    // (opening would make a new empty database in its place).
    bool open();
    void close();
    bool isOpen() const;
    // True when the connection answers a trivial statement; else false,
    // with the driver's reason in lastError. A connection to a database
    // server is lost when the server restarts, while isOpen stays true.
    bool isAlive();

    // Sets how long the statements of the connection wait for a lock, on
    // the drivers that know such a wait (SQLite, PostgreSQL). False, with
    // the driver's reason in error when given, when the database refuses.
    static bool setLockWait(QSqlDatabase& db, int ms, QString* error = nullptr);

    // The named connection (made when there is none) set to the source's
    // database, host, port and account; not opened.
    static QSqlDatabase connectionTo(const DataSource& source, const QString& name);

    // An SQLite file that is no longer as it was opened: removed, another
    // file put in its place (a restored copy; writes to the one opened
    // would reach no one), or now writable where it was not (or the other
    // way round), it or its folder. False for a database on a server.
    bool fileChanged() const;

    QSqlDatabase database() const;
    const DataSource& source() const { return m_source; }
    QString lastError() const { return m_lastError; }

private:
    DataSource m_source;
    QString m_connectionName;
    QString m_lastError;
    // The opened SQLite file's device and inode.
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
    bool m_fileWritable = false;
};

} // namespace qor
