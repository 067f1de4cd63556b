/*
 * Runs one forward-only query per open and keeps the recordset on a fetched row: OpenQuery closes
 * any earlier query, executes, checks the required columns by name, then steps to the first row;
 * MoveNext hands each row to the derived fetch() and sets EOF past the last row or on a read
 * error.
 */
#include "SqlRecordset.h"

#include <QSqlError>

#include <utility>

namespace qor {

SqlRecordset::SqlRecordset(const QSqlDatabase& db, QString source, QStringList required, QStringList optional)
    : m_db(db)
    , m_source(std::move(source))
    , m_required(std::move(required))
    , m_optional(std::move(optional))
{
}

bool SqlRecordset::OpenQuery(const QString& sql)
{
    // Closing first means a reopen drops the earlier query, and m_open stays false until every
    // check below passes.
    Close();
    m_lastError.clear();
    m_query = QSqlQuery(m_db);
    m_query.setForwardOnly(true);
    if (!m_query.exec(sql)) {
        m_lastError = m_query.lastError().text();
        return false;
    }
    if (!m_columns.bind(m_query, m_required, m_optional)) {
        m_lastError = QStringLiteral("%1 lacks the columns %2").arg(m_source, m_columns.missing().join(", "));
        m_query.finish();
        return false;
    }
    m_open = true;
    // An empty result opens successfully with IsEOF() already true.
    MoveNext();
    return true;
}

void SqlRecordset::MoveNext()
{
    // Before OpenQuery succeeds, or after Close, the query is never stepped.
    if (!m_open || !m_query.next()) {
        // A failure while reading ends the rows too; GetLastError tells.
        if (m_open && m_query.lastError().isValid())
            m_lastError = m_query.lastError().text();
        m_eof = true;
        return;
    }
    m_eof = false;
    fetch();
}

void SqlRecordset::Close()
{
    m_query.finish();
    m_query = QSqlQuery();
    m_open = false;
    m_eof = true;
}

} // namespace qor
