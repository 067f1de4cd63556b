/*
 * Wraps one named Qt SQL connection made from a DataSource. open refuses a missing driver or an
 * SQLite path that is not a regular file, bounds the waits for each driver and, for SQLite,
 * records the file's device, inode and writability for fileChanged to compare. isAlive probes the
 * connection with a trivial statement. close, isOpen and database look the connection up by its
 * name each time, so they also work before any open.
 */
#include "FireDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace qor {

namespace {

// A device and inode pair tells files apart where the path does not: a file renamed into place has
// another inode. False, with device and inode untouched, when stat fails.
bool fileIdentity(const QString& path, quint64& device, quint64& inode)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    device = quint64(info.st_dev);
    inode = quint64(info.st_ino);
    return true;
}

// SQLite writes the file and, beside it, its rollback journal.
bool fileWritable(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // access checks with the process's real user id; both the file and its folder must be
    // writable.
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

bool isPostgres(const QSqlDatabase& db)
{
    return db.driverName().compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0;
}

QString nextConnectionName()
{
    // Atomic, so objects made on different threads still get distinct names; Qt finds connections
    // by name, and a shared name would mean a shared connection.
    static std::atomic<int> counter { 0 };
    return QStringLiteral("qorfire-db-%1").arg(++counter);
}

} // namespace

FireDatabase::FireDatabase(DataSource source)
    : m_source(std::move(source))
    , m_connectionName(nextConnectionName())
{
}

FireDatabase::~FireDatabase()
{
    close();
    // Closed before its name is removed from Qt's list of connections.
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase FireDatabase::connectionTo(const DataSource& source, const QString& name)
{
    // The existing connection is fetched without being opened, so every open applies the source's
    // settings again.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(source.driver, name);
    db.setDatabaseName(source.databaseName);
    db.setHostName(source.host);
    db.setPort(source.port);
    db.setUserName(source.user);
    db.setPassword(source.password);
    return db;
}

bool FireDatabase::open()
{
    // Reopening starts from a closed connection and without the previous error.
    close();
    m_lastError.clear();
    if (!QSqlDatabase::isDriverAvailable(m_source.driver)) {
        m_lastError = QStringLiteral("The database driver %1 is not available").arg(m_source.driver);
        return false;
    }
    if (m_source.isSqlite() && !QFileInfo(m_source.databaseName).isFile()) {
        // A FIFO or a device in its place is refused, never opened.
        m_lastError = QFileInfo::exists(m_source.databaseName)
            ? QStringLiteral("The database file %1 is not a regular file").arg(m_source.databaseName)
            : QStringLiteral("The database file %1 does not exist").arg(m_source.databaseName);
        return false;
    }
    QSqlDatabase db = connectionTo(m_source, m_connectionName);
    if (m_source.isSqlite()) {
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(LockWaitMs));
    } else if (isPostgres(db)) {
        // Every wait of the one thread is bounded: the connect itself, and
        // a server that vanishes from the network under a statement (the
        // keepalives end the connection within seconds, not the minutes of
        // the system's own TCP timeouts).
        db.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=5;"
                                            "keepalives_interval=2;keepalives_count=2;tcp_user_timeout=10000")
                                 .arg(ConnectTimeoutSeconds));
    }
    // Recorded on each open, so fileChanged compares against the file of the latest open.
    if (m_source.isSqlite()) {
        fileIdentity(m_source.databaseName, m_fileDevice, m_fileInode);
        m_fileWritable = fileWritable(m_source.databaseName);
    }
    if (!db.open()) {
        m_lastError = db.lastError().text();
        return false;
    }
    // PostgreSQL's lock wait is a session setting, made by a statement once connected; SQLite's
    // was a connect option.
    if (isPostgres(db))
        setLockWait(db, LockWaitMs);
    return true;
}

bool FireDatabase::isAlive()
{
    // A closed connection is not probed.
    if (!isOpen()) {
        // The driver closes a connection it found broken.
        m_lastError = QStringLiteral("the connection was closed");
        return false;
    }
    QSqlQuery probe(database());
    // The statement must run and give a row.
    if (probe.exec(QStringLiteral("select 1")) && probe.next())
        return true;
    m_lastError = probe.lastError().text();
    return false;
}

bool FireDatabase::fileChanged() const
{
    if (!m_source.isSqlite() || !isOpen())
        return false;
    quint64 device = 0;
    quint64 inode = 0;
    // Examples: a restored copy renamed over the file gives a new inode, so true; a removed file
    // fails stat, so true; a folder made read-only flips writability, so true.
    return !fileIdentity(m_source.databaseName, device, inode) || device != m_fileDevice || inode != m_fileInode
        || fileWritable(m_source.databaseName) != m_fileWritable;
}

bool FireDatabase::setLockWait(QSqlDatabase& db, int ms, QString* error)
{
    QString statement;
    if (db.driverName().compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0)
        statement = QStringLiteral("pragma busy_timeout = %1").arg(ms);
    else if (isPostgres(db))
        statement = QStringLiteral("set lock_timeout = %1").arg(ms);
    else
        return true;
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

void FireDatabase::close()
{
    // Nothing to close when no connection of that name was ever added.
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
}

bool FireDatabase::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase FireDatabase::database() const
{
    // Fetched without opening it; closed when open has not succeeded.
    return QSqlDatabase::database(m_connectionName, false);
}

} // namespace qor
