/*
 * Runs read queries against the plan database through one named Qt SQL connection per instance.
 * OpenDb takes the data source from the registry and OpenDbFile takes a given file; both go
 * through openSource, which closes any earlier connection, checks the driver and the file, and
 * keeps the failure text in m_lastError. OpenRecordSet runs a DbQuery with positional values and
 * copies every row into the Recordset. It shows any error in a message box. The static query
 * builders pair SQL text with the values for its placeholders.
 */
#include "ClsDatabase.h"

#include "DataSource.h"
#include "MessageBox.h"
#include "ModPublic.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace qor::designer {

namespace {

QString nextConnectionName()
{
    // Qt keys connections by name, so each instance gets its own name; the pre-increment makes the
    // first suffix 1.
    static std::atomic<int> counter { 0 };
    return QStringLiteral("qorfire-designer-db-%1").arg(++counter);
}

} // namespace

QVariant Recordset::Fields(const QString& column) const
{
    // Past the last row, or on an empty set, the result is an invalid QVariant.
    if (atEnd())
        return {};
    return m_rows.at(m_pos).value(column);
}

ClsDatabase::ClsDatabase(ModLng texts)
    : m_connectionName(nextConnectionName())
    , m_texts(std::move(texts))
{
}

ClsDatabase::~ClsDatabase()
{
    CloseDb();
    // The connection is closed first and then its name is dropped from Qt's list, so no later
    // instance meets it.
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool ClsDatabase::OpenDb(QString& dbPath)
{
    const DataSource source = DataSource::fromRegistry();
    // The out parameter is set even when opening fails, so the caller can still report the path.
    dbPath = source.databaseName;
    return openSource(source);
}

bool ClsDatabase::OpenDbFile(const QString& file)
{
    DataSource source;
    source.databaseName = file;
    return openSource(source);
}

bool ClsDatabase::openSource(const DataSource& source)
{
    CloseDb();
    // Clearing here keeps an earlier failure from being reported for this attempt.
    m_lastError.clear();
    if (!QSqlDatabase::isDriverAvailable(source.driver)) {
        m_lastError = m_texts.mc_StrDbNoDriver.arg(source.driver);
        return false;
    }
    // Opening a missing SQLite file would make a new, empty database.
    if (source.isSqlite() && !QFileInfo(source.databaseName).isFile()) {
        m_lastError = m_texts.mc_StrDbNoFile.arg(source.databaseName);
        return false;
    }
    // A connection already registered under this name is reused without opening it, and only its
    // settings are replaced.
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(source.driver, m_connectionName);
    db.setDatabaseName(source.databaseName);
    db.setHostName(source.host);
    db.setPort(source.port);
    db.setUserName(source.user);
    db.setPassword(source.password);
    // Read-only and shared: the server goes on writing its log meanwhile. A
    // short wait rides over the moment the server commits.
    if (source.isSqlite())
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
    if (!db.open()) {
        m_lastError = db.lastError().text();
        return false;
    }
    return true;
}

bool ClsDatabase::CloseDb()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    return true;
}

bool ClsDatabase::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

int ClsDatabase::OpenRecordSet(const DbQuery& query, Recordset& rs)
{
    rs.Close();
    QString error;
    if (!isOpen()) {
        // The reason the last open failed is preferred over the generic not-open text.
        error = m_lastError.isEmpty() ? m_texts.mc_StrDbNotOpen : m_lastError;
    } else {
        QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
        q.setForwardOnly(true);
        if (!q.prepare(query.text)) {
            error = q.lastError().text();
        } else {
            // Values are bound in list order, one for each '?' in the text, left to right.
            for (const QVariant& v : query.values)
                q.addBindValue(v);
            if (!q.exec()) {
                error = q.lastError().text();
            } else {
                while (q.next())
                    rs.m_rows.append(q.record());
                // An error during fetching shows up only after the loop, so it is checked here.
                if (q.lastError().isValid())
                    error = q.lastError().text();
            }
        }
    }
    if (!error.isEmpty()) {
        // Rows already fetched are dropped, so an error and an empty result both return 0.
        rs.Close();
        MessageBox(error, m_texts.gc_StrMsgTitle, MB_OK | MB_ICONERROR);
        return 0;
    }
    return rs.RecordCount();
}

DbQuery ClsDatabase::PanelsQuery()
{
    return { QStringLiteral("select * from controllerinfo order by id"), {} };
}

DbQuery ClsDatabase::StartZoneQuery()
{
    return { QStringLiteral("select * from ControllerInfo "), {} };
}

DbQuery ClsDatabase::PanelQuery(int controllerId)
{
    return { QStringLiteral("select * from Controllerinfo where ControllerID = ?"), { controllerId } };
}

DbQuery ClsDatabase::ZonesQuery(int controllerId)
{
    return { QStringLiteral("select * from zoneinfo where controllerid = ? order by zonenumber"), { controllerId } };
}

DbQuery ClsDatabase::LoopsQuery(int controllerId)
{
    return { QStringLiteral("select * from loopinfo where controllerid = ? order by loopnumber"), { controllerId } };
}

DbQuery ClsDatabase::DevicesQuery(int controllerId, std::optional<int> loop, std::optional<int> zone)
{
    // Devices in zone 0 are always excluded. The optional filters are appended in the same order
    // as their values: loop 2 alone gives values { controllerId, 2 }.
    DbQuery q { QStringLiteral("select * from deviceinfo where controllerid = ? and zonenumber<>0 "),
        { controllerId } };
    if (loop) {
        q.text += QStringLiteral(" and loopnumber = ?");
        q.values << *loop;
    }
    if (zone) {
        q.text += QStringLiteral(" and zonenumber = ?");
        q.values << *zone;
    }
    q.text += QStringLiteral(" order by devicenumber");
    return q;
}

} // namespace qor::designer
