#pragma once

#include "ModLng.h"

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <optional>

namespace qor {
struct DataSource;
}

namespace qor::designer {

// The rows of one query, copied when it is opened, read by column name
// (letter case does not matter) from the first row on.
class Recordset
{
public:
    int RecordCount() const { return int(m_rows.size()); }
    bool atEnd() const { return m_pos >= m_rows.size(); }
    void MoveNext() { ++m_pos; }
    // The column of the current row; an invalid QVariant when there is no
    // such column or no current row.
    QVariant Fields(const QString& column) const;
    void Close()
    {
        m_rows.clear();
        m_pos = 0;
    }

private:
    friend class ClsDatabase;
    QList<QSqlRecord> m_rows;
    qsizetype m_pos = 0;
};

// A query text with the values bound to its placeholders.
struct DbQuery {
    QString text;
    QVariantList values;
};

// The designer's connection to the fire-system database. The designer only
// reads: the database is opened read-only and shared, so the server keeps
// writing its log while the designer runs. By default it is the SQLite file
// of the program folder; the data source "QorFire" of the registry stand-in
// may name another Qt SQL driver and database.
class ClsDatabase
{
public:
    // `texts`: the language of the box that shows a failed query.
    explicit ClsDatabase(ModLng texts = ModLng::english());
    ~ClsDatabase();
    ClsDatabase(const ClsDatabase&) = delete;
    ClsDatabase& operator=(const ClsDatabase&) = delete;

    // Closes an open connection, sets dbPath to the database and opens it.
    // A database file that does not exist is an error: nothing is created.
    bool OpenDb(QString& dbPath);
    // Opens the given SQLite file the same way (tools that are pointed at a
    // database file rather than a program folder).
    bool OpenDbFile(const QString& file);
    bool CloseDb();
    bool isOpen() const;
    QString lastError() const { return m_lastError; }

    // Runs the query into the recordset and gives its number of rows. On a
    // failure the database's error text is shown in a message box and 0
    // given.
    int OpenRecordSet(const DbQuery& query, Recordset& rs);
    static void CloseRecordSet(Recordset& rs) { rs.Close(); }

    // The designer's queries. Numbers are bound, never pasted into the text.
    static DbQuery PanelsQuery(); // every panel, by address
    static DbQuery StartZoneQuery(); // every panel
    static DbQuery PanelQuery(int controllerId); // one panel by its database key
    static DbQuery ZonesQuery(int controllerId);
    static DbQuery LoopsQuery(int controllerId);
    static DbQuery DevicesQuery(
        int controllerId, std::optional<int> loop = std::nullopt, std::optional<int> zone = std::nullopt);

private:
    bool openSource(const DataSource& source);

    QString m_connectionName;
    ModLng m_texts;
    QString m_lastError;
};

} // namespace qor::designer
