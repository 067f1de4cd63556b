/*
 * Serves as the base for a host's event sink. QueryInterface hands out the same event-interface
 * pointer for IUnknown, IDispatch and the event interface. The reference count is a plain counter
 * that never deletes the object. GetIDsOfNames and Invoke both read the events table: Invoke finds
 * the entry by DISPID, checks the argument count, converts each variant, and calls the matching
 * typed method, whose defaults return S_OK.
 */
#include "CFireApiEventSink.h"

using namespace qor::com;
using namespace qor::fireapi;

namespace {

struct EventInfo {
    DISPID id;
    const char* name;
    int count;
};

// Each entry's count is the exact number of arguments Invoke requires for that event; for example,
// OnFireDeviceEvent needs 8.
const EventInfo events[] = {
    { DISPID_OnFireSystemEvent, "OnFireSystemEvent", 3 },
    { DISPID_OnFireDeviceEvent, "OnFireDeviceEvent", 8 },
    { DISPID_OnFireCommandEvent, "OnFireCommandEvent", 3 },
    { DISPID_OnFireSyslogEvent, "OnFireSyslogEvent", 5 },
    { DISPID_OnBeamInformationEvent, "OnBeamInformationEvent", 1 },
    { DISPID_OnDeviceValue, "OnDeviceValue", 4 },
};

} // namespace

HRESULT CFireApiEventSink::QueryInterface(const QUuid& riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    // Any other interface id gets E_NOINTERFACE, leaving *ppvObject null.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID__IQorFireApiCtlEvents)
        return E_NOINTERFACE;
    *ppvObject = static_cast<_IQorFireApiCtlEvents*>(this);
    AddRef();
    return S_OK;
}

ULONG CFireApiEventSink::AddRef()
{
    return ++m_cRef;
}

ULONG CFireApiEventSink::Release()
{
    // The count stops at zero and the object is never deleted here, because the host owns it.
    return m_cRef > 0 ? --m_cRef : 0;
}

HRESULT CFireApiEventSink::GetTypeInfoCount(unsigned* pctinfo)
{
    return NoTypeInfoCount(pctinfo);
}

HRESULT CFireApiEventSink::GetTypeInfo(unsigned, LCID, void** ppTInfo)
{
    return NoTypeInfo(ppTInfo);
}

HRESULT CFireApiEventSink::GetIDsOfNames(const QUuid& riid, const QStringList& names, LCID, DISPID* rgDispId)
{
    return IdsOfNamesFrom(events, riid, names, rgDispId);
}

HRESULT CFireApiEventSink::Invoke(
    DISPID dispIdMember, const QUuid& riid, LCID, unsigned short wFlags, DISPPARAMS* pDispParams, QVariant*, unsigned*)
{
    // Only IID_NULL is accepted as riid, as IDispatch::Invoke requires.
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!(wFlags & DISPATCH_METHOD) || !pDispParams)
        return DISP_E_MEMBERNOTFOUND;
    const EventInfo* event = nullptr;
    for (const EventInfo& e : events)
        if (e.id == dispIdMember)
            event = &e;
    if (!event)
        return DISP_E_MEMBERNOTFOUND;
    // rgvarg lists arguments last to first; for OnFireSystemEvent (count 3), argument 0 is
    // rgvarg[2].
    const QVariantList& args = pDispParams->rgvarg;
    // Rejecting a wrong count here keeps every index used by arg within rgvarg.
    if (args.size() != event->count)
        return DISP_E_BADPARAMCOUNT;
    // Argument i of the event, counted from the first.
    auto arg = [&](int i) { return args.at(event->count - 1 - i); };
    // The short cast keeps only the low 16 bits: 70000 becomes 4464. A variant that is not a
    // number reads as 0.
    auto i16 = [&](int i) { return static_cast<short>(arg(i).toInt()); };
    auto i32 = [&](int i) { return static_cast<std::int32_t>(arg(i).toInt()); };
    auto str = [&](int i) { return arg(i).toString(); };
    switch (dispIdMember) {
    case DISPID_OnFireSystemEvent:
        return OnFireSystemEvent(i16(0), i16(1), i32(2));
    case DISPID_OnFireDeviceEvent:
        return OnFireDeviceEvent(i16(0), str(1), str(2), i16(3), str(4), str(5), str(6), i16(7));
    case DISPID_OnFireCommandEvent:
        return OnFireCommandEvent(i16(0), str(1), i32(2));
    case DISPID_OnFireSyslogEvent:
        return OnFireSyslogEvent(str(0), str(1), str(2), str(3), str(4));
    case DISPID_OnBeamInformationEvent:
        return OnBeamInformationEvent(str(0));
    case DISPID_OnDeviceValue:
        return OnDeviceValue(i16(0), i32(1), i32(2), i16(3));
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

// The default handlers ignore their arguments, and Invoke passes their S_OK back to the caller.
HRESULT CFireApiEventSink::OnFireSystemEvent(short, short, std::int32_t)
{
    return S_OK;
}

HRESULT CFireApiEventSink::OnFireDeviceEvent(
    short, const QString&, const QString&, short, const QString&, const QString&, const QString&, short)
{
    return S_OK;
}

HRESULT CFireApiEventSink::OnFireCommandEvent(short, const QString&, std::int32_t)
{
    return S_OK;
}

HRESULT CFireApiEventSink::OnFireSyslogEvent(
    const QString&, const QString&, const QString&, const QString&, const QString&)
{
    return S_OK;
}

HRESULT CFireApiEventSink::OnBeamInformationEvent(const QString&)
{
    return S_OK;
}

HRESULT CFireApiEventSink::OnDeviceValue(short, int, int, short)
{
    return S_OK;
}
