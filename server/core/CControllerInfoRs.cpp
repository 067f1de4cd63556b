/*
 * Reads rows of the ControllerInfo table into the recordset's public fields. The constructor hands
 * the required and optional column names to SqlRecordset, and fetch copies the current row by the
 * Column index of each name, as ints, bools or text.
 */
#include "CControllerInfoRs.h"

namespace {

// Bound names: the required ones first, then the optional ones, in the
// order fetch() reads them.
enum Column {
    // Each value lines up with its name's position in RequiredColumns followed by OptionalColumns:
    // ControllerID is 0, Net is 4 and MachineType, the first optional one, is 5.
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

// A table lacking any of these five fails the open; the optional ones read as 0 or empty.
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
    : SqlRecordset(db, QStringLiteral("ControllerInfo"), RequiredColumns, OptionalColumns)
{
}

void CControllerInfoRs::fetch()
{
    // Shorthand for the integer reads below.
    const auto i = [this](Column c) { return intColumn(c); };
    m_ControllerID = i(ControllerID);
    m_ControllerType = i(ControllerType);
    m_ID = i(ID);
    m_StartZone = i(StartZone);
    // Net and MasterController are read as booleans, not as numbers.
    m_Net = boolColumn(Net);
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
    m_MasterController = boolColumn(MasterController);
    // Only Description and ControllerName are read as text.
    m_Description = textColumn(Description);
    m_ControllerName = textColumn(ControllerName);
}
