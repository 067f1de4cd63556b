#pragma once

#include "ComTypes.h"
#include "FireApiCodes.h"

#include <cstdint>

// The interface of the client API control, as hosts see it: the control
// object (coclass QorFireApiCtl) with its dual interface IQorFireApiCtl and
// the outgoing event interface _IQorFireApiCtlEvents. The function tables
// follow the dispatch ids, after the slots of IDispatch; hosts written in
// C++ call them early bound, others go through GetIDsOfNames and Invoke.

namespace qor::fireapi {

inline const QUuid LIBID_QORFIREAPILib { "{0794E985-B64D-4C1E-869E-818E2ADA221D}" };
inline const QUuid CLSID_QorFireApiCtl { "{5C1F71DE-FF02-46FF-8702-A19BCF257C13}" };
inline const QUuid IID_IQorFireApiCtl { "{4138810C-A22A-422D-815A-F11D1155DED9}" };
inline const QUuid DIID__IQorFireApiCtlEvents { "{9517BFD5-F85D-45DB-8C49-4D51D9D9C27C}" };

inline constexpr char ProgId[] = "QorVqFireApi.QorVqFireApiCtl.1";
inline constexpr char VersionIndependentProgId[] = "QorVqFireApi.QorVqFireApiCtl";
inline constexpr char ClassName[] = "QorVqFireApiCtl Class";
inline constexpr char TypeLibHelp[] = "QorFireApi 2.0 Type Library";
inline constexpr char ProjectName[] = "QorFireApi";

// Dispatch ids of the methods.
enum : qor::com::DISPID {
    DISPID_ConnectToServer = 1,
    DISPID_DisConnectToServer,
    DISPID_IsConnected,
    DISPID_ForceUpdateData,
    DISPID_ResetController,
    DISPID_ClearController,
    DISPID_SetFireSystemTime,
    DISPID_SetControllerState,
    DISPID_SetDeviceState,
    DISPID_MuteController,
    DISPID_GetSystemLog,
    DISPID_GetDeviceValue,
    DISPID_SetControllerDelay,
    DISPID_ClientOperation,
    DISPID_AddSystemLog,
    DISPID_DisableTaskbar,
    DISPID_DisableSystemKey,
    DISPID_PrintNote,
    DISPID_ConfirmAlarm,
    DISPID_GetRefusalReason,
};

// Dispatch ids of the events.
enum : qor::com::DISPID {
    DISPID_OnFireSystemEvent = 1,
    DISPID_OnFireDeviceEvent,
    DISPID_OnFireCommandEvent,
    DISPID_OnFireSyslogEvent,
    DISPID_OnBeamInformationEvent,
    DISPID_OnDeviceValue,
};

// Exported entry points of the library, looked up by these names.
using DllGetClassObjectFn = qor::com::HRESULT (*)(const QUuid& rclsid, const QUuid& riid, void** ppv);
using DllCanUnloadNowFn = qor::com::HRESULT (*)();
using DllRegisterServerFn = qor::com::HRESULT (*)();
using DllUnregisterServerFn = qor::com::HRESULT (*)();

} // namespace qor::fireapi

// Every method ends with its result pResult (0 success, 1 failure) and
// returns an HRESULT. Strings stay the caller's.
class IQorFireApiCtl : public qor::com::IDispatch
{
public:
    using HRESULT = qor::com::HRESULT;

    virtual HRESULT ConnectToServer(const QString& bstrServer, const QString& bstrUserName, const QString& bstrPassword,
        const QString& bstrReserved, std::int32_t lReserved, std::int32_t* pResult)
        = 0;
    virtual HRESULT DisConnectToServer(std::int32_t* pResult) = 0;
    virtual HRESULT IsConnected(std::int32_t* pbConnected, std::int32_t* pResult) = 0;
    virtual HRESULT ForceUpdateData(
        int nControllerId, const QString& bstrDeviceId, std::int32_t lReserved, std::int32_t* pResult)
        = 0;
    virtual HRESULT ResetController(int nControllerId, std::int32_t* pResult) = 0;
    virtual HRESULT ClearController(int nControllerId, std::int32_t* pResult) = 0;
    virtual HRESULT SetFireSystemTime(int nControllerId, std::int32_t* pResult) = 0;
    virtual HRESULT SetControllerState(int nControllerId, std::int32_t bCanAuto, std::int32_t bCanManual,
        std::int32_t bCanSpurt, std::int32_t* pResult)
        = 0;
    virtual HRESULT SetDeviceState(int nControllerId, const QString& bstrDeviceId, int nState, std::int32_t* pResult)
        = 0;
    virtual HRESULT MuteController(int nControllerId, int nReserved, std::int32_t* pResult) = 0;
    virtual HRESULT GetSystemLog(const QString& bstrSQL, std::int32_t* pResult) = 0;
    virtual HRESULT GetDeviceValue(int nControllerId, int nLoop, int nAddress, std::int32_t* pResult) = 0;
    virtual HRESULT SetControllerDelay(int nControllerId, int nDelayTime, std::int32_t* pResult) = 0;
    virtual HRESULT ClientOperation(const QString& strOperType, int nControllerId, int nValue, std::int32_t* pResult)
        = 0;
    virtual HRESULT AddSystemLog(const QString& struser, const QString& straction, const QString& strcontent,
        const QString& strcnt, std::int32_t* pResult)
        = 0;
    virtual HRESULT DisableTaskbar(std::int32_t* pResult) = 0;
    virtual HRESULT DisableSystemKey(std::int32_t* pResult) = 0;
    virtual HRESULT PrintNote(std::uint8_t nType, const QString& bstrInput, std::int32_t* pResult) = 0;
    virtual HRESULT ConfirmAlarm(int nControllerId, int nReserved, std::int32_t* pResult) = 0;
    // The server's words for the last login it refused (the reply's text),
    // so that the host can tell its user why; empty once a login is taken.
    virtual HRESULT GetRefusalReason(QString* pbstrReason, std::int32_t* pResult) = 0;

protected:
    ~IQorFireApiCtl() = default;
};

// The events, in dispatch-id order. A sink that answers for this interface
// gets the calls directly; a sink that offers only IDispatch gets them
// through Invoke with the event's dispatch id and its arguments last first.
class _IQorFireApiCtlEvents : public qor::com::IDispatch
{
public:
    using HRESULT = qor::com::HRESULT;

    virtual HRESULT OnFireSystemEvent(short nControllerId, short nEventType, std::int32_t lValue) = 0;
    virtual HRESULT OnFireDeviceEvent(short nControllerId, const QString& bstrDeviceId, const QString& bstrDescription,
        short nStatus, const QString& bstrDeviceTypeName, const QString& bstrZoneDescription,
        const QString& bstrDeviceLoopCode, short nDevProperty)
        = 0;
    virtual HRESULT OnFireCommandEvent(short nControllerId, const QString& bstrCommandName, std::int32_t lValue) = 0;
    virtual HRESULT OnFireSyslogEvent(const QString& bstrUser, const QString& bstrAction, const QString& bstrContent,
        const QString& bstrCnt, const QString& bstrAtime)
        = 0;
    virtual HRESULT OnBeamInformationEvent(const QString& bstrContent) = 0;
    virtual HRESULT OnDeviceValue(short nControllerId, int nLoop, int nAddress, short nValue) = 0;

protected:
    ~_IQorFireApiCtlEvents() = default;
};
