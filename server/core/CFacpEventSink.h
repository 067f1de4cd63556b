#pragma once

#include "IFacpLinkDriver.h"

class CFireServerCore;

// The event sink of one link's driver object: hands every panel event to
// the server core, which queues it for the event processor. It holds its
// advise cookie (0 while not advised).
class CFacpEventSink : public qor::facp::IFacpLinkDriverEvents
{
public:
    explicit CFacpEventSink(CFireServerCore* owner);

    void OnPanelEvent(qint32 reserved, quint8 address, qint32 code, const QString& text, qint32 value) override;

    // Advises this sink on the driver; false when the driver refuses.
    bool Advise(qor::facp::IFacpLinkDriver& driver);
    // Unadvises with the stored cookie and clears it; false when the sink
    // was not advised or the driver refuses.
    bool Unadvise(qor::facp::IFacpLinkDriver& driver);
    bool IsAdvised() const { return m_dwCookie != 0; }
    quint32 Cookie() const { return m_dwCookie; }

private:
    CFireServerCore* m_pOwner;
    quint32 m_dwCookie = 0;
};
