#pragma once

#include <QString>

// The live state of one device, as the clients receive it.
class CDeviceStatus
{
public:
    short m_nController = 0;   // the panel address the device belongs to
    QString m_strDeviceId;     // 3 digits zone, 3 digits device, 2 digits type
    QString m_strEventText;    // time of the last change, then the description
    QString m_strDescription;  // location text
    short m_wStatus = 0;       // status bits (qor::proto::DEVICE_STATUS_*)
    QString m_strTypeText;     // "%02u-%s" of type and type name
    QString m_strZoneText;     // "%03u-%s" of zone and zone description, or a marker
    QString m_strLoopCode;     // "%03u-%03u" of loop and code on the loop
    short m_nDevProperty = 0;  // passed to the clients unchanged

    // Key in the device table: the device id followed by "%03d" of the panel.
    QString Key() const { return KeyOf(m_strDeviceId, m_nController); }
    static QString KeyOf(const QString& deviceId, int panel)
    {
        return deviceId + QStringLiteral("%1").arg(panel, 3, 10, QLatin1Char('0'));
    }
};
