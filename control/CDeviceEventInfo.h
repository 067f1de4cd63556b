#pragma once

#include <QString>

// The eight values of a device-state message, in their order.
struct CDeviceEventInfo {
    short nControllerId = 0;
    QString strDeviceId;
    QString strDescription;
    short nStatus = 0;
    QString strDeviceTypeName;
    QString strZoneDescription;
    QString strDeviceLoopCode;
    short nDevProperty = 0;
};
