// The entry points the library exports; everything else stays inside it.

#include "CFireApiApp.h"

#include <QFileInfo>

#include <dlfcn.h>

// Unmangled names with default visibility, so that a loader can look them up by these exact names.
#define QORFIRE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// dladdr on a function of this library gives the file the library was loaded from; the result is
// empty when the lookup fails or yields no file name.
QString ownPath()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&ownPath), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}
} // namespace

QORFIRE_EXPORT qor::com::HRESULT DllGetClassObject(const QUuid& rclsid, const QUuid& riid, void** ppv)
{
    return CFireApiApp::GetClassObject(rclsid, riid, ppv);
}

QORFIRE_EXPORT qor::com::HRESULT DllCanUnloadNow()
{
    return CFireApiApp::CanUnloadNow();
}

QORFIRE_EXPORT qor::com::HRESULT DllRegisterServer()
{
    const QString path = ownPath();
    // Without its own path there is nothing to register, so registration fails with
    // SELFREG_E_CLASS.
    if (path.isEmpty())
        return qor::com::SELFREG_E_CLASS;
    return CFireApiApp::RegisterServer(path);
}

QORFIRE_EXPORT qor::com::HRESULT DllUnregisterServer()
{
    return CFireApiApp::UnregisterServer();
}
