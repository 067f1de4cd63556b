#pragma once

#include "SqlRecordset.h"

#include <QSqlDatabase>
#include <QString>

// The device view RuntimeQuery: one row per device with its zone's
// description. Every column is used and must be there; columns are bound by
// name.
class CRuntimeQuery : public qor::SqlRecordset
{
public:
    static constexpr char DefaultSql[] = "select * from RuntimeQuery";

    explicit CRuntimeQuery(const QSqlDatabase& db);

    bool Open(const QString& sql = QString::fromLatin1(DefaultSql)) { return OpenQuery(sql); }

    // The current row.
    int m_ControllerID = 0;
    // Three digits of zone, three of device; kept as text for the zeros.
    QString m_DeviceNumber;
    int m_DeviceType = 0;
    QString m_DeviceTypeName;
    int m_OneCode = 0;
    int m_LoopNumber = 0;
    int m_ZoneNumber = 0;
    int m_DevProperty = 0;
    QString m_Description;
    QString m_ZoneDescription;

private:
    void fetch() override;
};
