/*
 * Maps the server's command result codes and a device's status bits to the client's language
 * texts. DeviceStatusTextOf builds on GetDeviceStatusText and only replaces its result for
 * supervisory device types. Unknown codes and bit patterns give an empty string, which callers can
 * test for.
 */
#include "ModComm.h"

#include "ClsDevice.h"
#include "MessageIds.h"

namespace qor::monitor {

QString GetCommandResultText(const ModLng& texts, std::int32_t code)
{
    switch (code) {
    case 0:
        return texts.mc_StrSuccessful;
    case 1:
        return texts.mc_StrBusy;
    case 2:
        return texts.mc_StrParamInvalide;
    case 3:
        return texts.mc_StrShakeHandFail;
    case 4:
        return texts.mc_StrQorComError;
    case 5:
        return texts.mc_StrReplyError;
    case 6:
        return texts.mc_StrReplyTimeout;
    case 10:
        return texts.mc_StrRs232Error;
    case 255: // the login has no control right
        return texts.mc_StrNOTCommand;
    default:
        return QString();
    }
}

QString GetDeviceStatusText(const ModLng& texts, int projectType, std::int32_t stat)
{
    using namespace qor::proto;
    if (projectType != 0 && projectType != 1)
        return QString();
    if (stat & DEVICE_STATUS_ISOLATED)
        return texts.mc_StrDisable;
    if (stat & DEVICE_STATUS_FIRE)
        return texts.mc_StrFire;
    // Project type 1 shows a fixed English word that no language file changes.
    if (stat & DEVICE_STATUS_ACTION)
        return projectType == 0 ? texts.mc_StrAction : QStringLiteral("Plant");
    if (stat & DEVICE_STATUS_FAULT)
        return texts.mc_StrFault;
    if (stat & DEVICE_STATUS_STARTED)
        return texts.mc_StrStart;
    // Only bits outside the five checked above are left at this point, so such a status gives an
    // empty text rather than normal.
    if (stat != 0)
        return QString();
    return texts.mc_Strnormal;
}

QString DeviceStatusTextOf(const ModLng& texts, int projectType, const ClsDevice& dev)
{
    using namespace qor::proto;
    const QString text = GetDeviceStatusText(texts, projectType, dev.stat);
    const bool supervisedType = dev.DeviceTypeID >= 41 && dev.DeviceTypeID <= 50;
    // An empty text (unknown project type or bits) and an isolated device keep the plain text, so
    // Supervise never replaces DISABLE.
    if (text.isEmpty() || !supervisedType || (dev.stat & DEVICE_STATUS_ISOLATED))
        return text;
    const bool fire = dev.stat & DEVICE_STATUS_FIRE;
    const bool plant = !fire && projectType == 1 && (dev.stat & DEVICE_STATUS_ACTION);
    if ((plant && dev.ControllerType == 160) || (fire && dev.ControllerType == 22))
        return QStringLiteral("Supervise");
    return text;
}

} // namespace qor::monitor
