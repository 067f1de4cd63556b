#include "CFacpLink.h"

#include "CFacpEventSink.h"

CFacpLink::CFacpLink() = default;

CFacpLink::~CFacpLink()
{
    // A driver may raise events until it is unadvised; the sink must not
    // be called once it is gone.
    if (m_pSink && m_pDriver)
        m_pSink->Unadvise(*m_pDriver);
    m_pDriver.reset();
    m_pSink.reset();
}
