#include "FireApiHost.h"

#include "IQorFireApiCtl.h"
#include "Registry.h"

#include <QLibrary>

#include <map>
#include <memory>

using namespace qor::com;

namespace qor::fireapi {

namespace {

QString classesKey(const QString& path)
{
    return QString::fromLatin1(ClassesRoot) + QLatin1Char('\\') + path;
}

// Loaded once per path and kept for the run, as an in-process server is.
QLibrary* loadLibrary(const QString& path)
{
    // The map is keyed by the path string as given, so another spelling of the same file gets its
    // own entry. A failed load is not stored, so the next call tries again.
    static std::map<QString, std::unique_ptr<QLibrary>> libraries;
    auto it = libraries.find(path);
    if (it != libraries.end())
        return it->second.get();
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load())
        return nullptr;
    return libraries.emplace(path, std::move(library)).first->second.get();
}

HRESULT findConnectionPoint(IUnknown* object, const QUuid& iid, IConnectionPoint** point)
{
    if (!object)
        return E_POINTER;
    void* p = nullptr;
    HRESULT hr = object->QueryInterface(IID_IConnectionPointContainer, &p);
    if (FAILED(hr))
        return hr;
    auto* container = static_cast<IConnectionPointContainer*>(p);
    // The container is released once the point is looked up; the caller releases the point it
    // receives.
    hr = container->FindConnectionPoint(iid, point);
    container->Release();
    return hr;
}

} // namespace

HRESULT CLSIDFromProgID(const QString& progId, QUuid* clsid)
{
    if (!clsid)
        return E_POINTER;
    const qor::Registry reg(qor::RegistryScope::Machine);
    const QString text = reg.stringValue(classesKey(progId + QStringLiteral("\\CLSID")), {});
    const QUuid id(text);
    // An empty value and text that does not parse as an id both count as an unregistered ProgID.
    if (text.isEmpty() || id.isNull())
        return CO_E_CLASSSTRING;
    *clsid = id;
    return S_OK;
}

QString InprocServerPath(const QUuid& clsid)
{
    const qor::Registry reg(qor::RegistryScope::Machine);
    // The key holds the braced, upper-case form of the class id, for example
    // {5C1F71DE-FF02-46FF-8702-A19BCF257C13}.
    return reg.stringValue(classesKey(QStringLiteral("CLSID\\") + clsid.toString(QUuid::WithBraces).toUpper()
                               + QStringLiteral("\\InprocServer32")),
        {});
}

HRESULT CoCreateInstance(const QUuid& clsid, const QUuid& iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    const QString path = InprocServerPath(clsid);
    if (path.isEmpty())
        return REGDB_E_CLASSNOTREG;
    return CoCreateInstanceFrom(path, clsid, iid, ppv);
}

HRESULT CoCreateInstanceFrom(const QString& path, const QUuid& clsid, const QUuid& iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    QLibrary* library = loadLibrary(path);
    if (!library)
        return CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(library->resolve("DllGetClassObject"));
    if (!getClassObject)
        return CO_E_ERRORINDLL;
    void* p = nullptr;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, &p);
    if (FAILED(hr))
        return hr;
    auto* factory = static_cast<IClassFactory*>(p);
    // A null outer object means no aggregation. The factory is released whether or not creation
    // succeeds, and any new object is returned in *ppv.
    hr = factory->CreateInstance(nullptr, iid, ppv);
    factory->Release();
    return hr;
}

HRESULT CreateObjectByProgID(const QString& progId, const QUuid& iid, void** ppv)
{
    QUuid clsid;
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) {
        if (ppv)
            *ppv = nullptr;
        return hr;
    }
    return CoCreateInstance(clsid, iid, ppv);
}

HRESULT AdviseSink(IUnknown* object, IUnknown* sink, std::uint32_t* cookie, const QUuid& iid)
{
    IConnectionPoint* point = nullptr;
    HRESULT hr = findConnectionPoint(object, iid, &point);
    if (FAILED(hr))
        return hr;
    hr = point->Advise(sink, cookie);
    point->Release();
    return hr;
}

HRESULT UnadviseSink(IUnknown* object, std::uint32_t cookie, const QUuid& iid)
{
    IConnectionPoint* point = nullptr;
    HRESULT hr = findConnectionPoint(object, iid, &point);
    if (FAILED(hr))
        return hr;
    hr = point->Unadvise(cookie);
    point->Release();
    return hr;
}

} // namespace qor::fireapi
