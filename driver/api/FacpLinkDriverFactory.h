#pragma once

#include "IFacpLinkDriver.h"

#include <QString>

#include <memory>

namespace qor::facp {

// Key of the driver's class in the registry stand-in,
// "SOFTWARE\Classes\CLSID\{...}" (machine scope, or user scope, which
// wins), as the plugin's registration writes it: the default value of
// "<key>\InprocServer32" is the plugin's path.
QString facpLinkDriverClassKey();

// File name of the plugin in the program's folder.
QString facpLinkDriverPluginName();

// Creates a driver object by its class id. The plugin named in the registry
// stand-in is loaded; when the class is not registered, the plugin in the
// folder of the running program. Gives null and, when `error` is given, a
// text that says why, when the plugin cannot be loaded or refuses. The
// plugin stays loaded for the rest of the process.
std::unique_ptr<IFacpLinkDriver> CreateFacpLinkDriver(QString* error = nullptr);

// The same with the folder to fall back to given.
std::unique_ptr<IFacpLinkDriver> CreateFacpLinkDriverFrom(const QString& fallbackFolder, QString* error = nullptr);

} // namespace qor::facp
