#pragma once

#include "CDeviceEventInfo.h"
#include "CSystemEventInfo.h"

#include <QString>

// Where a connection window raises the server's messages: the control
// object that owns it passes them on to its sinks.
class IFireEventTarget
{
public:
    virtual void FireSystemEvent(const CSystemEventInfo& info) = 0;
    virtual void FireDeviceEvent(const CDeviceEventInfo& info) = 0;
    virtual void FireCommandEvent(short nControllerId, const QString& text, long lValue) = 0;
    virtual void FireSyslogEvent(const QString& user, const QString& action, const QString& content,
        const QString& controller, const QString& atime)
        = 0;
    virtual void FireBeamInformationEvent(const QString& content) = 0;

protected:
    ~IFireEventTarget() = default;
};
