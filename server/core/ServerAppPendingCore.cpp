// Stand-ins for the core operations the main window calls that the link and
// session work has not defined yet, so the program links and its windows can
// be opened. Each group goes as its real definitions land (a duplicate
// definition at link time says which); the file goes with the last group.
#include "CFireServerCore.h"

#include "CFacpLink.h"

// ---- links ----------------------------------------------------------------

void CFireServerCore::StartStopLink(bool) { }

void CFireServerCore::OnTestLink() { }

void CFireServerCore::OnLinkRowSelected(int row)
{
    m_nCurLink = row;
}

bool CFireServerCore::AttachDriver(CFacpLink&)
{
    return false;
}

void CFireServerCore::DetachLink(CFacpLink&) { }
