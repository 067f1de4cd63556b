#pragma once

#include "DeviceStateCoalescer.h"
#include "IQorFireApiCtl.h"
#include "QueueBudget.h"

#include <QObject>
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
// Nothing a server sends makes the queues grow without bound. The device
// states and system notices are state the server keeps: when more wait than
// a real server ever sends between two passes, what waits is dropped (but
// for alarms) and the wrapper logs in again, which brings every state
// afresh; the operator is told once, in the message log and the status bar.
// Command results and log rows are answers, not state: those beyond their
// bound are not queued, and the operator is told once until the queue has
// emptied.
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
    ClsQorFire(MonitorState& state, MonitorView& main, const ControlFactory& create);
    ~ClsQorFire();
    ClsQorFire(const ClsQorFire&) = delete;
    ClsQorFire& operator=(const ClsQorFire&) = delete;

    bool PrintNote(const QString& str);
    bool ResetController(std::uint8_t nControllerId);
    bool ClearController(std::uint8_t nControllerId);
    bool ConnectToServer(const QString& strServer, const QString& strUser, const QString& strPasswd);
    bool DisConnectToServer();
    bool IsConnected();
    // The server's words for the login it refused last; empty when the
    // control has none.
    QString RefusalReason();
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

    // System notices waiting for the pass: a few a second in real use (the
    // download's progress, the stream's counts, the panels' events).
    static constexpr int MaxWaitingNotices = 100'000;
    // Command results: a station sends a few commands between two passes.
    static constexpr int MaxWaitingResults = 10'000;
    static constexpr qsizetype MaxWaitingResultText = qsizetype(8) << 20;
    // Log rows: the server answers a query with at most 10,000 rows, and a
    // new query empties the queue; twice that leaves room for rows of the
    // last answer still under way.
    static constexpr int MaxWaitingLogRows = 20'000;
    static constexpr qsizetype MaxWaitingLogText = qsizetype(64) << 20;

    // What the operator is told, once, when the wrapper drops queued states
    // and logs in again, and when it leaves answers unqueued.
    static const QString StatesDroppedText;
    static const QString ResultsDroppedText;
    static const QString LogRowsDroppedText;
    // Their short forms, for a status bar too narrow for the whole.
    static const QString StatesDroppedShort;
    static const QString ResultsDroppedShort;
    static const QString LogRowsDroppedShort;

private:
    class EventSink;

    // What waited was dropped: the server is asked for every state again.
    void GetWholeStateAgain();
    void LogInAgain();
    // Tells the operator, in the message log and the status bar (there with
    // its short form).
    void Tell(const QString& text, const QString& shortForm);
    // Whether an answer of `text` bytes joins its queue of `queued` records;
    // the first one left out is told.
    bool Admit(
        QueueBudget& budget, int queued, qsizetype text, const QString& toldWhenRefused, const QString& toldShort);

    MonitorState& m_state;
    MonitorView& m_main;
    IQorFireApiCtl* m_qorapi = nullptr;
    std::unique_ptr<EventSink> m_sink;
    std::uint32_t m_cookie = 0;
    // A server may send states faster than the passes take them.
    DeviceStateCoalescer m_waitingStates;
    QueueBudget m_resultBudget { MaxWaitingResults, MaxWaitingResultText };
    QueueBudget m_logRowBudget { MaxWaitingLogRows, MaxWaitingLogText };
    // Getting the whole state again: the new login is posted (never made
    // from inside the control's receive path), then runs until its stream
    // has ended; meanwhile a drop is not told again.
    enum class Resync { None, Posted, LoggingIn };
    Resync m_resync = Resync::None;
    // The posted login goes with the wrapper.
    QObject m_posted;
};

} // namespace qor::monitor
