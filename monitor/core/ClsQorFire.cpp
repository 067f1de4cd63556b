/*
 * Implements the wrapper. The constructor makes the control through the given factory and advises
 * an event sink on it; the destructor unadvises before it releases the control. Each request
 * method starts pResult at NotSent, throws FireApiError through check on an error HRESULT, and
 * answers whether pResult came back 0. Each event handler builds one record and queues it in
 * MonitorState: command results and log rows pass a QueueBudget, device states go through the
 * coalescer, and notices have a count bound. A dropped backlog moves m_resync from None to Posted,
 * and a zero-delay timer then logs in again with the stored login.
 */
#include "ClsQorFire.h"

#include "CFireApiEventSink.h"
#include "FireApiError.h"
#include "FireApiHost.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "StatusText.h"
#include "SystemEventProcessor.h"

#include <QDir>
#include <QTimer>

#include <initializer_list>

using namespace qor::com;
using namespace qor::fireapi;

namespace qor::monitor {

namespace {

// An error of the call itself goes up to the caller; S_FALSE is the control
// saying "not sent", which pResult tells as well.
void check(const char* call, HRESULT hr)
{
    if (FAILED(hr))
        throw FireApiError(call, hr);
}

// The control's flags are automation booleans.
std::int32_t automationBool(bool value)
{
    return value ? -1 : 0;
}

// pResult starts as "not sent", so that a control that leaves it unwritten
// is never taken for success.
constexpr std::int32_t NotSent = 1;

// The bytes of text of a queued record.
qsizetype textBytes(std::initializer_list<const QString*> texts)
{
    qsizetype bytes = 0;
    // Each text counts two bytes per UTF-16 unit, so "abc" and "de" give 10 bytes. Every pointer
    // must be non-null; the callers pass addresses of record fields.
    for (const QString* text : texts)
        bytes += text->size() * qsizetype(sizeof(QChar));
    return bytes;
}

} // namespace

// The long texts go to the message log and the short ones to status panel 1, both through Tell.
const QString ClsQorFire::StatesDroppedText = QStringLiteral(
    "The server sent more states than the client can hold before showing them: those waiting were dropped (alarms "
    "kept), and the client logs in again to get every state from the server.");
const QString ClsQorFire::ResultsDroppedText
    = QStringLiteral("The server sent more command results than the client can hold: the later ones are not shown.");
const QString ClsQorFire::LogRowsDroppedText
    = QStringLiteral("The server sent more log rows than the client can hold: the later ones are not listed.");
const QString ClsQorFire::StatesDroppedShort = QStringLiteral("States dropped; logging in again");
const QString ClsQorFire::ResultsDroppedShort = QStringLiteral("Command results dropped");
const QString ClsQorFire::LogRowsDroppedShort = QStringLiteral("Log rows dropped");

// Receives the control's events on its connection point and hands them to
// the wrapper. Events 5 and 6 keep the base's do-nothing handlers.
class ClsQorFire::EventSink : public CFireApiEventSink
{
public:
    // The sink is a member of its owner and is freed only after the owner's destructor body has
    // unadvised it, so no event reaches a dead wrapper.
    explicit EventSink(ClsQorFire& owner)
        : m_owner(owner)
    {
    }

    // Every handler returns S_OK: whether the record was queued, refused or dropped is handled on
    // this side and never goes back to the control.
    HRESULT OnFireSystemEvent(short nControllerId, short nEventType, std::int32_t lValue) override
    {
        m_owner.qorapi_OnFireSystemEvent(nControllerId, nEventType, lValue);
        return S_OK;
    }
    HRESULT OnFireDeviceEvent(short nControllerId, const QString& bstrDeviceId, const QString& bstrDescription,
        short nStatus, const QString& bstrDeviceTypeName, const QString& bstrZoneDescription,
        const QString& bstrDeviceLoopCode, short nDevProperty) override
    {
        m_owner.qorapi_OnFireDeviceEvent(nControllerId, bstrDeviceId, bstrDescription, nStatus, bstrDeviceTypeName,
            bstrZoneDescription, bstrDeviceLoopCode, nDevProperty);
        return S_OK;
    }
    HRESULT OnFireCommandEvent(short nControllerId, const QString& bstrCommandName, std::int32_t lValue) override
    {
        m_owner.qorapi_OnFireCommandEvent(nControllerId, bstrCommandName, lValue);
        return S_OK;
    }
    HRESULT OnFireSyslogEvent(const QString& bstrUser, const QString& bstrAction, const QString& bstrContent,
        const QString& bstrCnt, const QString& bstrAtime) override
    {
        m_owner.qorapi_OnFireSyslogEvent(bstrUser, bstrAction, bstrContent, bstrCnt, bstrAtime);
        return S_OK;
    }

private:
    ClsQorFire& m_owner;
};

HRESULT ClsQorFire::CreateRegisteredControl(IQorFireApiCtl** ppCtl)
{
    // On failure *ppCtl is set to null, so a caller never keeps a stale pointer from an earlier
    // attempt.
    if (!ppCtl)
        return E_POINTER;
    void* p = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_QorFireApiCtl, IID_IQorFireApiCtl, &p);
    *ppCtl = SUCCEEDED(hr) ? static_cast<IQorFireApiCtl*>(p) : nullptr;
    return hr;
}

HRESULT ClsQorFire::CreateControl(IQorFireApiCtl** ppCtl, const QString& fallbackFolder)
{
    const HRESULT hr = CreateRegisteredControl(ppCtl);
    // Only "class not registered" falls back to the library; any other failure of the registered
    // control is returned as it is.
    if (hr != REGDB_E_CLASSNOTREG)
        return hr;
    void* p = nullptr;
    // With folder "/opt/qor" this loads "/opt/qor/libQorFireApi.so" and asks it for the same class
    // and interface.
    const HRESULT fallback = CoCreateInstanceFrom(
        QDir(fallbackFolder).filePath(ControlLibraryName()), CLSID_QorFireApiCtl, IID_IQorFireApiCtl, &p);
    *ppCtl = SUCCEEDED(fallback) ? static_cast<IQorFireApiCtl*>(p) : nullptr;
    return fallback;
}

QString ClsQorFire::ControlLibraryName()
{
    return QStringLiteral("libQorFireApi.so");
}

ClsQorFire::ClsQorFire(MonitorState& state, MonitorView& main, const ControlFactory& create)
    : m_state(state)
    , m_main(main)
{
    IQorFireApiCtl* ctl = nullptr;
    // An empty factory gives E_POINTER. So does a factory that reports success but leaves ctl
    // null, so m_qorapi is never null once construction succeeds.
    HRESULT hr = create ? create(&ctl) : E_POINTER;
    if (SUCCEEDED(hr) && !ctl)
        hr = E_POINTER;
    // A throwing constructor runs no destructor. Throwing here, before m_qorapi is set, leaves
    // nothing to release.
    check("Creating the QorFireApi control", hr);
    m_qorapi = ctl;

    // A control whose events do not reach the queues would hide every alarm
    // from the operator: without the sink there is no wrapper.
    m_sink = std::make_unique<EventSink>(*this);
    // If the advise fails, the control's one reference is released here by hand because the
    // destructor will not run. m_sink is freed when the member is destroyed.
    hr = AdviseSink(m_qorapi, m_sink.get(), &m_cookie, DIID__IQorFireApiCtlEvents);
    if (FAILED(hr)) {
        m_qorapi->Release();
        m_qorapi = nullptr;
        throw FireApiError("Receiving the QorFireApi control's events", hr);
    }
}

ClsQorFire::~ClsQorFire()
{
    // Unadvising first stops events before the reference goes. Release then drops the reference
    // that the factory handed over.
    UnadviseSink(m_qorapi, m_cookie, DIID__IQorFireApiCtlEvents);
    m_qorapi->Release();
}

bool ClsQorFire::PrintNote(const QString& str)
{
    // Common pattern: with an HRESULT of S_FALSE and pResult left at 1, check passes and the
    // method answers false.
    std::int32_t pResult = NotSent;
    check("PrintNote", m_qorapi->PrintNote(1, str, &pResult));
    return pResult == 0;
}

bool ClsQorFire::ResetController(std::uint8_t nControllerId)
{
    std::int32_t pResult = NotSent;
    check("ResetController", m_qorapi->ResetController(nControllerId, &pResult));
    return pResult == 0;
}

bool ClsQorFire::ClearController(std::uint8_t nControllerId)
{
    std::int32_t pResult = NotSent;
    check("ClearController", m_qorapi->ClearController(nControllerId, &pResult));
    return pResult == 0;
}

bool ClsQorFire::ConnectToServer(const QString& strServer, const QString& strUser, const QString& strPasswd)
{
    std::int32_t pResult = NotSent;
    check("ConnectToServer",
        m_qorapi->ConnectToServer(strServer, strUser, strPasswd, QStringLiteral("TEST"), HOST_KIND_MONITOR, &pResult));
    return pResult == 0;
}

bool ClsQorFire::DisConnectToServer()
{
    std::int32_t pResult = NotSent;
    check("DisConnectToServer", m_qorapi->DisConnectToServer(&pResult));
    return pResult == 0;
}

bool ClsQorFire::IsConnected()
{
    // Both must hold. The automation true (-1) counts as connected, and a control that leaves
    // pbConnected at 0 reads as not connected.
    std::int32_t pbConnected = 0;
    std::int32_t pResult = NotSent;
    check("IsConnected", m_qorapi->IsConnected(&pbConnected, &pResult));
    return pResult == 0 && pbConnected != 0;
}

QString ClsQorFire::RefusalReason()
{
    QString reason;
    std::int32_t pResult = NotSent;
    check("GetRefusalReason", m_qorapi->GetRefusalReason(&reason, &pResult));
    // The text is kept only for pResult 0, so whatever the control wrote on a failed call is never
    // shown.
    return pResult == 0 ? reason : QString();
}

bool ClsQorFire::SetFireSystemTime(std::uint8_t nControllerId)
{
    std::int32_t pResult = NotSent;
    check("SetFireSystemTime", m_qorapi->SetFireSystemTime(nControllerId, &pResult));
    return pResult == 0;
}

bool ClsQorFire::ForceUpdateData(std::uint8_t nControllerId, const QString& strDevNumber)
{
    std::int32_t pResult = NotSent;
    check("ForceUpdateData", m_qorapi->ForceUpdateData(nControllerId, strDevNumber, 0, &pResult));
    return pResult == 0;
}

bool ClsQorFire::SetControllerState(std::uint8_t nControllerId, bool bCanAuto, bool bCanManual, bool bCanSpurt)
{
    std::int32_t pResult = NotSent;
    // The three flags go as -1 or 0, e.g. (true, false, true) becomes (-1, 0, -1).
    check("SetControllerState",
        m_qorapi->SetControllerState(
            nControllerId, automationBool(bCanAuto), automationBool(bCanManual), automationBool(bCanSpurt), &pResult));
    return pResult == 0;
}

bool ClsQorFire::MuteController(std::uint8_t nControllerId)
{
    std::int32_t pResult = NotSent;
    check("MuteController", m_qorapi->MuteController(nControllerId, 0, &pResult));
    return pResult == 0;
}

bool ClsQorFire::SetDeviceState(std::uint8_t nControllerId, const QString& strDevNumber, std::int32_t opt)
{
    std::int32_t pResult = NotSent;
    check("SetDeviceState", m_qorapi->SetDeviceState(nControllerId, strDevNumber, opt, &pResult));
    return pResult == 0;
}

bool ClsQorFire::GetSystemlog(const QString& strsql)
{
    std::int32_t pResult = NotSent;
    check("GetSystemLog", m_qorapi->GetSystemLog(strsql, &pResult));
    return pResult == 0;
}

void ClsQorFire::qorapi_OnFireCommandEvent(short nControllerId, const QString& bstrCommandName, std::int32_t lValue)
{
    auto ev = std::make_shared<ClsCmdEvent>();
    ev->mControllerID = nControllerId;
    ev->mCommand = bstrCommandName;
    ev->mValue = lValue;
    // The count is taken before the add, so the budget judges the queue as it stands plus this
    // record. Only the command text counts towards the bytes.
    if (Admit(m_resultBudget, m_state.colCmdEvents.Count(), textBytes({ &ev->mCommand }), ResultsDroppedText,
            ResultsDroppedShort))
        m_state.colCmdEvents.Add(std::move(ev));
}

void ClsQorFire::qorapi_OnFireDeviceEvent(short nControllerId, const QString& bstrDeviceId,
    const QString& bstrDescription, short nStatus, const QString& /*bstrDeviceTypeName*/,
    const QString& bstrZoneDescription, const QString& /*bstrDeviceLoopCode*/, short /*nDevProperty*/)
{
    // The type name, loop code and property are not kept in the record.
    auto ev = std::make_shared<ClsDevEvent>();
    ev->mControllerID = nControllerId;
    ev->mDeviceNumber = bstrDeviceId;
    // The server marks some texts with a lower-case "iso" in front; the
    // marker is not part of what the operator reads.
    ev->mDescript = bstrDescription.startsWith(QLatin1String("iso"), Qt::CaseSensitive) ? bstrDescription.mid(3)
                                                                                        : bstrDescription;
    ev->mStatus = nStatus; // widened with its sign
    // The zone-description parameter carries the server's list marker for
    // start-list and disable-list events; anything else is an ordinary event.
    if (bstrZoneDescription == QLatin1String("star"))
        ev->mKey = QStringLiteral("star");
    else if (bstrZoneDescription == QLatin1String("isolate"))
        ev->mKey = QStringLiteral("isolation");
    // System notices raise the same counter, so serials give one order across both queues.
    ev->mSerial = ++m_state.nEventSerial;
    // The coalescer adds to colDevEvents itself. Only a DroppedWaiting outcome needs anything
    // here.
    if (m_waitingStates.Add(m_state.colDevEvents, std::move(ev)) == DeviceStateCoalescer::Outcome::DroppedWaiting)
        GetWholeStateAgain();
}

void ClsQorFire::qorapi_OnFireSyslogEvent(const QString& bstrUser, const QString& bstrAction,
    const QString& bstrContent, const QString& bstrCnt, const QString& bstrAtime)
{
    auto row = std::make_shared<ClsSyslog>();
    row->user = bstrUser;
    row->controller = bstrCnt;
    row->action = bstrAction;
    row->atime = bstrAtime;
    row->content = bstrContent;
    // All five texts count towards the byte budget. A refused row returns before the log timer is
    // touched.
    if (!Admit(m_logRowBudget, m_state.colSyslogs.Count(),
            textBytes({ &row->user, &row->controller, &row->action, &row->atime, &row->content }), LogRowsDroppedText,
            LogRowsDroppedShort))
        return;
    m_state.colSyslogs.Add(std::move(row));
    // A running timer keeps its rhythm; a stopped one starts handing rows on.
    if (!m_main.IsLogTimerEnabled())
        m_main.EnableLogTimer();
}

void ClsQorFire::qorapi_OnFireSystemEvent(short nControllerId, short nEventType, std::int32_t lValue)
{
    // mConrollerID is the record's field name as declared.
    auto ev = std::make_shared<ClsSysEvent>();
    ev->mConrollerID = nControllerId;
    ev->mEventType = nEventType; // widened with its sign
    ev->mValue = lValue;
    ev->mSerial = ++m_state.nEventSerial;
    // The reason is the control's until its next login: it goes with the
    // notice that tells of it.
    if (nEventType == SystemEventProcessor::Connection
        && (lValue == SystemEventProcessor::LoginRefused || lValue == SystemEventProcessor::LoginRefusedForNow)) {
        try {
            ev->mText = RefusalReason();
        } catch (const FireApiError&) {
        }
    }
    // The end of a login's stream: the client holds every state again.
    if (m_resync == Resync::LoggingIn && nEventType == SystemEventProcessor::DeviceCount && lValue == 0)
        m_resync = Resync::None;
    m_state.colSysEvents.Add(std::move(ev));
    // The bound is checked after the add, so the 100,001st notice clears the whole queue, the new
    // one with it.
    if (m_state.colSysEvents.Count() > MaxWaitingNotices) {
        // Each notice tells of a state the new login tells again.
        m_state.colSysEvents.Clear();
        GetWholeStateAgain();
    }
}

bool ClsQorFire::Admit(
    QueueBudget& budget, int queued, qsizetype text, const QString& toldWhenRefused, const QString& toldShort)
{
    // Only the first refusal since the budget last admitted tells the operator; later refusals are
    // silent. Any value outside the three cases is refused.
    switch (budget.Admit(queued, text)) {
    case QueueBudget::Admission::Admitted:
        return true;
    case QueueBudget::Admission::FirstRefused:
        Tell(toldWhenRefused, toldShort);
        return false;
    case QueueBudget::Admission::Refused:
        return false;
    }
    return false;
}

void ClsQorFire::Tell(const QString& text, const QString& shortForm)
{
    m_main.WriteMessageLog(text);
    // The full text goes to the log, and panel 1 gets the text combined with its short form by
    // WithShortForm.
    m_main.SetStatusText(1, WithShortForm(text, shortForm));
}

void ClsQorFire::GetWholeStateAgain()
{
    // Trace: None tells and posts. Posted returns at once. LoggingIn does not tell again, but it
    // becomes Posted and posts a further login.
    if (m_resync == Resync::None)
        Tell(StatesDroppedText, StatesDroppedShort);
    if (m_resync == Resync::Posted)
        return;
    m_resync = Resync::Posted;
    // Delay 0 runs the login from the event loop after the control's handler has returned. With
    // m_posted as context, the call is dropped if the wrapper is destroyed first.
    QTimer::singleShot(0, &m_posted, [this] { LogInAgain(); });
}

void ClsQorFire::LogInAgain()
{
    // Set before the calls, so drops while the new stream arrives are not told again.
    m_resync = Resync::LoggingIn;
    // The login the operator gave; the new one streams the server's whole
    // table, normal records too.
    try {
        DisConnectToServer();
        // Both results are ignored. If a call throws, m_resync stays LoggingIn until a DeviceCount
        // notice of 0 comes.
        ConnectToServer(m_state.strCurServer, m_state.strCurUser, m_state.strCurPasswd);
    } catch (...) {
        // The connection watch tells of a connection that does not come.
    }
}

} // namespace qor::monitor
