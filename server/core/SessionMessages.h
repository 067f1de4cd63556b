#pragma once

#include "CDeviceStatus.h"
#include "CNetMessage.h"
#include "CSyslogItem.h"
#include "MessageIds.h"

#include <QString>

// The messages the server sends its logged-in clients, each with the value
// types of the protocol.
namespace qor::session {

// [short panel, string text, long result]
inline CNetMessage commandResult(int panel, const QString& text, long result)
{
    CNetMessage m(proto::MSG_COMMAND_RESULT);
    m.AddValue(short(panel));
    m.AddValue(text);
    m.AddValue(long(result));
    return m;
}

// [short panel, short type, long value]
inline CNetMessage systemStatus(int panel, short type, long value)
{
    CNetMessage m(proto::MSG_SYSTEM_STATUS);
    m.AddValue(short(panel));
    m.AddValue(short(type));
    m.AddValue(long(value));
    return m;
}

// A device record as stored, with the device id given (the stream may send
// it with network-wide zone digits).
inline CNetMessage deviceState(const CDeviceStatus& device, const QString& deviceId)
{
    CNetMessage m(proto::MSG_DEVICE_STATE);
    m.AddValue(short(device.m_nController));
    m.AddValue(deviceId);
    m.AddValue(device.EventText());
    m.AddValue(short(device.m_wStatus));
    m.AddValue(device.m_strTypeText);
    m.AddValue(device.m_strZoneText);
    m.AddValue(device.LoopCodeText());
    m.AddValue(short(device.m_nDevProperty));
    return m;
}

// A group event (a zone, the sounders, every device) as it goes to the
// clients: a record of no device, its status the event code, marked "star".
inline CNetMessage groupEvent(int panel, const QString& pattern, int code, const QString& time)
{
    CDeviceStatus device;
    device.m_nController = short(panel);
    device.SetChanged(time);
    device.m_wStatus = short(code);
    device.m_strZoneText = QStringLiteral("star");
    return deviceState(device, pattern);
}

// [user, action, content, controller, time]
inline CNetMessage syslogRow(const CSyslogItem& item)
{
    CNetMessage m(proto::MSG_SYSLOG_ROW);
    m.AddValue(item.m_strUser);
    m.AddValue(item.m_strAction);
    m.AddValue(item.m_strContent);
    m.AddValue(item.m_strController);
    m.AddValue(item.m_strTime);
    return m;
}

inline CNetMessage fileTransfer(const QString& name, const char* kind)
{
    CNetMessage m(proto::MSG_FILE_TRANSFER);
    m.AddValue(name);
    m.AddValue(kind);
    return m;
}

} // namespace qor::session
