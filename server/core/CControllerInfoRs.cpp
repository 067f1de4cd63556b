#include "CControllerInfoRs.h"

#include <QSqlError>

namespace {

// Bound names: the required ones first, then the optional ones, in the
// order fetch() reads them.
enum Column {
    ControllerID,
    ControllerType,
    ID,
    StartZone,
    Net,
    MachineType,
    LinkageFlag,
    TotalBranch,
    TotalLoop,
    TotalDev,
    TotalRepeater,
    TotalNode,
    TotalEquNormal,
    TotalEquGas,
    TotalZone,
    MasterController,
    Description,
    ControllerName,
};

const QStringList RequiredColumns = {
    QStringLiteral("ControllerID"),
    QStringLiteral("ControllerType"),
    QStringLiteral("ID"),
    QStringLiteral("StartZone"),
    QStringLiteral("Net"),
};
const QStringList OptionalColumns = {
    QStringLiteral("MachineType"),
    QStringLiteral("LinkageFlag"),
    QStringLiteral("TotalBranch"),
    QStringLiteral("TotalLoop"),
    QStringLiteral("TotalDev"),
    QStringLiteral("TotalRepeater"),
    QStringLiteral("TotalNode"),
    QStringLiteral("TotalEquNormal"),
    QStringLiteral("TotalEquGas"),
    QStringLiteral("TotalZone"),
    QStringLiteral("MasterController"),
    QStringLiteral("Description"),
    QStringLiteral("ControllerName"),
};

} // namespace

CControllerInfoRs::CControllerInfoRs(const QSqlDatabase& db)
    : m_db(db)
{
}

bool CControllerInfoRs::Open(const QString& sql)
{
    Close();
    m_lastError.clear();
    m_query = QSqlQuery(m_db);
    m_query.setForwardOnly(true);
    if (!m_query.exec(sql)) {
        m_lastError = m_query.lastError().text();
        return false;
    }
    if (!m_columns.bind(m_query, RequiredColumns, OptionalColumns)) {
        m_lastError = QStringLiteral("ControllerInfo lacks the columns %1").arg(m_columns.missing().join(", "));
        m_query.finish();
        return false;
    }
    m_open = true;
    MoveNext();
    return true;
}

void CControllerInfoRs::MoveNext()
{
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

void CControllerInfoRs::fetch()
{
    const auto i = [this](Column c) { return m_columns.intValue(m_query, c); };
    m_ControllerID = i(ControllerID);
    m_ControllerType = i(ControllerType);
    m_ID = i(ID);
    m_StartZone = i(StartZone);
    m_Net = m_columns.boolValue(m_query, Net);
    m_MachineType = i(MachineType);
    m_LinkageFlag = i(LinkageFlag);
    m_TotalBranch = i(TotalBranch);
    m_TotalLoop = i(TotalLoop);
    m_TotalDev = i(TotalDev);
    m_TotalRepeater = i(TotalRepeater);
    m_TotalNode = i(TotalNode);
    m_TotalEquNormal = i(TotalEquNormal);
    m_TotalEquGas = i(TotalEquGas);
    m_TotalZone = i(TotalZone);
    m_MasterController = m_columns.boolValue(m_query, MasterController);
    m_Description = m_columns.textValue(m_query, Description);
    m_ControllerName = m_columns.textValue(m_query, ControllerName);
}

void CControllerInfoRs::Close()
{
    m_query.finish();
    m_query = QSqlQuery();
    m_open = false;
    m_eof = true;
}
