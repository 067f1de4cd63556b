#pragma once

#include "ComTypes.h"

#include <cstdint>
#include <vector>

class _IQorFireApiCtlEvents;

// The control's one connection point, for _IQorFireApiCtlEvents. It lives
// inside the control object and shares its reference count.
class CFireApiConnectionPoint final : public qor::com::IConnectionPoint
{
public:
    // One advised sink; the pointers hold references while advised.
    struct Connection {
        std::uint32_t cookie = 0;
        qor::com::IUnknown* unknown = nullptr;
        _IQorFireApiCtlEvents* events = nullptr; // when the sink offers the typed interface
        qor::com::IDispatch* dispatch = nullptr; // otherwise
    };

    CFireApiConnectionPoint(qor::com::IConnectionPointContainer* container, qor::com::IUnknown* owner);
    ~CFireApiConnectionPoint();
    CFireApiConnectionPoint(const CFireApiConnectionPoint&) = delete;
    CFireApiConnectionPoint& operator=(const CFireApiConnectionPoint&) = delete;

    qor::com::HRESULT QueryInterface(const QUuid& riid, void** ppvObject) override;
    qor::com::ULONG AddRef() override;
    qor::com::ULONG Release() override;
    qor::com::HRESULT GetConnectionInterface(QUuid* pIID) override;
    qor::com::HRESULT GetConnectionPointContainer(qor::com::IConnectionPointContainer** ppCPC) override;
    qor::com::HRESULT Advise(qor::com::IUnknown* pUnkSink, std::uint32_t* pdwCookie) override;
    qor::com::HRESULT Unadvise(std::uint32_t dwCookie) override;
    qor::com::HRESULT EnumConnections(void** ppEnum) override;

    // The sinks advised now, each with an added reference that the caller
    // gives back with ReleaseSnapshot: a sink may unadvise while an event
    // is delivered.
    std::vector<Connection> Snapshot() const;
    static void ReleaseSnapshot(std::vector<Connection>& connections);
    // Drops every sink (the control is going away).
    void UnadviseAll();

private:
    static void releaseConnection(Connection& c);

    qor::com::IConnectionPointContainer* m_pContainer;
    qor::com::IUnknown* m_pOwner;
    std::vector<Connection> m_connections;
    std::uint32_t m_nextCookie = 1;
};
