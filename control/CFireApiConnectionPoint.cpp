/*
 * Keeps the list of sinks advised on the control's event interface and hands out copies of it for
 * delivery. The point has no count of its own: AddRef and Release forward to the owning control,
 * and the container and owner pointers are stored without a reference. Each advised sink holds one
 * reference on its IUnknown and one on whichever event interface it answered, and
 * releaseConnection gives back all of them. Snapshot adds a further set of references that
 * ReleaseSnapshot returns.
 */
#include "CFireApiConnectionPoint.h"

#include "IQorFireApiCtl.h"

using namespace qor::com;

CFireApiConnectionPoint::CFireApiConnectionPoint(IConnectionPointContainer* container, IUnknown* owner)
    : m_pContainer(container)
    , m_pOwner(owner)
{
}

CFireApiConnectionPoint::~CFireApiConnectionPoint()
{
    UnadviseAll();
}

HRESULT CFireApiConnectionPoint::QueryInterface(const QUuid& riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint)
        return E_NOINTERFACE;
    *ppvObject = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

ULONG CFireApiConnectionPoint::AddRef()
{
    // A host that keeps the connection point keeps the whole control alive with it.
    return m_pOwner->AddRef();
}

ULONG CFireApiConnectionPoint::Release()
{
    return m_pOwner->Release();
}

HRESULT CFireApiConnectionPoint::GetConnectionInterface(QUuid* pIID)
{
    if (!pIID)
        return E_POINTER;
    *pIID = qor::fireapi::DIID__IQorFireApiCtlEvents;
    return S_OK;
}

HRESULT CFireApiConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    if (!ppCPC)
        return E_POINTER;
    *ppCPC = m_pContainer;
    // The caller receives its own reference on the container.
    m_pContainer->AddRef();
    return S_OK;
}

HRESULT CFireApiConnectionPoint::Advise(IUnknown* pUnkSink, std::uint32_t* pdwCookie)
{
    if (!pdwCookie)
        return E_POINTER;
    *pdwCookie = 0;
    // The cookie is cleared before the sink is checked, so a refused Advise always leaves 0 in it.
    if (!pUnkSink)
        return E_POINTER;
    Connection c;
    void* p = nullptr;
    // The typed event interface is preferred. A sink without it is reached through IDispatch, and
    // a sink with neither is refused without being kept.
    if (SUCCEEDED(pUnkSink->QueryInterface(qor::fireapi::DIID__IQorFireApiCtlEvents, &p)) && p) {
        c.events = static_cast<_IQorFireApiCtlEvents*>(p);
    } else if (SUCCEEDED(pUnkSink->QueryInterface(IID_IDispatch, &p)) && p) {
        c.dispatch = static_cast<IDispatch*>(p);
    } else {
        return CONNECT_E_CANNOTCONNECT;
    }
    pUnkSink->AddRef();
    c.unknown = pUnkSink;
    // Cookies count up from 1 and are not reused: after Advise gives 1 and 2 and then Unadvise(1),
    // the next Advise gives 3.
    c.cookie = m_nextCookie++;
    m_connections.push_back(c);
    *pdwCookie = c.cookie;
    return S_OK;
}

HRESULT CFireApiConnectionPoint::Unadvise(std::uint32_t dwCookie)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->cookie == dwCookie) {
            // The entry is copied and erased before its references are released, so a Release that
            // reaches back into the point finds the entry already gone. Only the first entry with
            // the cookie is removed.
            Connection c = *it;
            m_connections.erase(it);
            releaseConnection(c);
            return S_OK;
        }
    }
    // An unknown cookie, 0 among them, changes nothing.
    return CONNECT_E_NOCONNECTION;
}

HRESULT CFireApiConnectionPoint::EnumConnections(void** ppEnum)
{
    if (ppEnum)
        *ppEnum = nullptr;
    return E_NOTIMPL;
}

std::vector<CFireApiConnectionPoint::Connection> CFireApiConnectionPoint::Snapshot() const
{
    // The copied vector shares the same pointers, so each one gets its own AddRef to match what
    // releaseConnection will later give back.
    std::vector<Connection> copy = m_connections;
    for (Connection& c : copy) {
        c.unknown->AddRef();
        if (c.events)
            c.events->AddRef();
        if (c.dispatch)
            c.dispatch->AddRef();
    }
    return copy;
}

void CFireApiConnectionPoint::ReleaseSnapshot(std::vector<Connection>& connections)
{
    for (Connection& c : connections)
        releaseConnection(c);
    connections.clear();
}

void CFireApiConnectionPoint::UnadviseAll()
{
    std::vector<Connection> old;
    // Swapping first leaves m_connections empty before any Release runs, so nothing reached from a
    // Release sees the old sinks.
    old.swap(m_connections);
    ReleaseSnapshot(old);
}

void CFireApiConnectionPoint::releaseConnection(Connection& c)
{
    if (c.events)
        c.events->Release();
    if (c.dispatch)
        c.dispatch->Release();
    if (c.unknown)
        c.unknown->Release();
    // Resetting the entry means a second release of the same Connection releases nothing.
    c = Connection {};
}
