// PLACEHOLDER until the session work lands: it defines ArmDeviceStream for
// real. Delete this file when that definition is merged (the linker reports
// the duplicate otherwise).
#include "CFireServerCore.h"

#include "CUserAccount.h"

void CFireServerCore::ArmDeviceStream(CUserAccount& account)
{
    account.m_bStreaming = !m_mapDevices.empty();
    account.m_strStreamNextKey = m_mapDevices.empty() ? QString() : m_mapDevices.begin()->first;
    account.m_nDevicesLeft = int(m_mapDevices.size());
}
