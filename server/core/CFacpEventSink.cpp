/*
 * Passes the driver's panel events on to the server core and keeps the advise cookie, where 0
 * means not advised.
 */
#include "CFacpEventSink.h"

#include "CFireServerCore.h"

CFacpEventSink::CFacpEventSink(CFireServerCore* owner)
    : m_pOwner(owner)
{
}

void CFacpEventSink::OnPanelEvent(qint32, quint8 address, qint32 code, const QString& text, qint32 value)
{
    // With no owner the event is dropped.
    if (m_pOwner)
        m_pOwner->OnFacpDriverEvent(address, code, text, value);
}

bool CFacpEventSink::Advise(qor::facp::IFacpLinkDriver& driver)
{
    if (IsAdvised())
        return true;
    quint32 cookie = 0;
    // A cookie of 0 counts as a refusal, since 0 marks the sink as not advised.
    if (!driver.Advise(this, &cookie) || cookie == 0)
        return false;
    m_dwCookie = cookie;
    return true;
}

bool CFacpEventSink::Unadvise(qor::facp::IFacpLinkDriver& driver)
{
    if (!IsAdvised())
        return false;
    const bool ok = driver.Unadvise(m_dwCookie);
    // The cookie is cleared even when the driver refuses, so the sink counts as unadvised either
    // way.
    m_dwCookie = 0;
    return ok;
}
