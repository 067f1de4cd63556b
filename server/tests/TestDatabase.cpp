/*
 * Creates and removes the databases the core tests run against: a demo SQLite file, or a
 * PostgreSQL database copied from a template on a server named by the environment. Each PostgreSQL
 * database gets a name unique to the process and call, is dropped and created through the server's
 * maintenance database, and is dropped again by the destructor. The statement helpers give one
 * "refuse these rows" rule for the system log in each dialect: a trigger for SQLite, a check
 * constraint for PostgreSQL.
 */
#include "TestDatabase.h"

#include "DemoDatabase.h"
#include "FireDatabase.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace coretest {

namespace {

// Runs statements on the cluster's maintenance database.
bool onServer(const qor::DataSource& server, const QStringList& statements, QString* error)
{
    // Each call gets its own connection name, so repeated or parallel calls never share one.
    static std::atomic<int> counter { 0 };
    const QString name = QStringLiteral("tst-pg-admin-%1").arg(++counter);
    bool ok = true;
    {
        qor::DataSource maintenance = server;
        maintenance.databaseName = QStringLiteral("postgres");
        QSqlDatabase db = ownConnection(maintenance, name);
        ok = db.isOpen();
        if (!ok && error)
            *error = db.lastError().text();
        // If opening failed no statement runs; the first failing statement stops the rest and its
        // error is kept.
        for (const QString& statement : statements) {
            if (!ok)
                break;
            QSqlQuery query(db);
            ok = query.exec(statement);
            if (!ok && error)
                *error = query.lastError().text() + QStringLiteral(" in: ") + statement;
        }
        db.close();
    }
    // The connection is removed only after its handle has gone out of scope.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

QSqlDatabase ownConnection(const qor::DataSource& source, const QString& name)
{
    QSqlDatabase db = qor::FireDatabase::connectionTo(source, name);
    db.open();
    return db;
}

std::string driverName(const ::testing::TestParamInfo<Driver>& info)
{
    return info.param == Driver::Sqlite ? "Sqlite" : "Postgres";
}

std::optional<qor::DataSource> postgresServer()
{
    const QString text = qEnvironmentVariable("QORFIRE_TEST_PGSQL");
    if (text.isEmpty())
        return std::nullopt;
    return postgresSource(text);
}

qor::DataSource postgresSource(const QString& text)
{
    return qor::DataSource::fromPostgresText(text);
}

TestDatabase::~TestDatabase()
{
    // With force, PostgreSQL ends sessions still on the database so the drop is not blocked; the
    // outcome is not checked.
    if (!m_created.isEmpty())
        onServer(m_server, { QStringLiteral("drop database if exists %1 with (force)").arg(m_created) }, nullptr);
}

bool TestDatabase::create(
    Driver driver, const QString& file, int devices, QString* error, std::optional<qor::DataSource> server)
{
    m_driver = driver;
    if (driver == Driver::Sqlite) {
        m_source = qor::DataSource();
        m_source.databaseName = file;
        return qor::demo::createDemoDatabase(file, devices, error);
    }
    // A server given by the caller takes precedence over the environment.
    if (!server)
        server = postgresServer();
    if (!server) {
        if (error)
            *error = QStringLiteral("QORFIRE_TEST_PGSQL is not set");
        return false;
    }
    static std::atomic<int> counter { 0 };
    m_server = *server;
    // For example, process 4242 on its third call gets qorfire_test_4242_3.
    const QString name = QStringLiteral("qorfire_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // Dropping first clears a database left under the same name; the new one is a copy of the
    // server source's own database.
    if (!onServer(m_server,
            { QStringLiteral("drop database if exists %1 with (force)").arg(name),
                QStringLiteral("create database %1 template %2").arg(name, m_server.databaseName) },
            error))
        return false;
    m_created = name;
    m_source = m_server;
    m_source.databaseName = name;
    // With no devices asked for, the copy keeps the template's content as it is.
    if (devices <= 0)
        return true;
    const QString connection = QStringLiteral("tst-pg-fill-%1").arg(name);
    bool ok = false;
    {
        QSqlDatabase db = openOther(connection);
        ok = db.isOpen() && qor::demo::fillDemoData(db, devices, error);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

QString TestDatabase::refuseRowsStatement(const QString& name, const QString& condition) const
{
    if (m_driver == Driver::Sqlite)
        return QStringLiteral("create trigger %1 before insert on syslog when %2 begin select raise(abort, "
                              "'refused'); end")
            .arg(name, QString(condition).replace(QStringLiteral("content"), QStringLiteral("new.content")));
    // "not valid" leaves existing rows unchecked; only rows written afterwards must pass.
    return QStringLiteral("alter table syslog add constraint %1 check (not (%2)) not valid").arg(name, condition);
}

QString TestDatabase::dropRefusalStatement(const QString& name) const
{
    if (m_driver == Driver::Sqlite)
        return QStringLiteral("drop trigger %1").arg(name);
    return QStringLiteral("alter table syslog drop constraint %1").arg(name);
}

QSqlDatabase TestDatabase::openOther(const QString& name) const
{
    return ownConnection(m_source, name);
}

} // namespace coretest
