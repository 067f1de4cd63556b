#pragma once

#include "SqlColumnBinding.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace qor {

// A read-only recordset over one query: opens it forward only, binds its
// columns by name, and steps row by row. A derived class copies the current
// row into its fields in fetch(), reading the bound columns in the order
// they were named (required first, then optional).
class SqlRecordset
{
public:
    virtual ~SqlRecordset() = default;

    bool IsOpen() const { return m_open; }
    // True past the last row (and when not open).
    bool IsEOF() const { return m_eof; }
    void MoveNext();
    void Close();
    // Why Open failed, or why the rows ended early (empty otherwise).
    QString GetLastError() const { return m_lastError; }

protected:
    // `source` names the table or view in the error for missing columns.
    SqlRecordset(const QSqlDatabase& db, QString source, QStringList required, QStringList optional = {});

    // Runs the query and moves to its first row. False (with GetLastError)
    // when it fails or a required column is missing.
    bool OpenQuery(const QString& sql);
    virtual void fetch() = 0;

    int intColumn(int n) const { return m_columns.intValue(m_query, n); }
    bool boolColumn(int n) const { return m_columns.boolValue(m_query, n); }
    QString textColumn(int n) const { return m_columns.textValue(m_query, n); }

private:
    QSqlDatabase m_db;
    QString m_source;
    QStringList m_required;
    QStringList m_optional;
    QSqlQuery m_query;
    SqlColumnBinding m_columns;
    bool m_open = false;
    bool m_eof = true;
    QString m_lastError;
};

} // namespace qor
