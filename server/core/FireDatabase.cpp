#include "FireDatabase.h"

#include <QFileInfo>
#include <QSqlError>

#include <atomic>

namespace qor {

namespace {

QString nextConnectionName()
{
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
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool FireDatabase::open()
{
    close();
    m_lastError.clear();
    if (!QSqlDatabase::isDriverAvailable(m_source.driver)) {
        m_lastError = QStringLiteral("The database driver %1 is not available").arg(m_source.driver);
        return false;
    }
    if (m_source.isSqlite() && !QFileInfo(m_source.databaseName).isFile()) {
        m_lastError = QStringLiteral("The database file %1 does not exist").arg(m_source.databaseName);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(m_source.driver, m_connectionName);
    db.setDatabaseName(m_source.databaseName);
    db.setHostName(m_source.host);
    db.setPort(m_source.port);
    db.setUserName(m_source.user);
    db.setPassword(m_source.password);
    if (m_source.isSqlite())
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs));
    if (!db.open()) {
        m_lastError = db.lastError().text();
        return false;
    }
    return true;
}

void FireDatabase::close()
{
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
    return QSqlDatabase::database(m_connectionName, false);
}

} // namespace qor
