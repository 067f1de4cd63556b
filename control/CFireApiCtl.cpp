/*
 * Implements the control object: its COM identity and reference count, the late-bound Invoke that
 * maps each DISPID to a typed method, and the command methods that build a CNetMessage and send it
 * through the control's CConnectionDlg. It also raises the server's events to the sinks of its
 * connection point. Each method that can reach the connection runs inside a MethodScope. An event
 * raised while such a method runs is queued in m_waitingEvents and delivered from the Qt event
 * loop once the outermost method has returned, in the order it was raised. While events are being
 * delivered, m_nFiring holds off deletion, so a host that releases the control from a handler only
 * sets m_bDeletePending, and the object is deleted once delivery ends.
 */
#include "CFireApiCtl.h"

#include "CConnectionDlg.h"
#include "ControlGlobals.h"
#include "MessageBox.h"
#include "MessageIds.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QVariant>

#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

using namespace qor::com;
using namespace qor::fireapi;
using namespace qor::proto;

namespace {

// Counts the controls alive in the process; CanUnloadNow reads it through ObjectCount.
std::atomic<int> s_objectCount { 0 };

// Parameter kinds of the late-bound calls.
enum class Param { Str, Int, I4, UI1, OutI4, OutStr };

// One row per late-bound method: its DISPID, the name GetIDsOfNames matches, and its parameter
// kinds in declaration order, with the out parameters last in every row.
struct MethodInfo {
    DISPID id;
    const char* name;
    std::vector<Param> params;
};

const std::vector<MethodInfo>& methods()
{
    using P = Param;
    static const std::vector<MethodInfo> table {
        { DISPID_ConnectToServer, "ConnectToServer", { P::Str, P::Str, P::Str, P::Str, P::I4, P::OutI4 } },
        { DISPID_DisConnectToServer, "DisConnectToServer", { P::OutI4 } },
        { DISPID_IsConnected, "IsConnected", { P::OutI4, P::OutI4 } },
        { DISPID_ForceUpdateData, "ForceUpdateData", { P::Int, P::Str, P::I4, P::OutI4 } },
        { DISPID_ResetController, "ResetController", { P::Int, P::OutI4 } },
        { DISPID_ClearController, "ClearController", { P::Int, P::OutI4 } },
        { DISPID_SetFireSystemTime, "SetFireSystemTime", { P::Int, P::OutI4 } },
        { DISPID_SetControllerState, "SetControllerState", { P::Int, P::I4, P::I4, P::I4, P::OutI4 } },
        { DISPID_SetDeviceState, "SetDeviceState", { P::Int, P::Str, P::Int, P::OutI4 } },
        { DISPID_MuteController, "MuteController", { P::Int, P::Int, P::OutI4 } },
        { DISPID_GetSystemLog, "GetSystemLog", { P::Str, P::OutI4 } },
        { DISPID_GetDeviceValue, "GetDeviceValue", { P::Int, P::Int, P::Int, P::OutI4 } },
        { DISPID_SetControllerDelay, "SetControllerDelay", { P::Int, P::Int, P::OutI4 } },
        { DISPID_ClientOperation, "ClientOperation", { P::Str, P::Int, P::Int, P::OutI4 } },
        { DISPID_AddSystemLog, "AddSystemLog", { P::Str, P::Str, P::Str, P::Str, P::OutI4 } },
        { DISPID_DisableTaskbar, "DisableTaskbar", { P::OutI4 } },
        { DISPID_DisableSystemKey, "DisableSystemKey", { P::OutI4 } },
        { DISPID_PrintNote, "PrintNote", { P::UI1, P::Str, P::OutI4 } },
        { DISPID_ConfirmAlarm, "ConfirmAlarm", { P::Int, P::Int, P::OutI4 } },
        { DISPID_GetRefusalReason, "GetRefusalReason", { P::OutStr, P::OutI4 } },
    };
    return table;
}

// One argument of a late-bound call, converted to its parameter's kind.
struct Argument {
    QString text;
    qint64 number = 0;
    // Used only by out slots: the address of this field is what the method writes its result
    // through.
    std::int32_t out = 0;
};

// Str accepts any valid QVariant that converts to text. Numeric kinds need a whole number in
// range: UI1 must lie within 0 to 255, and Int and I4 within the 32-bit range. For example, 256 as
// PrintNote's type is refused with a type mismatch.
bool convertArgument(const QVariant& v, Param kind, Argument* arg)
{
    if (kind == Param::Str) {
        if (!v.isValid() || !v.canConvert<QString>())
            return false;
        arg->text = v.toString();
        return true;
    }
    if (kind == Param::OutStr)
        return true; // whatever the slot held is overwritten
    if (kind == Param::OutI4) {
        // The slot's value going in; it is overwritten.
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // An incoming value that is not a number, or lies outside the 32-bit range, starts the
        // slot at 0.
        arg->out = ok && n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()
            ? static_cast<std::int32_t>(n)
            : 0;
        return true;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok)
        return false;
    const qint64 low = kind == Param::UI1 ? 0 : std::numeric_limits<std::int32_t>::min();
    const qint64 high = kind == Param::UI1 ? 255 : std::numeric_limits<std::int32_t>::max();
    if (n < low || n > high)
        return false;
    arg->number = n;
    return true;
}

// DISPPARAMS lists arguments last first, so event arguments built in parameter order are reversed
// before a dispatch sink gets them.
QVariantList reversed(const QVariantList& list)
{
    QVariantList out;
    out.reserve(list.size());
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        out.push_back(*it);
    return out;
}

CNetMessage command(const char* name)
{
    // Every command is a MSG_COMMAND whose first value is the command's name; callers append their
    // arguments after it.
    CNetMessage msg(MSG_COMMAND);
    msg.AddValue(QString::fromLatin1(name));
    return msg;
}

// A command naming a panel, its id first.
CNetMessage command(const char* name, int nControllerId)
{
    CNetMessage msg = command(name);
    // Added as int; the id's range is checked later in SendCommand for the callers that pass it as
    // panel.
    msg.AddValue(int(nControllerId));
    return msg;
}

// Picks the client kind sent in the login from the host kind passed in lReserved. bstrReserved is
// used only for HOST_KIND_NAMED, and any other unlisted value logs in as "QorAPI".
QString clientKind(std::int32_t lReserved, const QString& bstrReserved)
{
    switch (lReserved) {
    case HOST_KIND_MONITOR:
        return QStringLiteral("Client");
    case HOST_KIND_OPC:
        return QStringLiteral("QorOPC");
    case HOST_KIND_NAMED:
        return bstrReserved;
    default:
        return QStringLiteral("QorAPI");
    }
}

} // namespace

// Marks a method of the control as running: what its connection raises
// meanwhile waits for the event loop.
class CFireApiCtl::MethodScope
{
public:
    explicit MethodScope(CFireApiCtl* ctl)
        : m_ctl(ctl)
    {
        // Nested methods only raise the depth; queued events wait until the outermost one ends.
        ++m_ctl->m_nMethodDepth;
    }
    ~MethodScope()
    {
        // Only the scope that brings the depth back to 0 posts the queue, and only when something
        // is waiting.
        if (--m_ctl->m_nMethodDepth == 0 && !m_ctl->m_waitingEvents.empty())
            m_ctl->PostWaitingEvents();
    }
    MethodScope(const MethodScope&) = delete;
    MethodScope& operator=(const MethodScope&) = delete;

private:
    CFireApiCtl* m_ctl;
};

CFireApiCtl::CFireApiCtl()
    : m_connectionPoint(this, static_cast<IQorFireApiCtl*>(this))
{
    // m_connectionPoint gets the control both as its container and as the owner whose count it
    // shares.
    ++s_objectCount;
}

CFireApiCtl::~CFireApiCtl()
{
    *m_alive = false;
    // The closing of its own window is not raised on it any more.
    if (m_pConnectionDlg) {
        m_pConnectionDlg->SetEventTarget(nullptr);
        // Dispose deletes the connection either now or once its running callback has returned;
        // either way the control no longer touches it.
        m_pConnectionDlg->Dispose();
        m_pConnectionDlg = nullptr;
    }
    // Sinks still advised lose their references here, after the connection can no longer raise
    // anything.
    m_connectionPoint.UnadviseAll();
    --s_objectCount;
}

int CFireApiCtl::ObjectCount()
{
    return s_objectCount.load();
}

HRESULT CFireApiCtl::QueryInterface(const QUuid& riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQorFireApiCtl)
        *ppvObject = static_cast<IQorFireApiCtl*>(this);
    else if (riid == IID_ISupportErrorInfo)
        *ppvObject = static_cast<ISupportErrorInfo*>(this);
    else if (riid == IID_IConnectionPointContainer)
        *ppvObject = static_cast<IConnectionPointContainer*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CFireApiCtl::AddRef()
{
    return ++m_cRef;
}

ULONG CFireApiCtl::Release()
{
    // Deletion at count 0 is put off while m_nFiring is above 0; Fire and DeliverWaitingEvents
    // delete the object when they finish.
    const ULONG count = --m_cRef;
    if (count == 0) {
        // A sink that lets go of the object in an event handler: the object
        // goes once the event has been delivered to every sink.
        if (m_nFiring > 0)
            m_bDeletePending = true;
        else
            delete this;
    }
    return count;
}

HRESULT CFireApiCtl::GetTypeInfoCount(unsigned* pctinfo)
{
    // The control offers no type information; GetIDsOfNames works from the methods() table alone.
    return NoTypeInfoCount(pctinfo);
}

HRESULT CFireApiCtl::GetTypeInfo(unsigned, LCID, void** ppTInfo)
{
    return NoTypeInfo(ppTInfo);
}

HRESULT CFireApiCtl::GetIDsOfNames(const QUuid& riid, const QStringList& names, LCID, DISPID* rgDispId)
{
    return IdsOfNamesFrom(methods(), riid, names, rgDispId);
}

HRESULT CFireApiCtl::Invoke(DISPID dispIdMember, const QUuid& riid, LCID, unsigned short wFlags,
    DISPPARAMS* pDispParams, QVariant* pVarResult, unsigned* puArgErr)
{
    // Only IID_NULL is accepted, and only calls that carry DISPATCH_METHOD; property gets and puts
    // without it are refused as DISP_E_MEMBERNOTFOUND.
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!(wFlags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    const MethodInfo* method = nullptr;
    for (const MethodInfo& m : methods())
        if (m.id == dispIdMember)
            method = &m;
    if (!method)
        return DISP_E_MEMBERNOTFOUND;
    if (!pDispParams)
        return E_INVALIDARG;
    QVariantList& argv = pDispParams->rgvarg;
    const int count = static_cast<int>(method->params.size());
    // The argument count must match exactly; no parameter is optional.
    if (argv.size() != count)
        return DISP_E_BADPARAMCOUNT;
    // The arguments come last first.
    std::vector<Argument> a(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Parameter i sits at argv[count - 1 - i]. For ConnectToServer's six parameters, the
        // server name is argv[5] and the out result is argv[0]. puArgErr reports the argv slot,
        // not the parameter index.
        const int slot = count - 1 - i;
        if (!convertArgument(argv.at(slot), method->params.at(static_cast<size_t>(i)), &a.at(static_cast<size_t>(i)))) {
            if (puArgErr)
                *puArgErr = static_cast<unsigned>(slot);
            return DISP_E_TYPEMISMATCH;
        }
    }
    auto n = [&](int i) { return a.at(static_cast<size_t>(i)).number; };
    auto s = [&](int i) -> const QString& { return a.at(static_cast<size_t>(i)).text; };
    auto o = [&](int i) { return &a.at(static_cast<size_t>(i)).out; };
    // The numeric kinds were range-checked in convertArgument, so these casts keep every accepted
    // value.
    auto i32 = [&](int i) { return static_cast<std::int32_t>(n(i)); };
    auto in = [&](int i) { return static_cast<int>(n(i)); };

    HRESULT hr = S_OK;
    switch (dispIdMember) {
    case DISPID_ConnectToServer:
        hr = ConnectToServer(s(0), s(1), s(2), s(3), i32(4), o(5));
        break;
    case DISPID_DisConnectToServer:
        hr = DisConnectToServer(o(0));
        break;
    case DISPID_IsConnected:
        hr = IsConnected(o(0), o(1));
        break;
    case DISPID_ForceUpdateData:
        hr = ForceUpdateData(in(0), s(1), i32(2), o(3));
        break;
    case DISPID_ResetController:
        hr = ResetController(in(0), o(1));
        break;
    case DISPID_ClearController:
        hr = ClearController(in(0), o(1));
        break;
    case DISPID_SetFireSystemTime:
        hr = SetFireSystemTime(in(0), o(1));
        break;
    case DISPID_SetControllerState:
        hr = SetControllerState(in(0), i32(1), i32(2), i32(3), o(4));
        break;
    case DISPID_SetDeviceState:
        hr = SetDeviceState(in(0), s(1), in(2), o(3));
        break;
    case DISPID_MuteController:
        hr = MuteController(in(0), in(1), o(2));
        break;
    case DISPID_GetSystemLog:
        hr = GetSystemLog(s(0), o(1));
        break;
    case DISPID_GetDeviceValue:
        hr = GetDeviceValue(in(0), in(1), in(2), o(3));
        break;
    case DISPID_SetControllerDelay:
        hr = SetControllerDelay(in(0), in(1), o(2));
        break;
    case DISPID_ClientOperation:
        hr = ClientOperation(s(0), in(1), in(2), o(3));
        break;
    case DISPID_AddSystemLog:
        hr = AddSystemLog(s(0), s(1), s(2), s(3), o(4));
        break;
    case DISPID_DisableTaskbar:
        hr = DisableTaskbar(o(0));
        break;
    case DISPID_DisableSystemKey:
        hr = DisableSystemKey(o(0));
        break;
    case DISPID_PrintNote:
        hr = PrintNote(static_cast<std::uint8_t>(n(0)), s(1), o(2));
        break;
    case DISPID_ConfirmAlarm:
        hr = ConfirmAlarm(in(0), in(1), o(2));
        break;
    case DISPID_GetRefusalReason:
        // The out string is written into argument 0's text, from which the loop below copies it
        // back.
        hr = GetRefusalReason(&a.at(0).text, o(1));
        break;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
    // Out arguments are written back into their argv.
    for (int i = 0; i < count; ++i) {
        // Out values go back into their argv slots whatever the method returned: an OutI4 as
        // qint32, an OutStr as text.
        if (method->params.at(static_cast<size_t>(i)) == Param::OutI4)
            argv[count - 1 - i] = QVariant::fromValue<qint32>(*o(i));
        else if (method->params.at(static_cast<size_t>(i)) == Param::OutStr)
            argv[count - 1 - i] = s(i);
    }
    // The methods have no return value, so pVarResult is only cleared when given.
    if (pVarResult)
        *pVarResult = QVariant();
    return hr;
}

HRESULT CFireApiCtl::ConnectToServer(const QString& bstrServer, const QString& bstrUserName,
    const QString& bstrPassword, const QString& bstrReserved, std::int32_t lReserved, std::int32_t* pResult)
{
    if (!pResult)
        return E_POINTER;
    MethodScope scope(this);
    // The login is built here only to test its size; the same values are stored on the connection
    // further down.
    const QString kind = clientKind(lReserved, bstrReserved);
    // A login the server cannot read would be dropped and sent again for
    // ever: it is never sent, and a connection there is stays as it was.
    if (!CMessageClient::FitsTheWire(CConnectionDlg::LoginMessage(bstrUserName, bstrPassword, kind))) {
        *pResult = RESULT_FAILED;
        return S_FALSE;
    }
    if (m_pConnectionDlg) {
        if (m_pConnectionDlg->Server() == bstrServer && m_pConnectionDlg->m_strUser == bstrUserName
            && m_pConnectionDlg->m_strPassword == bstrPassword && m_pConnectionDlg->m_strClientKind == kind) {
            // The same login: the connection stays, and one that was refused
            // or is waiting for its next attempt tries again at once.
            m_pConnectionDlg->SetAutoConnect(true);
            *pResult = RESULT_OK;
            return S_OK;
        }
        // Another server or login: the old connection ends (CONN_CLOSED
        // when it was up, raised once this call has returned) and the new
        // one starts.
        CConnectionDlg* old = m_pConnectionDlg;
        // The member is cleared before Dispose. The old connection stays ended even if the new one
        // then fails to start, which leaves the control with none.
        m_pConnectionDlg = nullptr;
        old->Dispose();
    }
    CConnectionDlg* dlg = nullptr;
    try {
        dlg = new CConnectionDlg(this);
        // SERVER_PORT is passed for every connection. A start that fails keeps nothing, and the
        // result is RESULT_FAILED.
        if (!dlg->StartConnection(bstrServer, SERVER_PORT, nullptr)) {
            delete dlg;
            *pResult = RESULT_FAILED;
            return S_FALSE;
        }
        // The login values are stored before SetAutoConnect(true) turns connection attempts on.
        dlg->m_strUser = bstrUserName;
        dlg->m_strPassword = bstrPassword;
        dlg->m_strClientKind = kind;
        dlg->SetAutoConnect(true);
    } catch (const std::exception&) {
        // Nothing half made stays behind, and the caller learns of it.
        delete dlg;
        qor::MessageBox(QStringLiteral("On ConnectToServer"), messageTitle());
        *pResult = RESULT_FAILED;
        return S_FALSE;
    }
    // Only a fully started connection becomes the control's.
    m_pConnectionDlg = dlg;
    *pResult = RESULT_OK;
    return S_OK;
}

HRESULT CFireApiCtl::DisConnectToServer(std::int32_t* pResult)
{
    if (!pResult)
        return E_POINTER;
    MethodScope scope(this);
    // The result is 0 whether or not there was a connection to end.
    if (m_pConnectionDlg) {
        CConnectionDlg* dlg = m_pConnectionDlg;
        m_pConnectionDlg = nullptr;
        dlg->Dispose();
    }
    *pResult = 0;
    return S_OK;
}

HRESULT CFireApiCtl::IsConnected(std::int32_t* pbConnected, std::int32_t* pResult)
{
    if (!pbConnected || !pResult)
        return E_POINTER;
    MethodScope scope(this);
    // Always answered: a caller that forgot to clear its flag is not told
    // it is connected.
    // Up only with a login answered: a server that stopped answering reads
    // as broken from the ping that finds it silent until it answers a
    // login again, even while its kernel takes the new connections.
    *pbConnected = m_pConnectionDlg && m_pConnectionDlg->Ping() && m_pConnectionDlg->IsLoggedIn() ? 1 : 0;
    *pResult = 0;
    return S_OK;
}

// The shared path of every command method. It refuses what cannot go out, then sends on the
// current connection. Past the null check, pResult is RESULT_FAILED on each path that does not
// send successfully.
HRESULT CFireApiCtl::SendCommand(const CNetMessage& msg, std::int32_t* pResult, std::optional<int> panel)
{
    if (!pResult)
        return E_POINTER;
    MethodScope scope(this);
    *pResult = RESULT_FAILED;
    // A value the wire cannot carry is refused here: sent, it would end the
    // session and lose what it has in flight. A panel id goes out as an
    // int, but the server's answers and events carry it as a short, so an
    // id beyond that would be answered for another panel.
    if (!CMessageClient::FitsTheWire(msg) || (panel && (*panel < PANEL_ID_MIN || *panel > PANEL_ID_MAX)))
        return S_FALSE;
    if (!m_pConnectionDlg) {
        // The box opens inside the method's scope, so events raised while it is open wait until
        // the method returns.
        qor::MessageBox(QStringLiteral("Please Connect to Server first!"), messageTitle());
        return S_FALSE;
    }
    *pResult = m_pConnectionDlg->Send(msg) ? RESULT_OK : RESULT_FAILED;
    return *pResult == RESULT_OK ? S_OK : S_FALSE;
}

HRESULT CFireApiCtl::ForceUpdateData(
    int nControllerId, const QString& bstrDeviceId, std::int32_t lReserved, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_FORCE_UPDATE_DATA, nControllerId);
    msg.AddValue(bstrDeviceId);
    // The reserved value travels as a long, while the other numbers of the commands travel as int.
    msg.AddValue(long(lReserved));
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::ResetController(int nControllerId, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_RESET_CONTROLLER, nControllerId);
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::ClearController(int nControllerId, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_CLEAR_CONTROLLER, nControllerId);
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::SetFireSystemTime(int nControllerId, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_SET_FIRE_SYSTEM_TIME, nControllerId);
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::SetControllerState(
    int nControllerId, std::int32_t bCanAuto, std::int32_t bCanManual, std::int32_t bCanSpurt, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_SET_CONTROLLER_STATE, nControllerId);
    msg.AddValue(int(bCanAuto));
    msg.AddValue(int(bCanManual));
    msg.AddValue(int(bCanSpurt));
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::SetDeviceState(int nControllerId, const QString& bstrDeviceId, int nState, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_SET_DEVICE_STATE, nControllerId);
    msg.AddValue(bstrDeviceId);
    msg.AddValue(int(nState));
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::MuteController(int nControllerId, int nReserved, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_MUTE_CONTROLLER, nControllerId);
    msg.AddValue(int(nReserved));
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::GetSystemLog(const QString& bstrSQL, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_GET_SYSTEM_LOG);
    msg.AddValue(bstrSQL);
    // No panel is passed, so the query's text is checked only for what the wire can carry.
    return SendCommand(msg, pResult);
}

HRESULT CFireApiCtl::GetDeviceValue(int nControllerId, int nLoop, int nAddress, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_GET_DEVICE_VALUE, nControllerId);
    msg.AddValue(int(nLoop));
    msg.AddValue(int(nAddress));
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::SetControllerDelay(int nControllerId, int nDelayTime, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_SET_CONTROLLER_DELAY, nControllerId);
    msg.AddValue(int(nDelayTime));
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::ClientOperation(const QString& strOperType, int nControllerId, int nValue, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_CLIENT_OPERATION);
    msg.AddValue(strOperType);
    msg.AddValue(int(nControllerId));
    msg.AddValue(int(nValue));
    // The id is range-checked as a panel, although it follows the operation type in the message.
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::AddSystemLog(const QString& struser, const QString& straction, const QString& strcontent,
    const QString& strcnt, std::int32_t* pResult)
{
    (void)strcnt; // not part of the message
    // strcnt is accepted only to match the interface; the log entry carries three values.
    CNetMessage msg = command(CMD_ADD_SYSTEM_LOG);
    msg.AddValue(struser);
    msg.AddValue(straction);
    msg.AddValue(strcontent);
    return SendCommand(msg, pResult);
}

HRESULT CFireApiCtl::ConfirmAlarm(int nControllerId, int nReserved, std::int32_t* pResult)
{
    CNetMessage msg = command(CMD_CONFIRM_ALARM, nControllerId);
    msg.AddValue(int(nReserved));
    return SendCommand(msg, pResult, nControllerId);
}

HRESULT CFireApiCtl::GetRefusalReason(QString* pbstrReason, std::int32_t* pResult)
{
    // Read without a MethodScope, since it sends nothing and raises nothing. The reason is empty
    // when there is no connection.
    if (!pbstrReason || !pResult)
        return E_POINTER;
    *pbstrReason = m_pConnectionDlg ? m_pConnectionDlg->RefusalReason() : QString();
    *pResult = 0;
    return S_OK;
}

HRESULT CFireApiCtl::DisableTaskbar(std::int32_t* pResult)
{
    if (!pResult)
        return E_POINTER;
    *pResult = 0;
    return S_OK;
}

HRESULT CFireApiCtl::DisableSystemKey(std::int32_t* pResult)
{
    if (!pResult)
        return E_POINTER;
    *pResult = 0;
    return S_OK;
}

HRESULT CFireApiCtl::PrintNote(std::uint8_t nType, const QString& bstrInput, std::int32_t* pResult)
{
    (void)nType;
    if (!pResult)
        return E_POINTER;
    MethodScope scope(this);
    // 1 whenever the line did not reach a printer, so that the host knows
    // its alarm line is not on paper.
    *pResult = m_pConnectionDlg && m_pConnectionDlg->PrintText(bstrInput) ? 0 : 1;
    // nType does not change the output. With no connection object, nothing is printed and the
    // result is 1.
    return *pResult == 0 ? S_OK : S_FALSE;
}

HRESULT CFireApiCtl::InterfaceSupportsErrorInfo(const QUuid& riid)
{
    // Error info is offered only for the control's own dispatch interface.
    return riid == IID_IQorFireApiCtl ? S_OK : S_FALSE;
}

HRESULT CFireApiCtl::EnumConnectionPoints(void** ppEnum)
{
    if (ppEnum)
        *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT CFireApiCtl::FindConnectionPoint(const QUuid& riid, IConnectionPoint** ppCP)
{
    if (!ppCP)
        return E_POINTER;
    *ppCP = nullptr;
    // Only the event interface has a point. The reference handed out is counted on the control,
    // because the point forwards AddRef to its owner.
    if (riid != DIID__IQorFireApiCtlEvents)
        return CONNECT_E_NOCONNECTION;
    *ppCP = &m_connectionPoint;
    m_connectionPoint.AddRef();
    return S_OK;
}

void CFireApiCtl::Fire(
    DISPID id, const std::function<void(_IQorFireApiCtlEvents*)>& typed, const QVariantList& arguments)
{
    // Raised before the snapshot, so a Release from any sink only marks the object for deletion.
    ++m_nFiring;
    // Sinks are walked on a snapshot that holds its own references. A sink that unadvises, or a
    // new one advised during delivery, does not change this pass.
    std::vector<CFireApiConnectionPoint::Connection> sinks = m_connectionPoint.Snapshot();
    for (const CFireApiConnectionPoint::Connection& c : sinks) {
        // The sinks' results are not looked at.
        if (c.events) {
            typed(c.events);
        } else if (c.dispatch) {
            // Dispatch sinks receive the same values under the event's DISPID, reversed into
            // DISPPARAMS order.
            DISPPARAMS params { reversed(arguments) };
            c.dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr);
        }
    }
    CFireApiConnectionPoint::ReleaseSnapshot(sinks);
    // Deletion waits for the outermost delivery, since Release only set the flag while m_nFiring
    // was above 0.
    if (--m_nFiring == 0 && m_bDeletePending)
        delete this;
}

// Delivers at once only when no method is running and nothing is waiting. Otherwise the event
// joins the queue, so it never overtakes an earlier one. For example, an event raised during
// ConnectToServer and a second one raised before the queue is drained arrive in that order.
void CFireApiCtl::Raise(std::function<void()> deliver)
{
    // A control its host has released raises nothing more.
    if (m_bDeletePending)
        return;
    if (m_nMethodDepth > 0 || !m_waitingEvents.empty()) {
        m_waitingEvents.push_back(std::move(deliver));
        // With no method running, the queue is posted now; otherwise the end of the outermost
        // MethodScope posts it.
        if (m_nMethodDepth == 0)
            PostWaitingEvents();
        return;
    }
    deliver();
}

void CFireApiCtl::PostWaitingEvents()
{
    // Only one delivery is posted at a time; later events join the queue that delivery drains.
    if (m_bDeliveryPosted)
        return;
    m_bDeliveryPosted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive = m_alive] {
            if (*alive)
                DeliverWaitingEvents();
        },
        Qt::QueuedConnection);
}

void CFireApiCtl::DeliverWaitingEvents()
{
    // Cleared first, so a later Raise or the end of a scope can post again.
    m_bDeliveryPosted = false;
    // A method that runs the event loop (its box) is still running: its end
    // posts the delivery again.
    if (m_nMethodDepth > 0)
        return;
    // The object stays until the loop is through, even when a handler
    // releases it; the rest is then dropped.
    ++m_nFiring;
    while (!m_waitingEvents.empty() && !m_bDeletePending) {
        // Each event is moved off the queue before it runs, so a handler that raises again or
        // calls into the control never gets the same event twice.
        const std::function<void()> next = std::move(m_waitingEvents.front());
        m_waitingEvents.pop_front();
        next();
    }
    if (--m_nFiring == 0 && m_bDeletePending)
        delete this;
}

void CFireApiCtl::FireSystemEvent(const CSystemEventInfo& info)
{
    // The info is copied into the closure, so a queued event keeps the values it was raised with
    // even after the caller's copy is gone.
    Raise([this, info] {
        // lValue is narrowed to the event's 32-bit parameter, for typed and dispatch sinks alike.
        const auto value = static_cast<std::int32_t>(info.lValue);
        Fire(DISPID_OnFireSystemEvent,
            [&](_IQorFireApiCtlEvents* sink) { sink->OnFireSystemEvent(info.nControllerId, info.nEventType, value); },
            { QVariant::fromValue(info.nControllerId), QVariant::fromValue(info.nEventType),
                QVariant::fromValue<qint32>(value) });
    });
}

void CFireApiCtl::FireDeviceEvent(const CDeviceEventInfo& info)
{
    Raise([this, info] {
        Fire(DISPID_OnFireDeviceEvent,
            [&](_IQorFireApiCtlEvents* sink) {
                // The eight values go to the sink in CDeviceEventInfo's order, and the dispatch
                // list below uses the same order.
                sink->OnFireDeviceEvent(info.nControllerId, info.strDeviceId, info.strDescription, info.nStatus,
                    info.strDeviceTypeName, info.strZoneDescription, info.strDeviceLoopCode, info.nDevProperty);
            },
            { QVariant::fromValue(info.nControllerId), info.strDeviceId, info.strDescription,
                QVariant::fromValue(info.nStatus), info.strDeviceTypeName, info.strZoneDescription,
                info.strDeviceLoopCode, QVariant::fromValue(info.nDevProperty) });
    });
}

void CFireApiCtl::FireCommandEvent(short nControllerId, const QString& text, long lValue)
{
    // The id, text and value are captured by copy for a delivery that may come later from the
    // event loop.
    Raise([this, nControllerId, text, lValue] {
        const auto value = static_cast<std::int32_t>(lValue);
        Fire(DISPID_OnFireCommandEvent,
            [&](_IQorFireApiCtlEvents* sink) { sink->OnFireCommandEvent(nControllerId, text, value); },
            { QVariant::fromValue(nControllerId), text, QVariant::fromValue<qint32>(value) });
    });
}

void CFireApiCtl::FireSyslogEvent(
    const QString& user, const QString& action, const QString& content, const QString& controller, const QString& atime)
{
    // All five texts are captured by copy, since the event may wait in the queue.
    Raise([this, user, action, content, controller, atime] {
        Fire(DISPID_OnFireSyslogEvent,
            [&](_IQorFireApiCtlEvents* sink) { sink->OnFireSyslogEvent(user, action, content, controller, atime); },
            { user, action, content, controller, atime });
    });
}

void CFireApiCtl::FireBeamInformationEvent(const QString& content)
{
    // The content is captured by copy for the same reason.
    Raise([this, content] {
        Fire(DISPID_OnBeamInformationEvent,
            [&](_IQorFireApiCtlEvents* sink) { sink->OnBeamInformationEvent(content); }, { content });
    });
}
