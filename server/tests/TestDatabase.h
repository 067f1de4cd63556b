#pragma once

// A fire-system database of its own for one test, on SQLite or on the
// PostgreSQL cluster that scripts/test.sh starts. The cluster is named by
// QORFIRE_TEST_PGSQL ("host=... port=... user=... dbname=..."; the database
// holds server/sql/schema.sql and postgresql.sql and serves as template);
// without it the PostgreSQL cases are skipped. QORFIRE_TEST_PGCLUSTER names
// scripts/pgcluster.sh, for a test that needs a cluster of its own to stop
// and start.

#include "DataSource.h"

#include <QSqlDatabase>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace coretest {

enum class Driver { Sqlite, Postgres };

// "Sqlite" or "Postgres", for the names of parameterised tests.
std::string driverName(const ::testing::TestParamInfo<Driver>& info);

// A PostgreSQL connection of "host=... port=... user=... dbname=...".
qor::DataSource postgresSource(const QString& text);
// The connection QORFIRE_TEST_PGSQL names (to its template database), or
// none.
std::optional<qor::DataSource> postgresServer();

// A connection of the test's own, named `name`, to the database of a data
// source (a core's belongs to its thread), opened; its lastError says why
// when it is not. Remove it with QSqlDatabase::removeDatabase.
QSqlDatabase ownConnection(const qor::DataSource& source, const QString& name);

class TestDatabase
{
public:
    TestDatabase() = default;
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Makes the database: on SQLite the file `file` of the demo data, on
    // PostgreSQL a new database of the template on `server` (the test's
    // cluster when none is given) with the demo data. False with the reason.
    bool create(Driver driver, const QString& file, int devices, QString* error,
        std::optional<qor::DataSource> server = std::nullopt);

    Driver driver() const { return m_driver; }
    const qor::DataSource& source() const { return m_source; }

    // A column that orders the syslog rows as they were written.
    QString writtenOrder() const { return m_driver == Driver::Sqlite ? "rowid" : "seq"; }
    // Statements that make the database refuse syslog rows for which the
    // SQL condition `when` (on new.content or content) holds, named `name`,
    // and that take the rule away again.
    QString refuseRowsStatement(const QString& name, const QString& condition) const;
    QString dropRefusalStatement(const QString& name) const;

    // Another connection to the same database, named `name` (remove it with
    // QSqlDatabase::removeDatabase when done).
    QSqlDatabase openOther(const QString& name) const;

private:
    Driver m_driver = Driver::Sqlite;
    qor::DataSource m_source;
    qor::DataSource m_server;
    QString m_created;
};

} // namespace coretest
