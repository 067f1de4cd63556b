// Definitions that the link, event and session work replaces. Each group
// is removed as its real definitions land; this file goes with the last.
#include "CFireServerCore.h"

#include "CFacpLink.h"
#include "FacpLinkDriverFactory.h"

// ---- sessions, commands and timer --------------------------------------

void CFireServerCore::OnClientDisconnect(int, int) {}

void CFireServerCore::OnLoginMessage(int, const CNetMessage&) {}

void CFireServerCore::OnLogoutMessage(int) {}

void CFireServerCore::OnTextMessage(int, const CNetMessage&) {}

void CFireServerCore::OnCommandMessage(int, const CNetMessage&) {}

void CFireServerCore::OnFileSyncRequest(int, const CNetMessage&) {}
