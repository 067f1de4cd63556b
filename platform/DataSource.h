#pragma once

#include <QString>

namespace qor {

// Where the fire-system database is. By default the SQLite file
// QorFireSystem.db in the program folder. A site that keeps it elsewhere (a
// database server that several machines share) names it in the data source
// "QorFire" of the registry stand-in: machine scope, key
// SOFTWARE\ODBC\ODBC.INI\QorFire, text values
//   Driver    Qt SQL driver, e.g. "QPSQL" (default "QSQLITE")
//   Database  database name; for SQLite the file (default: the program folder's file)
//   Server    host name
//   Port      port number (optional)
//   UID       user name
//   PWD       password
// Values that are missing or empty keep their defaults.
struct DataSource {
    static constexpr char RegistryKey[] = "SOFTWARE\\ODBC\\ODBC.INI\\QorFire";

    QString driver = QStringLiteral("QSQLITE");
    QString databaseName;
    QString host;
    int port = -1;
    QString user;
    QString password;

    static DataSource fromRegistry();
    // A PostgreSQL connection from libpq's "host=... port=... user=...
    // password=... dbname=..." (the form scripts/pgcluster.sh prints).
    static DataSource fromPostgresText(const QString& text);
    bool isSqlite() const { return driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0; }
};

} // namespace qor
