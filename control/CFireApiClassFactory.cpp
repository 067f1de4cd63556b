/*
 * Implements the control's class factory as one function-local static object whose reference count
 * is a process-wide lock counter. References taken through QueryInterface and calls to LockServer
 * move the same counter, and CanUnloadNow reads it through LockCount, so a host that holds the
 * factory keeps the library loaded.
 */
#include "CFireApiClassFactory.h"

#include "CFireApiCtl.h"

#include <atomic>
#include <new>

using namespace qor::com;

namespace {
// Atomic, so increments and decrements made concurrently are not lost.
std::atomic<int> s_locks { 0 };
}

CFireApiClassFactory& CFireApiClassFactory::instance()
{
    static CFireApiClassFactory factory;
    return factory;
}

int CFireApiClassFactory::LockCount()
{
    return s_locks.load();
}

HRESULT CFireApiClassFactory::QueryInterface(const QUuid& riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory)
        return E_NOINTERFACE;
    *ppvObject = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG CFireApiClassFactory::AddRef()
{
    return static_cast<ULONG>(++s_locks);
}

ULONG CFireApiClassFactory::Release()
{
    return static_cast<ULONG>(--s_locks);
}

HRESULT CFireApiClassFactory::CreateInstance(IUnknown* pUnkOuter, const QUuid& riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) CFireApiCtl;
    if (!object)
        return E_OUTOFMEMORY;
    // The reference taken here keeps the object alive through QueryInterface. Release then gives
    // it back, so the caller holds only what QueryInterface added.
    object->AddRef();
    const HRESULT hr = object->QueryInterface(riid, ppvObject);
    object->Release();
    return hr;
}

HRESULT CFireApiClassFactory::LockServer(bool fLock)
{
    if (fLock)
        ++s_locks;
    else
        --s_locks;
    return S_OK;
}
