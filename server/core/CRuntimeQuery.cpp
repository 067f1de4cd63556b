/*
 * Binds the RuntimeQuery view to CRuntimeQuery. The constructor gives the base recordset the
 * view's name and its column names. fetch then copies the current row into the public fields: the
 * device number and the two descriptions are read as text, and every other column as an integer.
 */
#include "CRuntimeQuery.h"

namespace {

// Each enumerator is the position of its name in Columns, so the two lists must keep the same
// order.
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
    : SqlRecordset(db, QStringLiteral("RuntimeQuery"), Columns)
{
}

void CRuntimeQuery::fetch()
{
    m_ControllerID = intColumn(ControllerID);
    m_DeviceNumber = textColumn(DeviceNumber);
    m_DeviceType = intColumn(DeviceType);
    m_DeviceTypeName = textColumn(DeviceTypeName);
    m_OneCode = intColumn(OneCode);
    m_LoopNumber = intColumn(LoopNumber);
    m_ZoneNumber = intColumn(ZoneNumber);
    m_DevProperty = intColumn(DevProperty);
    m_Description = textColumn(Description);
    m_ZoneDescription = textColumn(ZoneDescription);
}
