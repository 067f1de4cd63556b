/*
 * Answers the library-level entry points: it hands out the one class factory for the control's
 * class, reports whether the library may be unloaded, and writes or removes its registry entries.
 * The helpers in the anonymous namespace build every key path the same way, as ClassesRoot, a
 * backslash and a path whose ids are braced and upper case, so RegisterServer and UnregisterServer
 * address the same keys. Registration writes the ProgIDs, the class key, the type library's
 * version key and one key per interface. Unregistration deletes those keys, and deletes the
 * library's own key only once it is empty.
 */
#include "CFireApiApp.h"

#include "CFireApiClassFactory.h"
#include "CFireApiCtl.h"
#include "ControlGlobals.h"
#include "IQorFireApiCtl.h"
#include "Registry.h"

#include <QFileInfo>

using namespace qor::com;
using namespace qor::fireapi;

namespace {

// Proxy classes that a dual interface and a dispatch interface are
// registered with.
const char* const DualProxyStub = "{00020424-0000-0000-C000-000000000046}";
const char* const DispatchProxyStub = "{00020420-0000-0000-C000-000000000046}";

QString braced(const QUuid& id)
{
    // Every id gets one spelling, with braces and in upper case, so keys written at registration
    // are found again at unregistration.
    return id.toString(QUuid::WithBraces).toUpper();
}

QString key(const QString& path)
{
    // ClassesRoot and the path are joined by a single backslash, so key("X\\CLSID") gives
    // ClassesRoot\X\CLSID.
    return QString::fromLatin1(ClassesRoot) + QLatin1Char('\\') + path;
}

QString clsidKey()
{
    return key(QStringLiteral("CLSID\\") + braced(CLSID_QorFireApiCtl));
}

QString typeLibKey()
{
    return key(QStringLiteral("TypeLib\\") + braced(LIBID_QORFIREAPILib));
}

QString interfaceKey(const QUuid& iid)
{
    return key(QStringLiteral("Interface\\") + braced(iid));
}

} // namespace

namespace CFireApiApp {

HRESULT GetClassObject(const QUuid& rclsid, const QUuid& riid, void** ppv)
{
    // A null ppv is refused before anything is written; otherwise *ppv is cleared first, so every
    // failure below leaves it null.
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Without the folder the library was loaded in, there is no project
    // folder to download into: the class is not offered.
    if (rclsid != CLSID_QorFireApiCtl || g_strWorkDir.isEmpty())
        return CLASS_E_CLASSNOTAVAILABLE;
    // The factory's QueryInterface adds the reference the caller receives, and that reference also
    // counts as a lock on the library.
    return CFireApiClassFactory::instance().QueryInterface(riid, ppv);
}

HRESULT CanUnloadNow()
{
    // S_OK only when no control object is alive and no lock or factory reference is held; either
    // one keeps the library loaded.
    return CFireApiCtl::ObjectCount() == 0 && CFireApiClassFactory::LockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT RegisterServer(const QString& libraryPath)
{
    qor::Registry reg(qor::RegistryScope::Machine);
    const QString className = QString::fromLatin1(ClassName);
    const QString progId = QString::fromLatin1(ProgId);
    const QString viProgId = QString::fromLatin1(VersionIndependentProgId);
    const QString clsid = braced(CLSID_QorFireApiCtl);
    const QString libid = braced(LIBID_QORFIREAPILib);
    // The in-process server is stored as an absolute path, so a relative libraryPath is resolved
    // against the current folder at registration time.
    const QString path = QFileInfo(libraryPath).absoluteFilePath();
    bool ok = true;
    auto set = [&](const QString& keyPath, const QString& name, const QVariant& value) {
        // setValue is evaluated before the &&, so every write is attempted even after an earlier
        // one failed; ok ends false if any write failed.
        ok = reg.setValue(keyPath, name, value) && ok;
    };

    set(key(progId), {}, className);
    set(key(progId + QStringLiteral("\\CLSID")), {}, clsid);
    set(key(viProgId), {}, className);
    set(key(viProgId + QStringLiteral("\\CLSID")), {}, clsid);
    set(key(viProgId + QStringLiteral("\\CurVer")), {}, progId);

    const QString cls = clsidKey();
    set(cls, {}, className);
    set(cls + QStringLiteral("\\ProgID"), {}, progId);
    set(cls + QStringLiteral("\\VersionIndependentProgID"), {}, viProgId);
    // Written anew each time.
    ok = reg.deleteKey(cls + QStringLiteral("\\Programmable")) && ok;
    // Deleting first and then creating leaves Programmable as an empty key, whatever it held
    // before.
    ok = reg.createKey(cls + QStringLiteral("\\Programmable")) && ok;
    set(cls + QStringLiteral("\\InprocServer32"), {}, path);
    set(cls + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"), QStringLiteral("Apartment"));
    set(cls + QStringLiteral("\\TypeLib"), {}, libid);

    // The type library and the interfaces it describes.
    const QString lib = typeLibKey() + QStringLiteral("\\1.0");
    set(lib, {}, QString::fromLatin1(TypeLibHelp));
    set(lib + QStringLiteral("\\FLAGS"), {}, QStringLiteral("0"));
    set(lib + QStringLiteral("\\HELPDIR"), {}, QFileInfo(path).absolutePath());
    set(lib + QStringLiteral("\\0\\linux"), {}, path);
    // One entry per interface of the control: the typed interface goes with the dual proxy class
    // and the event interface with the dispatch one. Each entry gets its name, its proxy class and
    // a TypeLib key that points back at version 1.0 of the library.
    const struct {
        QUuid iid;
        const char* name;
        const char* proxy;
    } interfaces[] = {
        { IID_IQorFireApiCtl, "IQorFireApiCtl", DualProxyStub },
        { DIID__IQorFireApiCtlEvents, "_IQorFireApiCtlEvents", DispatchProxyStub },
    };
    for (const auto& i : interfaces) {
        const QString k = interfaceKey(i.iid);
        set(k, {}, QString::fromLatin1(i.name));
        set(k + QStringLiteral("\\ProxyStubClsid32"), {}, QString::fromLatin1(i.proxy));
        set(k + QStringLiteral("\\TypeLib"), {}, libid);
        set(k + QStringLiteral("\\TypeLib"), QStringLiteral("Version"), QStringLiteral("1.0"));
    }
    // Any failed write or key operation makes the whole registration SELFREG_E_CLASS, although the
    // keys already written stay in place.
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterServer()
{
    qor::Registry reg(qor::RegistryScope::Machine);
    bool ok = true;
    // Each delete runs before the &&, so one failure does not skip the deletes after it.
    ok = reg.deleteKey(key(QString::fromLatin1(ProgId))) && ok;
    ok = reg.deleteKey(key(QString::fromLatin1(VersionIndependentProgId))) && ok;
    ok = reg.deleteKey(clsidKey()) && ok;
    ok = reg.deleteKey(interfaceKey(IID_IQorFireApiCtl)) && ok;
    ok = reg.deleteKey(interfaceKey(DIID__IQorFireApiCtlEvents)) && ok;
    ok = reg.deleteKey(typeLibKey() + QStringLiteral("\\1.0")) && ok;
    // The library's key goes when no other version is left in it.
    if (reg.keyExists(typeLibKey()) && reg.subKeys(typeLibKey()).isEmpty() && reg.valueNames(typeLibKey()).isEmpty())
        ok = reg.deleteKey(typeLibKey()) && ok;
    // The keyExists test keeps an already-missing library key from counting as a failure. A key
    // that still holds other versions or values is kept, and keeping it is not a failure either.
    return ok ? S_OK : SELFREG_E_CLASS;
}

} // namespace CFireApiApp
