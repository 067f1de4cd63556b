// Makes the fire-system database on a PostgreSQL server for a site whose
// machines share it (scripts/pgdatabase.sh runs it with the repository's
// schema files):
//   qor-pg-database --role NAME --database NAME [--password-file FILE | -]
//                   --schema FILE [--schema FILE ...] [--from SQLITE_FILE]
// 0. What it would refuse is found before anything is changed: with --from,
//    an SQLite file without the panel tables, or a database whose panel
//    tables already hold rows.
// 1. As a PostgreSQL administrator, reached through the usual libpq settings
//    (PGHOST, PGPORT, PGUSER, the password from PGPASSFILE or ~/.pgpass;
//    PGDATABASE, else "postgres"): the login role with the password (made, or
//    given the new password when it exists) and the database owned by it.
// 2. As that role (on PGHOST, else localhost): the schema files, in order,
//    when the database has no system log table yet.
// 3. With --from: the panel tables (ControllerInfo, zoneinfo, loopinfo,
//    deviceinfo) of an SQLite database copied in one transaction, into
//    tables that hold no rows yet.
// Every value from outside reaches SQL as a bound value; names go into the
// statements through the server's own quoting (format with %I and %L). The
// role's password leaves this program only as its SCRAM-SHA-256 verifier, so
// no statement text (which the server may log) holds it.
#include "DemoDatabase.h"
#include "PasswordHash.h"
#include "PasswordInput.h"
#include "ProgramFolder.h"
#include "ProgramOptions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>

namespace {

constexpr const char* PanelTables[] = { "ControllerInfo", "zoneinfo", "loopinfo", "deviceinfo" };

struct Failure {
    QString text;
};

void say(const QString& text)
{
    std::printf("qor-pg-database: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The role's password as PostgreSQL stores it for SCRAM-SHA-256
// authentication (RFC 5802, RFC 7677). The client normalises a password
// with SASLprep before it proves it; printable ASCII is left as it is, which
// is why only such passwords are taken.
QString scramVerifier(const QString& password)
{
    constexpr int iterations = 4096;
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    const QByteArray salted
        = qor::pbkdf2Sha256(password.toUtf8(), salt, iterations, 32);
    const QByteArray clientKey
        = QMessageAuthenticationCode::hash(QByteArrayLiteral("Client Key"), salted, QCryptographicHash::Sha256);
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey
        = QMessageAuthenticationCode::hash(QByteArrayLiteral("Server Key"), salted, QCryptographicHash::Sha256);
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
            QString::fromLatin1(serverKey.toBase64()));
}

bool printableAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw Failure { query.lastError().text() };
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec())
        throw Failure { query.lastError().text() };
    return query;
}

bool exists(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query = run(db, sql, values);
    return query.next();
}

// A statement that takes names (which no parameter can stand for): the
// server puts it together from bound values with its own quoting.
void runComposed(QSqlDatabase& db, const QString& format, const QVariantList& values)
{
    QSqlQuery composed = run(db, QStringLiteral("SELECT format(%1)").arg(format), values);
    if (!composed.next())
        throw Failure { QStringLiteral("no statement from %1").arg(format) };
    QSqlQuery query(db);
    if (!query.exec(composed.value(0).toString()))
        throw Failure { query.lastError().text() };
}

// libpq's reason alone does not tell an installer where the administrator's
// password was looked for.
QString withAdminHint(const QString& reason)
{
    if (!reason.contains(QLatin1String("no password supplied")))
        return reason;
    return reason
        + QStringLiteral(" (the PostgreSQL administrator's password is read from ~/.pgpass, a line "
                         "HOST:PORT:*:USER:PASSWORD of mode 0600, or from the file PGPASSFILE names; as the user "
                         "postgres on the database machine itself none is needed)");
}

QSqlDatabase open(const QString& name, const QString& driver, const QString& database, const QString& host,
    const QString& user, const QString& password)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    db.setDatabaseName(database);
    db.setHostName(host);
    db.setUserName(user);
    db.setPassword(password);
    if (driver == QLatin1String("QPSQL"))
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    else
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        throw Failure {
            QStringLiteral("cannot connect to %1: %2").arg(database, withAdminHint(db.lastError().text()))
        };
    return db;
}

bool databaseExists(QSqlDatabase& admin, const QString& database)
{
    return exists(admin, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), { database });
}

// The refusals of a run, found before it changes anything: with --from, an
// SQLite file without the panel tables, or panel tables of the database
// that already hold rows (a second run with the same --from, say).
void checkBeforeChanging(QSqlDatabase& admin, const QString& database, const QString& sqliteFile)
{
    if (sqliteFile.isEmpty())
        return;
    if (!QFileInfo(sqliteFile).isFile())
        throw Failure { QStringLiteral("%1 is not a database file").arg(sqliteFile) };
    {
        QSqlDatabase source = open(QStringLiteral("check-source"), QStringLiteral("QSQLITE"), sqliteFile, {}, {}, {});
        for (const char* table : PanelTables) {
            if (source.record(QLatin1String(table)).isEmpty())
                throw Failure {
                    QStringLiteral("%1 has no table %2: nothing is changed").arg(sqliteFile, QLatin1String(table))
                };
        }
    }
    if (!databaseExists(admin, database))
        return;
    QSqlDatabase target = open(QStringLiteral("check"), QStringLiteral("QPSQL"), database, {}, {}, {});
    for (const char* table : PanelTables) {
        const QString name = QString::fromLatin1(table).toLower();
        if (!exists(target,
                QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                               "AND table_name = ?"),
                { name }))
            continue;
        QSqlQuery count = run(target, QStringLiteral("SELECT count(*) FROM %1").arg(name));
        if (count.next() && count.value(0).toLongLong() > 0)
            throw Failure { QStringLiteral("the table %1 of the database %2 already holds rows: nothing is changed "
                                           "(without --from the role gets its new password)")
                                .arg(QLatin1String(table), database) };
    }
}

void makeRoleAndDatabase(QSqlDatabase& db, const QString& role, const QString& database, const QString& password)
{
    const QVariantList roleAndVerifier { role, scramVerifier(password) };
    if (exists(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), { role })) {
        runComposed(db, QStringLiteral("'ALTER ROLE %I WITH LOGIN PASSWORD %L', ?::text, ?::text"), roleAndVerifier);
        say(QStringLiteral("the role %1 has the new password").arg(role));
    } else {
        runComposed(db, QStringLiteral("'CREATE ROLE %I WITH LOGIN PASSWORD %L', ?::text, ?::text"), roleAndVerifier);
        say(QStringLiteral("the role %1 is made").arg(role));
    }
    if (databaseExists(db, database)) {
        say(QStringLiteral("the database %1 is there").arg(database));
    } else {
        runComposed(db,
            QStringLiteral("'CREATE DATABASE %I OWNER %I ENCODING %L TEMPLATE template0', ?::text, ?::text, ?::text"),
            { database, role, QStringLiteral("UTF8") });
        say(QStringLiteral("the database %1 is made, owned by %2").arg(database, role));
    }
}

void loadSchema(QSqlDatabase& db, const QStringList& files)
{
    if (exists(db,
            QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                           "AND table_name = ?"),
            { QStringLiteral("syslog") })) {
        say(QStringLiteral("the database has its tables already"));
        return;
    }
    if (!db.transaction())
        throw Failure { db.lastError().text() };
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure { QStringLiteral("cannot read %1: %2").arg(name, file.errorString()) };
        QString error;
        if (!qor::demo::executeSqlScript(db, QString::fromUtf8(file.readAll()), &error))
            throw Failure { QStringLiteral("%1: %2").arg(name, error) };
    }
    if (!db.commit())
        throw Failure { db.lastError().text() };
    say(QStringLiteral("the tables are made from %1").arg(files.join(QStringLiteral(", "))));
}

void copyPanelTables(QSqlDatabase& target, const QString& sqliteFile)
{
    if (!QFileInfo(sqliteFile).isFile())
        throw Failure { QStringLiteral("%1 is not a database file").arg(sqliteFile) };
    QSqlDatabase source = open(QStringLiteral("source"), QStringLiteral("QSQLITE"), sqliteFile, {}, {}, {});
    for (const char* table : PanelTables) {
        QSqlQuery count = run(target, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
        if (count.next() && count.value(0).toLongLong() > 0)
            throw Failure {
                QStringLiteral("the table %1 already holds rows: nothing is copied").arg(QLatin1String(table))
            };
    }
    if (!target.transaction())
        throw Failure { target.lastError().text() };
    QStringList copied;
    for (const char* table : PanelTables) {
        // The columns both tables have, named as this schema names them; a
        // column the older file lacks takes its default.
        const QSqlRecord from = source.record(QLatin1String(table));
        const QSqlRecord to = target.record(QString::fromLatin1(table).toLower());
        if (from.isEmpty())
            throw Failure { QStringLiteral("%1 has no table %2").arg(sqliteFile, QLatin1String(table)) };
        QStringList sourceColumns, targetColumns, marks;
        for (int i = 0; i < to.count(); ++i) {
            for (int j = 0; j < from.count(); ++j) {
                if (from.fieldName(j).compare(to.fieldName(i), Qt::CaseInsensitive) != 0)
                    continue;
                sourceColumns << source.driver()->escapeIdentifier(from.fieldName(j), QSqlDriver::FieldName);
                targetColumns << target.driver()->escapeIdentifier(to.fieldName(i), QSqlDriver::FieldName);
                marks << QStringLiteral("?");
            }
        }
        QSqlQuery rows = run(source,
            QStringLiteral("SELECT %1 FROM %2").arg(sourceColumns.join(QLatin1Char(',')), QLatin1String(table)));
        QSqlQuery insert(target);
        if (!insert.prepare(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(QLatin1String(table), targetColumns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
            throw Failure { insert.lastError().text() };
        qint64 n = 0;
        while (rows.next()) {
            for (int i = 0; i < marks.size(); ++i)
                insert.bindValue(i, rows.value(i));
            if (!insert.exec())
                throw Failure { QStringLiteral("%1: %2").arg(QLatin1String(table), insert.lastError().text()) };
            ++n;
        }
        copied << QStringLiteral("%1 rows of %2").arg(n).arg(QLatin1String(table));
    }
    if (!target.commit())
        throw Failure { target.lastError().text() };
    say(QStringLiteral("copied from %1: %2").arg(sqliteFile, copied.join(QStringLiteral(", "))));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qor::ProgramOptions usage { QStringLiteral("qor-pg-database"),
        QStringLiteral("usage: qor-pg-database --role NAME --database NAME [--password-file FILE | --password-file -]\n"
                       "                       --schema FILE [--schema FILE ...] [--from SQLITE_FILE]"),
        { QStringLiteral("role"), QStringLiteral("database"), QStringLiteral("password-file"), QStringLiteral("schema"),
            QStringLiteral("from") },
        {}, 0 };
    if (const std::optional<int> status = usage.endStatus(app.arguments()))
        return *status;
    const QStringList args = QCoreApplication::arguments();
    const auto option = [&args](const char* name) { return qor::optionValue(args, QString::fromLatin1(name)); };
    QStringList schemaFiles;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--schema"))
            schemaFiles << args.at(i + 1);
    }
    const QString role = option("role");
    const QString database = option("database");
    if (role.isEmpty() || database.isEmpty() || schemaFiles.isEmpty()) {
        std::fprintf(stderr,
            "usage: qor-pg-database --role NAME --database NAME [--password-file FILE | --password-file -]\n"
            "                       --schema FILE [--schema FILE ...] [--from SQLITE_FILE]\n");
        return 2;
    }
    QString password, error;
    if (!qor::tools::readPassword(
            option("password-file"), QStringLiteral("New password of the role %1: ").arg(role), &password, &error)) {
        std::fprintf(stderr, "qor-pg-database: %s\n", error.toUtf8().constData());
        return 1;
    }
    if (!printableAscii(password)) {
        std::fprintf(stderr, "qor-pg-database: the password may hold letters, digits, blanks and ASCII punctuation\n");
        return 1;
    }
    try {
        QSqlDatabase admin = open(QStringLiteral("admin"), QStringLiteral("QPSQL"),
            qEnvironmentVariable("PGDATABASE", QStringLiteral("postgres")), {}, {}, {});
        checkBeforeChanging(admin, database, option("from"));
        makeRoleAndDatabase(admin, role, database, password);
        QSqlDatabase db = open(QStringLiteral("owner"), QStringLiteral("QPSQL"), database,
            qEnvironmentVariable("PGHOST", QStringLiteral("localhost")), role, password);
        loadSchema(db, schemaFiles);
        if (!option("from").isEmpty())
            copyPanelTables(db, option("from"));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "qor-pg-database: %s\n", failure.text.toUtf8().constData());
        return 1;
    }
    return 0;
}
