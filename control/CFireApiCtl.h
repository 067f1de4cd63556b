#pragma once

#include "CFireApiConnectionPoint.h"
#include "ComTypes.h"
#include "IFireEventTarget.h"
#include "IQorFireApiCtl.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class CConnectionDlg;
class CNetMessage;

// The control object behind the coclass QorFireApiCtl: turns method calls
// into messages to the server through its connection window and raises the
// messages of its own connection as events on every advised sink.
//
// No handler of the host runs inside a method of the control: an event
// raised while a method runs (the close of the old connection in
// ConnectToServer, a failed send) waits until the event loop takes it up,
// and so does every event after it, so that they keep their order. A handler
// may then call the control as it likes (connect again, Release), and a
// control that was released raises nothing more.
class CFireApiCtl final : public IQorFireApiCtl,
                          public qor::com::ISupportErrorInfo,
                          public qor::com::IConnectionPointContainer,
                          public IFireEventTarget
{
public:
    using HRESULT = qor::com::HRESULT;
    using ULONG = qor::com::ULONG;

    CFireApiCtl();
    CFireApiCtl(const CFireApiCtl&) = delete;
    CFireApiCtl& operator=(const CFireApiCtl&) = delete;

    // IUnknown
    HRESULT QueryInterface(const QUuid& riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDispatch
    HRESULT GetTypeInfoCount(unsigned* pctinfo) override;
    HRESULT GetTypeInfo(unsigned iTInfo, qor::com::LCID lcid, void** ppTInfo) override;
    HRESULT GetIDsOfNames(
        const QUuid& riid, const QStringList& names, qor::com::LCID lcid, qor::com::DISPID* rgDispId) override;
    HRESULT Invoke(qor::com::DISPID dispIdMember, const QUuid& riid, qor::com::LCID lcid, unsigned short wFlags,
        qor::com::DISPPARAMS* pDispParams, QVariant* pVarResult, unsigned* puArgErr) override;

    // IQorFireApiCtl
    HRESULT ConnectToServer(const QString& bstrServer, const QString& bstrUserName, const QString& bstrPassword,
        const QString& bstrReserved, std::int32_t lReserved, std::int32_t* pResult) override;
    HRESULT DisConnectToServer(std::int32_t* pResult) override;
    HRESULT IsConnected(std::int32_t* pbConnected, std::int32_t* pResult) override;
    HRESULT ForceUpdateData(
        int nControllerId, const QString& bstrDeviceId, std::int32_t lReserved, std::int32_t* pResult) override;
    HRESULT ResetController(int nControllerId, std::int32_t* pResult) override;
    HRESULT ClearController(int nControllerId, std::int32_t* pResult) override;
    HRESULT SetFireSystemTime(int nControllerId, std::int32_t* pResult) override;
    HRESULT SetControllerState(int nControllerId, std::int32_t bCanAuto, std::int32_t bCanManual,
        std::int32_t bCanSpurt, std::int32_t* pResult) override;
    HRESULT SetDeviceState(int nControllerId, const QString& bstrDeviceId, int nState, std::int32_t* pResult) override;
    HRESULT MuteController(int nControllerId, int nReserved, std::int32_t* pResult) override;
    HRESULT GetSystemLog(const QString& bstrSQL, std::int32_t* pResult) override;
    HRESULT GetDeviceValue(int nControllerId, int nLoop, int nAddress, std::int32_t* pResult) override;
    HRESULT SetControllerDelay(int nControllerId, int nDelayTime, std::int32_t* pResult) override;
    HRESULT ClientOperation(const QString& strOperType, int nControllerId, int nValue, std::int32_t* pResult) override;
    HRESULT AddSystemLog(const QString& struser, const QString& straction, const QString& strcontent,
        const QString& strcnt, std::int32_t* pResult) override;
    HRESULT DisableTaskbar(std::int32_t* pResult) override;
    HRESULT DisableSystemKey(std::int32_t* pResult) override;
    HRESULT PrintNote(std::uint8_t nType, const QString& bstrInput, std::int32_t* pResult) override;
    HRESULT ConfirmAlarm(int nControllerId, int nReserved, std::int32_t* pResult) override;
    HRESULT GetRefusalReason(QString* pbstrReason, std::int32_t* pResult) override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(const QUuid& riid) override;

    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(void** ppEnum) override;
    HRESULT FindConnectionPoint(const QUuid& riid, qor::com::IConnectionPoint** ppCP) override;

    // IFireEventTarget: its connection window raises the server's messages here.
    void FireSystemEvent(const CSystemEventInfo& info) override;
    void FireDeviceEvent(const CDeviceEventInfo& info) override;
    void FireCommandEvent(short nControllerId, const QString& text, long lValue) override;
    void FireSyslogEvent(const QString& user, const QString& action, const QString& content, const QString& controller,
        const QString& atime) override;
    void FireBeamInformationEvent(const QString& content) override;

    // The connection window, or none before ConnectToServer.
    CConnectionDlg* ConnectionDlg() const { return m_pConnectionDlg; }

    // Objects of the class alive in the process.
    static int ObjectCount();

private:
    class MethodScope;

    ~CFireApiCtl();

    // Delivers the event now, or after what waits, once no method runs.
    void Raise(std::function<void()> deliver);
    void PostWaitingEvents();
    void DeliverWaitingEvents();

    // Sends a command, or refuses one the wire cannot carry; panel is the
    // panel id of a command that names one.
    HRESULT SendCommand(const CNetMessage& msg, std::int32_t* pResult, std::optional<int> panel = std::nullopt);
    void Fire(
        qor::com::DISPID id, const std::function<void(_IQorFireApiCtlEvents*)>& typed, const QVariantList& arguments);

    ULONG m_cRef = 0;
    CConnectionDlg* m_pConnectionDlg = nullptr;
    CFireApiConnectionPoint m_connectionPoint;
    int m_nFiring = 0;
    bool m_bDeletePending = false;
    int m_nMethodDepth = 0;
    std::deque<std::function<void()>> m_waitingEvents;
    bool m_bDeliveryPosted = false;
    // Cleared by the destructor: a delivery posted before it finds nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
