// Definitions that the link, event and session work replaces. Each group
// is removed as its real definitions land; this file goes with the last.
#include "CFireServerCore.h"

#include "CFacpLink.h"
#include "FacpLinkDriverFactory.h"

// ---- links and event processing ----------------------------------------

CFireServerCore::~CFireServerCore() = default;

bool CFireServerCore::LoadTables()
{
    return false;
}

bool CFireServerCore::LoadServerInfo(const QString&)
{
    return false;
}

void CFireServerCore::Shutdown() {}

void CFireServerCore::OnFacpEvent(int, int, const QString&) {}

bool CFireServerCore::GetDeviceStartZone(const QString&, int, int&, int&) const
{
    return false;
}
