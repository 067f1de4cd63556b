#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

#include <cstdint>

// The small object model the control is built on: reference-counted
// interfaces found by interface id, late-bound calls by dispatch id, class
// factories and connection points. It keeps the call shapes that hosts of
// the control expect; strings are QString and automation values QVariant.
namespace qor::com {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using ULONG = std::uint32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);

// Class registrations live in the machine scope of the registry stand-in,
// under this key.
inline constexpr char ClassesRoot[] = "SOFTWARE\\Classes";

inline constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr unsigned short DISPATCH_METHOD = 0x1;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

inline const QUuid IID_NULL {};
inline const QUuid IID_IUnknown { "{00000000-0000-0000-C000-000000000046}" };
inline const QUuid IID_IDispatch { "{00020400-0000-0000-C000-000000000046}" };
inline const QUuid IID_IClassFactory { "{00000001-0000-0000-C000-000000000046}" };
inline const QUuid IID_IConnectionPointContainer { "{B196B284-BAB4-101A-B69C-00AA00341D07}" };
inline const QUuid IID_IConnectionPoint { "{B196B286-BAB4-101A-B69C-00AA00341D07}" };
inline const QUuid IID_ISupportErrorInfo { "{DF0B3D60-548F-101B-8E65-08002B2BD119}" };

// Interfaces have no virtual destructor: an object ends through Release,
// so the slot order stays that of the declared functions.
class IUnknown
{
public:
    virtual HRESULT QueryInterface(const QUuid& riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Arguments of a late-bound call, the last argument first. An out argument
// is a slot that the call overwrites.
struct DISPPARAMS {
    QVariantList rgvarg;
};

class IDispatch : public IUnknown
{
public:
    virtual HRESULT GetTypeInfoCount(unsigned* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(unsigned iTInfo, LCID lcid, void** ppTInfo) = 0;
    // rgDispId has one entry per name.
    virtual HRESULT GetIDsOfNames(const QUuid& riid, const QStringList& names, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, const QUuid& riid, LCID lcid, unsigned short wFlags,
        DISPPARAMS* pDispParams, QVariant* pVarResult, unsigned* puArgErr)
        = 0;

protected:
    ~IDispatch() = default;
};

// GetTypeInfoCount and GetTypeInfo of an object without a type library.
inline HRESULT NoTypeInfoCount(unsigned* pctinfo)
{
    if (!pctinfo)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}
inline HRESULT NoTypeInfo(void** ppTInfo)
{
    if (ppTInfo)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

// GetIDsOfNames over a table of members, each with an `id` and a `name`:
// the first name is looked up, letter case ignored; named arguments are not
// offered.
template <typename Members>
HRESULT IdsOfNamesFrom(const Members& members, const QUuid& riid, const QStringList& names, DISPID* rgDispId)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!rgDispId || names.isEmpty())
        return E_INVALIDARG;
    for (int i = 0; i < names.size(); ++i)
        rgDispId[i] = DISPID_UNKNOWN;
    for (const auto& member : members) {
        if (names.at(0).compare(QLatin1String(member.name), Qt::CaseInsensitive) == 0) {
            rgDispId[0] = member.id;
            return names.size() == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

class IClassFactory : public IUnknown
{
public:
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, const QUuid& riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(bool fLock) = 0;

protected:
    ~IClassFactory() = default;
};

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown
{
public:
    virtual HRESULT GetConnectionInterface(QUuid* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, std::uint32_t* pdwCookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t dwCookie) = 0;
    virtual HRESULT EnumConnections(void** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IUnknown
{
public:
    virtual HRESULT EnumConnectionPoints(void** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(const QUuid& riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

class ISupportErrorInfo : public IUnknown
{
public:
    virtual HRESULT InterfaceSupportsErrorInfo(const QUuid& riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

} // namespace qor::com
