#pragma once

#include "DeviceStateCoalescer.h"
#include "IQorFireApiCtl.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace qor::monitor {

class MonitorState;
class MonitorView;

// The monitoring client's one way to the server: a wrapper around one client
// API control object. Its methods call the control's interface early bound
// and answer true exactly when the control reports the request as sent
// (pResult 0). The control's events become records appended to the queues
// of the program state; the main window's timers process them later, so a
// handler only queues and returns.
//
// A call that fails in itself (an error HRESULT) throws FireApiError; so
// does the constructor when the control cannot be made or its events cannot
// be received.
class ClsQorFire
{
public:
    // Makes the control object: on success *ppCtl holds one reference, which
    // the wrapper takes over.
    using ControlFactory = std::function<qor::com::HRESULT(IQorFireApiCtl** ppCtl)>;

    // The registered control, by its class id, through the registry stand-in.
    static qor::com::HRESULT CreateRegisteredControl(IQorFireApiCtl** ppCtl);
    // The registered control, else the control library in the folder (the
    // program's own, so that a build runs with nothing registered).
    static qor::com::HRESULT CreateControl(IQorFireApiCtl** ppCtl, const QString& fallbackFolder);
    // The file name of the control library.
    static QString ControlLibraryName();

    // A history row that comes starts `main`'s log timer when it is off.
    ClsQorFire(MonitorState& state, MonitorView& main, const ControlFactory& create = CreateRegisteredControl);
    ~ClsQorFire();
    ClsQorFire(const ClsQorFire&) = delete;
    ClsQorFire& operator=(const ClsQorFire&) = delete;

    bool PrintNote(const QString& str);
    bool ResetController(std::uint8_t nControllerId);
    bool ClearController(std::uint8_t nControllerId);
    bool ConnectToServer(const QString& strServer, const QString& strUser, const QString& strPasswd);
    bool DisConnectToServer();
    bool IsConnected();
    bool SetFireSystemTime(std::uint8_t nControllerId);
    bool ForceUpdateData(std::uint8_t nControllerId, const QString& strDevNumber);
    bool SetControllerState(std::uint8_t nControllerId, bool bCanAuto, bool bCanManual, bool bCanSpurt);
    bool MuteController(std::uint8_t nControllerId);
    // opt: 0 start, 1 stop, 2 isolate, 3 release.
    bool SetDeviceState(std::uint8_t nControllerId, const QString& strDevNumber, std::int32_t opt);
    bool GetSystemlog(const QString& strsql);

    // The control's events, each turned into one queued record.
    void qorapi_OnFireCommandEvent(short nControllerId, const QString& bstrCommandName, std::int32_t lValue);
    void qorapi_OnFireDeviceEvent(short nControllerId, const QString& bstrDeviceId, const QString& bstrDescription,
        short nStatus, const QString& bstrDeviceTypeName, const QString& bstrZoneDescription,
        const QString& bstrDeviceLoopCode, short nDevProperty);
    void qorapi_OnFireSyslogEvent(const QString& bstrUser, const QString& bstrAction, const QString& bstrContent,
        const QString& bstrCnt, const QString& bstrAtime);
    void qorapi_OnFireSystemEvent(short nControllerId, short nEventType, std::int32_t lValue);

    // The wrapped control; the wrapper keeps its reference.
    IQorFireApiCtl* qorapi() const { return m_qorapi; }

private:
    class EventSink;

    MonitorState& m_state;
    MonitorView& m_main;
    IQorFireApiCtl* m_qorapi = nullptr;
    std::unique_ptr<EventSink> m_sink;
    std::uint32_t m_cookie = 0;
    // A server may send states faster than the passes take them.
    DeviceStateCoalescer m_waitingStates;
};

} // namespace qor::monitor
