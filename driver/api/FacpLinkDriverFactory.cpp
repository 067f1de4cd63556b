/*
 * Loads the panel-link driver plugin and creates a driver object from it. The plugin's path is
 * read from the registry, as the InprocServer32 value under the driver's class key, with the user
 * scope tried before the machine scope. Without a registration, FacpLinkDriver.so in a fallback
 * folder is used. The plugin's exported FacpLinkDriverCreateInstance is called with the class and
 * interface ids, and the pointer it returns is owned through a unique_ptr to IFacpLinkDriver.
 */
#include "FacpLinkDriverFactory.h"

#include "Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace qor::facp {

namespace {

using CreateInstanceFunction = void* (*)(const char* clsid, const char* iid);

QString registeredPluginPath()
{
    const QString key = facpLinkDriverClassKey() + QStringLiteral("\\InprocServer32");
    // A per-user registration overrides the machine's, as the merged class
    // view of the system registry does.
    for (RegistryScope scope : { RegistryScope::User, RegistryScope::Machine }) {
        // An empty value counts as no registration, so the next scope is tried.
        const QString path = Registry(scope).stringValue(key, QString());
        if (!path.isEmpty())
            return path;
    }
    return {};
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

QString facpLinkDriverClassKey()
{
    return QStringLiteral("SOFTWARE\\Classes\\CLSID\\") + QLatin1String(CLSID_FacpLinkDriver);
}

QString facpLinkDriverPluginName()
{
    return QStringLiteral("FacpLinkDriver.so");
}

std::unique_ptr<IFacpLinkDriver> CreateFacpLinkDriver(QString* error)
{
    return CreateFacpLinkDriverFrom(QCoreApplication::applicationDirPath(), error);
}

std::unique_ptr<IFacpLinkDriver> CreateFacpLinkDriverFrom(const QString& fallbackFolder, QString* error)
{
    QString path = registeredPluginPath();
    if (path.isEmpty())
        path = QDir(fallbackFolder).filePath(facpLinkDriverPluginName());

    // The library is never unloaded: driver objects may outlive any handle
    // to it, as an in-process server stays loaded while its objects live.
    QLibrary library(path);
    if (!library.load()) {
        setError(
            error, QStringLiteral("The panel-link driver %1 cannot be loaded: %2").arg(path, library.errorString()));
        return nullptr;
    }
    // The entry point takes both ids as C strings; a null result is treated as the plugin refusing
    // the class or interface.
    auto create = reinterpret_cast<CreateInstanceFunction>(library.resolve("FacpLinkDriverCreateInstance"));
    if (!create) {
        setError(error, QStringLiteral("%1 is not a panel-link driver").arg(path));
        return nullptr;
    }
    void* object = create(CLSID_FacpLinkDriver, IID_IFacpLinkDriver);
    if (!object) {
        setError(error, QStringLiteral("The panel-link driver %1 does not provide the requested class").arg(path));
        return nullptr;
    }
    // Clears any earlier error text, so a caller that reuses one string sees none after a success.
    setError(error, QString());
    return std::unique_ptr<IFacpLinkDriver>(static_cast<IFacpLinkDriver*>(object));
}

} // namespace qor::facp
