#pragma once

#include "ComTypes.h"

// The library as a whole: its class object, whether it may be unloaded, and
// its registration in the registry stand-in (machine scope, under
// qor::com::ClassesRoot).
namespace CFireApiApp {

qor::com::HRESULT GetClassObject(const QUuid& rclsid, const QUuid& riid, void** ppv);
qor::com::HRESULT CanUnloadNow();

// Registers the class, its ProgIDs, its interfaces and the type library,
// with libraryPath as the in-process server.
qor::com::HRESULT RegisterServer(const QString& libraryPath);
// Removes what RegisterServer wrote; the shared keys CLSID, TypeLib and
// Interface stay.
qor::com::HRESULT UnregisterServer();

} // namespace CFireApiApp
