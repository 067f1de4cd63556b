// Entry points of the FacpLinkDriver plugin: the factory that hands out
// driver objects by class and interface id, and the registration that
// writes the class into the registry stand-in, as an in-process server
// registers itself.

#include "FacpLinkDriver.h"
#include "FacpLinkDriverFactory.h"
#include "Registry.h"

#include <QFileInfo>
#include <QString>

#include <cstring>
#include <dlfcn.h>

using namespace qor::facp;

extern "C" Q_DECL_EXPORT void* FacpLinkDriverCreateInstance(const char* clsid, const char* iid);
extern "C" Q_DECL_EXPORT int DllRegisterServer();
extern "C" Q_DECL_EXPORT int DllUnregisterServer();

namespace {

constexpr int S_OK_RESULT = 0;
constexpr int E_FAIL_RESULT = 1;

QString pluginPath()
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

} // namespace

void* FacpLinkDriverCreateInstance(const char* clsid, const char* iid)
{
    if (!clsid || !iid || std::strcmp(clsid, CLSID_FacpLinkDriver) != 0 || std::strcmp(iid, IID_IFacpLinkDriver) != 0)
        return nullptr;
    IFacpLinkDriver* driver = new FacpLinkDriver();
    return driver;
}

int DllRegisterServer()
{
    const QString path = pluginPath();
    if (path.isEmpty())
        return E_FAIL_RESULT;
    qor::Registry registry(qor::RegistryScope::Machine);
    const QString key = facpLinkDriverClassKey();
    const bool ok = registry.setValue(key, QString(), QStringLiteral("FacpLinkDriver Class"))
        && registry.setValue(key + QStringLiteral("\\InprocServer32"), QString(), path)
        && registry.setValue(key + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"),
                             QStringLiteral("Apartment"));
    return ok ? S_OK_RESULT : E_FAIL_RESULT;
}

int DllUnregisterServer()
{
    qor::Registry registry(qor::RegistryScope::Machine);
    return registry.deleteKey(facpLinkDriverClassKey()) ? S_OK_RESULT : E_FAIL_RESULT;
}
