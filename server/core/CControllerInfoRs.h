#pragma once

#include "SqlRecordset.h"

#include <QSqlDatabase>
#include <QString>

#include <cstdint>

// The panel table ControllerInfo, read row by row. Columns are bound by
// name. The columns the server uses (ControllerID, ControllerType, ID,
// StartZone, Net) must be there; the others read as 0 or empty when a table
// lacks them.
class CControllerInfoRs : public qor::SqlRecordset
{
public:
    // At start-up, for the panel records and zone ranges.
    static constexpr char ByStartZoneDesc[] = "select * from ControllerInfo order by StartZone DESC";
    // On the first run, for the first link.
    static constexpr char ByControllerIdAsc[] = "select * from ControllerInfo order by ControllerID ASC";

    explicit CControllerInfoRs(const QSqlDatabase& db);

    // Runs the query and moves to its first row. False (with GetLastError)
    // when it fails or a required column is missing.
    bool Open(const QString& sql = QString::fromLatin1(ByStartZoneDesc)) { return OpenQuery(sql); }

    // The current row.
    int m_ControllerID = 0;
    int m_ControllerType = 0;
    int m_MachineType = 0;
    int m_LinkageFlag = 0;
    int m_TotalBranch = 0;
    int m_TotalLoop = 0;
    int m_TotalDev = 0;
    int m_TotalRepeater = 0;
    int m_TotalNode = 0;
    int m_TotalEquNormal = 0;
    int m_TotalEquGas = 0;
    int m_TotalZone = 0;
    bool m_MasterController = false;
    QString m_Description;
    QString m_ControllerName;
    std::int32_t m_ID = 0;
    std::int32_t m_StartZone = 0;
    bool m_Net = false;

private:
    void fetch() override;
};
