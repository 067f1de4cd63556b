#pragma once

#include <QSqlDatabase>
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
    bool isSqlite() const { return driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0; }
};

// One connection to the fire-system database, kept from open to close. The
// recordsets made on it must be gone before this object is.
class FireDatabase
{
public:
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
