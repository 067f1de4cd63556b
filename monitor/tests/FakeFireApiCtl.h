#pragma once

#include "IQorFireApiCtl.h"

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <vector>

// A stand-in for the client API control in tests of its hosts: it records
// every call of IQorFireApiCtl with its arguments, answers with the chosen
// HRESULT, pResult and pbConnected, offers the event connection point and
// raises events on the sink advised there, as the control does.
//
// The test owns the object; AddRef and Release only count, so a test can
// check that a host gave back every reference it took.
class FakeFireApiCtl final : public IQorFireApiCtl,
                             public qor::com::IConnectionPointContainer,
                             public qor::com::IConnectionPoint
{
public:
    using HRESULT = qor::com::HRESULT;
    using ULONG = qor::com::ULONG;

    struct Call {
        QString method;
        QVariantList args; // the inputs, first to last
    };

    // ---- What every method answers --------------------------------------
    HRESULT hr = qor::com::S_OK;
    std::int32_t result = 0; // written to pResult
    std::int32_t connected = 0; // written to pbConnected by IsConnected
    QString refusalReason; // written to pbstrReason by GetRefusalReason
    // Advise answers this when it is an error.
    HRESULT adviseResult = qor::com::S_OK;
    // Create answers this when it is an error, and makes nothing: a control
    // that is not registered or cannot be loaded.
    HRESULT createResult = qor::com::S_OK;

    // ---- What the fake saw -----------------------------------------------
    std::vector<Call> calls;
    ULONG refs = 0;
    int advises = 0;
    int unadvises = 0;
    _IQorFireApiCtlEvents* sink = nullptr; // the advised sink, or none

    // Makes the fake the control of a host's creation function.
    HRESULT Create(IQorFireApiCtl** ppCtl)
    {
        *ppCtl = nullptr;
        if (qor::com::FAILED(createResult))
            return createResult;
        AddRef();
        *ppCtl = this;
        return qor::com::S_OK;
    }

    // ---- IUnknown --------------------------------------------------------
    HRESULT QueryInterface(const QUuid& riid, void** ppv) override
    {
        using namespace qor::com;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == qor::fireapi::IID_IQorFireApiCtl)
            *ppv = static_cast<IQorFireApiCtl*>(this);
        else if (riid == IID_IConnectionPointContainer)
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else if (riid == IID_IConnectionPoint)
            *ppv = static_cast<IConnectionPoint*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return refs > 0 ? --refs : 0; }

    // ---- IDispatch: late binding is not what hosts should use ------------
    HRESULT GetTypeInfoCount(unsigned* n) override { return qor::com::NoTypeInfoCount(n); }
    HRESULT GetTypeInfo(unsigned, qor::com::LCID, void** p) override { return qor::com::NoTypeInfo(p); }
    HRESULT GetIDsOfNames(const QUuid&, const QStringList&, qor::com::LCID, qor::com::DISPID*) override
    {
        record("GetIDsOfNames", {});
        return qor::com::E_NOTIMPL;
    }
    HRESULT Invoke(qor::com::DISPID id, const QUuid&, qor::com::LCID, unsigned short, qor::com::DISPPARAMS*, QVariant*,
        unsigned*) override
    {
        record("Invoke", { id });
        return qor::com::E_NOTIMPL;
    }

    // ---- IQorFireApiCtl --------------------------------------------------
    HRESULT ConnectToServer(const QString& server, const QString& user, const QString& password,
        const QString& reserved, std::int32_t lReserved, std::int32_t* pResult) override
    {
        return answer("ConnectToServer", { server, user, password, reserved, lReserved }, pResult);
    }
    HRESULT DisConnectToServer(std::int32_t* pResult) override { return answer("DisConnectToServer", {}, pResult); }
    HRESULT IsConnected(std::int32_t* pbConnected, std::int32_t* pResult) override
    {
        // Records what pbConnected held when it came in.
        const HRESULT r = answer("IsConnected", { *pbConnected }, pResult);
        *pbConnected = connected;
        return r;
    }
    HRESULT ForceUpdateData(int id, const QString& device, std::int32_t lReserved, std::int32_t* pResult) override
    {
        return answer("ForceUpdateData", { id, device, lReserved }, pResult);
    }
    HRESULT ResetController(int id, std::int32_t* pResult) override
    {
        return answer("ResetController", { id }, pResult);
    }
    HRESULT ClearController(int id, std::int32_t* pResult) override
    {
        return answer("ClearController", { id }, pResult);
    }
    HRESULT SetFireSystemTime(int id, std::int32_t* pResult) override
    {
        return answer("SetFireSystemTime", { id }, pResult);
    }
    HRESULT SetControllerState(
        int id, std::int32_t bCanAuto, std::int32_t bCanManual, std::int32_t bCanSpurt, std::int32_t* pResult) override
    {
        return answer("SetControllerState", { id, bCanAuto, bCanManual, bCanSpurt }, pResult);
    }
    HRESULT SetDeviceState(int id, const QString& device, int nState, std::int32_t* pResult) override
    {
        return answer("SetDeviceState", { id, device, nState }, pResult);
    }
    HRESULT MuteController(int id, int nReserved, std::int32_t* pResult) override
    {
        return answer("MuteController", { id, nReserved }, pResult);
    }
    HRESULT GetSystemLog(const QString& sql, std::int32_t* pResult) override
    {
        return answer("GetSystemLog", { sql }, pResult);
    }
    HRESULT GetDeviceValue(int id, int loop, int address, std::int32_t* pResult) override
    {
        return answer("GetDeviceValue", { id, loop, address }, pResult);
    }
    HRESULT SetControllerDelay(int id, int delay, std::int32_t* pResult) override
    {
        return answer("SetControllerDelay", { id, delay }, pResult);
    }
    HRESULT ClientOperation(const QString& type, int id, int value, std::int32_t* pResult) override
    {
        return answer("ClientOperation", { type, id, value }, pResult);
    }
    HRESULT AddSystemLog(const QString& user, const QString& action, const QString& content, const QString& cnt,
        std::int32_t* pResult) override
    {
        return answer("AddSystemLog", { user, action, content, cnt }, pResult);
    }
    HRESULT DisableTaskbar(std::int32_t* pResult) override { return answer("DisableTaskbar", {}, pResult); }
    HRESULT DisableSystemKey(std::int32_t* pResult) override { return answer("DisableSystemKey", {}, pResult); }
    HRESULT PrintNote(std::uint8_t nType, const QString& text, std::int32_t* pResult) override
    {
        return answer("PrintNote", { int(nType), text }, pResult);
    }
    HRESULT ConfirmAlarm(int id, int nReserved, std::int32_t* pResult) override
    {
        return answer("ConfirmAlarm", { id, nReserved }, pResult);
    }
    HRESULT GetRefusalReason(QString* pbstrReason, std::int32_t* pResult) override
    {
        const HRESULT r = answer("GetRefusalReason", {}, pResult);
        *pbstrReason = refusalReason;
        return r;
    }

    // ---- IConnectionPointContainer ----------------------------------------
    HRESULT EnumConnectionPoints(void** ppEnum) override
    {
        *ppEnum = nullptr;
        return qor::com::E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(const QUuid& riid, qor::com::IConnectionPoint** ppCP) override
    {
        *ppCP = nullptr;
        if (riid != qor::fireapi::DIID__IQorFireApiCtlEvents)
            return qor::com::CONNECT_E_NOCONNECTION;
        *ppCP = this;
        AddRef();
        return qor::com::S_OK;
    }

    // ---- IConnectionPoint (one sink at a time) ---------------------------
    HRESULT GetConnectionInterface(QUuid* pIID) override
    {
        *pIID = qor::fireapi::DIID__IQorFireApiCtlEvents;
        return qor::com::S_OK;
    }
    HRESULT GetConnectionPointContainer(qor::com::IConnectionPointContainer** ppCPC) override
    {
        *ppCPC = this;
        AddRef();
        return qor::com::S_OK;
    }
    HRESULT Advise(qor::com::IUnknown* pUnkSink, std::uint32_t* pdwCookie) override
    {
        ++advises;
        *pdwCookie = 0;
        if (qor::com::FAILED(adviseResult))
            return adviseResult;
        if (sink)
            return qor::com::CONNECT_E_CANNOTCONNECT;
        void* p = nullptr;
        if (qor::com::FAILED(pUnkSink->QueryInterface(qor::fireapi::DIID__IQorFireApiCtlEvents, &p)) || !p)
            return qor::com::CONNECT_E_CANNOTCONNECT;
        sink = static_cast<_IQorFireApiCtlEvents*>(p); // keeps the reference QueryInterface took
        *pdwCookie = Cookie;
        return qor::com::S_OK;
    }
    HRESULT Unadvise(std::uint32_t dwCookie) override
    {
        ++unadvises;
        if (!sink || dwCookie != Cookie)
            return qor::com::CONNECT_E_NOCONNECTION;
        sink->Release();
        sink = nullptr;
        return qor::com::S_OK;
    }
    HRESULT EnumConnections(void** ppEnum) override
    {
        *ppEnum = nullptr;
        return qor::com::E_NOTIMPL;
    }

    // Raises an event late bound, as the control does for a sink that offers
    // only IDispatch; args are the event's arguments, first to last.
    HRESULT InvokeEvent(qor::com::DISPID id, const QVariantList& args)
    {
        qor::com::DISPPARAMS params;
        for (auto it = args.crbegin(); it != args.crend(); ++it)
            params.rgvarg << *it;
        return sink->Invoke(id, qor::com::IID_NULL, qor::com::LOCALE_USER_DEFAULT, qor::com::DISPATCH_METHOD, &params,
            nullptr, nullptr);
    }

    static constexpr std::uint32_t Cookie = 42;

private:
    void record(const char* method, QVariantList args) { calls.push_back({ QString::fromLatin1(method), args }); }
    HRESULT answer(const char* method, QVariantList args, std::int32_t* pResult)
    {
        record(method, std::move(args));
        *pResult = result;
        return hr;
    }
};
