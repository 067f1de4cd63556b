#pragma once

#include "ComTypes.h"

#include <cstdint>

// What a host needs to create a registered in-process object: the class is
// looked up in the registry stand-in (machine scope, qor::com::ClassesRoot),
// its library loaded from the path registered under the class id, and the
// object made by the library's class factory. Libraries stay loaded.
namespace qor::fireapi {

// The class id registered for a ProgID (version-dependent or not).
qor::com::HRESULT CLSIDFromProgID(const QString& progId, QUuid* clsid);
// The library registered for a class id, or an empty string.
QString InprocServerPath(const QUuid& clsid);

qor::com::HRESULT CoCreateInstance(const QUuid& clsid, const QUuid& iid, void** ppv);
// The same with the library at the given path, registered or not.
qor::com::HRESULT CoCreateInstanceFrom(const QString& libraryPath, const QUuid& clsid, const QUuid& iid, void** ppv);
qor::com::HRESULT CreateObjectByProgID(const QString& progId, const QUuid& iid, void** ppv);

// Advises a sink on the object's connection point for iid (the control's
// events by default) / takes it off again.
qor::com::HRESULT AdviseSink(
    qor::com::IUnknown* object, qor::com::IUnknown* sink, std::uint32_t* cookie, const QUuid& iid);
qor::com::HRESULT UnadviseSink(qor::com::IUnknown* object, std::uint32_t cookie, const QUuid& iid);

} // namespace qor::fireapi
