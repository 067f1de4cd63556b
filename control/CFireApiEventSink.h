#pragma once

#include "IQorFireApiCtl.h"

// A base for a host's event sink: answers for the event interface and for
// IDispatch (turning Invoke back into the typed calls), so that the sink
// receives the events however the control delivers them. The host owns the
// object; it must stay alive while it is advised. Override the events of
// interest; the others do nothing.
class CFireApiEventSink : public _IQorFireApiCtlEvents
{
public:
    CFireApiEventSink() = default;
    CFireApiEventSink(const CFireApiEventSink&) = delete;
    CFireApiEventSink& operator=(const CFireApiEventSink&) = delete;
    virtual ~CFireApiEventSink() = default;

    HRESULT QueryInterface(const QUuid& riid, void** ppvObject) override;
    qor::com::ULONG AddRef() override;
    qor::com::ULONG Release() override;
    qor::com::ULONG RefCount() const { return m_cRef; }

    HRESULT GetTypeInfoCount(unsigned* pctinfo) override;
    HRESULT GetTypeInfo(unsigned iTInfo, qor::com::LCID lcid, void** ppTInfo) override;
    HRESULT GetIDsOfNames(
        const QUuid& riid, const QStringList& names, qor::com::LCID lcid, qor::com::DISPID* rgDispId) override;
    HRESULT Invoke(qor::com::DISPID dispIdMember, const QUuid& riid, qor::com::LCID lcid, unsigned short wFlags,
        qor::com::DISPPARAMS* pDispParams, QVariant* pVarResult, unsigned* puArgErr) override;

    HRESULT OnFireSystemEvent(short nControllerId, short nEventType, std::int32_t lValue) override;
    HRESULT OnFireDeviceEvent(short nControllerId, const QString& bstrDeviceId, const QString& bstrDescription,
        short nStatus, const QString& bstrDeviceTypeName, const QString& bstrZoneDescription,
        const QString& bstrDeviceLoopCode, short nDevProperty) override;
    HRESULT OnFireCommandEvent(short nControllerId, const QString& bstrCommandName, std::int32_t lValue) override;
    HRESULT OnFireSyslogEvent(const QString& bstrUser, const QString& bstrAction, const QString& bstrContent,
        const QString& bstrCnt, const QString& bstrAtime) override;
    HRESULT OnBeamInformationEvent(const QString& bstrContent) override;
    HRESULT OnDeviceValue(short nControllerId, int nLoop, int nAddress, short nValue) override;

private:
    qor::com::ULONG m_cRef = 0;
};
