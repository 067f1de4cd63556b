#include "CRuntimeQuery.h"

#include <QSqlError>

namespace {

enum Column {
    ControllerID,
    DeviceNumber,
    DeviceType,
    DeviceTypeName,
    OneCode,
    LoopNumber,
    ZoneNumber,
    DevProperty,
    Description,
    ZoneDescription,
};

const QStringList Columns = {
    QStringLiteral("ControllerID"),
    QStringLiteral("DeviceNumber"),
    QStringLiteral("DeviceType"),
    QStringLiteral("DeviceTypeName"),
    QStringLiteral("OneCode"),
    QStringLiteral("LoopNumber"),
    QStringLiteral("ZoneNumber"),
    QStringLiteral("DevProperty"),
    QStringLiteral("Description"),
    QStringLiteral("ZoneDescription"),
};

} // namespace

CRuntimeQuery::CRuntimeQuery(const QSqlDatabase& db)
    : m_db(db)
{
}

bool CRuntimeQuery::Open(const QString& sql)
{
    Close();
    m_lastError.clear();
    m_query = QSqlQuery(m_db);
    m_query.setForwardOnly(true);
    if (!m_query.exec(sql)) {
        m_lastError = m_query.lastError().text();
        return false;
    }
    if (!m_columns.bind(m_query, Columns)) {
        m_lastError = QStringLiteral("RuntimeQuery lacks the columns %1").arg(m_columns.missing().join(", "));
        m_query.finish();
        return false;
    }
    m_open = true;
    MoveNext();
    return true;
}

void CRuntimeQuery::MoveNext()
{
    if (!m_open || !m_query.next()) {
        // A failure while reading ends the rows too; GetLastError tells.
        if (m_open && m_query.lastError().isValid())
            m_lastError = m_query.lastError().text();
        m_eof = true;
        return;
    }
    m_eof = false;
    m_ControllerID = m_columns.intValue(m_query, ControllerID);
    m_DeviceNumber = m_columns.textValue(m_query, DeviceNumber);
    m_DeviceType = m_columns.intValue(m_query, DeviceType);
    m_DeviceTypeName = m_columns.textValue(m_query, DeviceTypeName);
    m_OneCode = m_columns.intValue(m_query, OneCode);
    m_LoopNumber = m_columns.intValue(m_query, LoopNumber);
    m_ZoneNumber = m_columns.intValue(m_query, ZoneNumber);
    m_DevProperty = m_columns.intValue(m_query, DevProperty);
    m_Description = m_columns.textValue(m_query, Description);
    m_ZoneDescription = m_columns.textValue(m_query, ZoneDescription);
}

void CRuntimeQuery::Close()
{
    m_query.finish();
    m_query = QSqlQuery();
    m_open = false;
    m_eof = true;
}
