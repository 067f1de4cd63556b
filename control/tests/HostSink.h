#pragma once

#include "CFireApiEventSink.h"

#include <QStringList>

// A host's sink that records each event as one short line of text:
// "system PANEL TYPE VALUE", "device PANEL ID STATUS", "command PANEL TEXT
// RESULT" and "syslog ACTION CONTROLLER".
class HostSink : public CFireApiEventSink
{
public:
    QStringList events;
    QStringList devices; // the ids of the device events, in order
    int syslogRows = 0;

    HRESULT OnFireSystemEvent(short id, short type, std::int32_t value) override
    {
        events << QStringLiteral("system %1 %2 %3").arg(id).arg(type).arg(value);
        return qor::com::S_OK;
    }
    HRESULT OnFireDeviceEvent(short id, const QString& device, const QString&, short status, const QString&,
        const QString&, const QString&, short) override
    {
        events << QStringLiteral("device %1 %2 %3").arg(id).arg(device).arg(status);
        devices << device;
        return qor::com::S_OK;
    }
    HRESULT OnFireCommandEvent(short id, const QString& text, std::int32_t value) override
    {
        events << QStringLiteral("command %1 %2 %3").arg(id).arg(text).arg(value);
        return qor::com::S_OK;
    }
    HRESULT OnFireSyslogEvent(
        const QString&, const QString& action, const QString&, const QString& controller, const QString&) override
    {
        events << QStringLiteral("syslog %1 %2").arg(action, controller);
        ++syslogRows;
        return qor::com::S_OK;
    }

    bool has(const QString& event) const { return events.contains(event); }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& e : events)
            n += e.startsWith(prefix) ? 1 : 0;
        return n;
    }
};
