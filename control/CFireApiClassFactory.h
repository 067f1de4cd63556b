#pragma once

#include "ComTypes.h"

// The class factory of QorFireApiCtl. One static instance serves the
// library; its references only count locks.
class CFireApiClassFactory final : public qor::com::IClassFactory
{
public:
    static CFireApiClassFactory& instance();

    qor::com::HRESULT QueryInterface(const QUuid& riid, void** ppvObject) override;
    qor::com::ULONG AddRef() override;
    qor::com::ULONG Release() override;
    qor::com::HRESULT CreateInstance(qor::com::IUnknown* pUnkOuter, const QUuid& riid, void** ppvObject) override;
    qor::com::HRESULT LockServer(bool fLock) override;

    // Locks and references held by hosts.
    static int LockCount();

private:
    CFireApiClassFactory() = default;
};
