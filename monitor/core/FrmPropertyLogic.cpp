/*
 * Turns a device record into the seven texts of the property dialog and keeps the device and
 * fields for device() and fields(). The status comes from DeviceStatusTextOf with the project type
 * held in MonitorState.
 */
#include "FrmPropertyLogic.h"

#include "ClsDevice.h"
#include "ModComm.h"
#include "MonitorState.h"

namespace qor::monitor {

FrmPropertyLogic::FrmPropertyLogic(const MonitorState& state, const ModLng& texts)
    : m_state(state)
    , m_texts(texts)
{
}

QStringList FrmPropertyLogic::labelCaptions() const
{
    return { m_texts.mc_StrFACPID, m_texts.mc_StrDevNum, m_texts.mc_StrOneCode, m_texts.mc_StrLoopNum,
        m_texts.mc_StrZoneNum, m_texts.mc_StrStatus, m_texts.mc_StrLocation };
}

FrmPropertyLogic::Fields FrmPropertyLogic::SetDevice(const std::shared_ptr<ClsDevice>& dev)
{
    m_device = dev;
    if (!dev)
        return m_fields;
    m_fields.controllerId = QString::number(dev->ControllerID);
    // The type is appended as at least two zero-padded digits, so number "000123" with type 7
    // gives "00012307".
    m_fields.deviceNumber = dev->DeviceNumber + QStringLiteral("%1").arg(dev->DeviceTypeID, 2, 10, QLatin1Char('0'));
    m_fields.oneCode = QString::number(dev->OneCode);
    m_fields.loop = QString::number(dev->LoopNumber);
    m_fields.zone = QString::number(dev->ZoneNumber);
    m_fields.status = DeviceStatusTextOf(m_texts, m_state.m_nZoneType, *dev);
    m_fields.description = dev->Mark;
    return m_fields;
}

} // namespace qor::monitor
