/*
 * Tests the fire API control against a scripted server. Each test makes a control through the
 * class factory, advises event sinks, and logs in. It then checks what goes out on the wire, early
 * bound and through IDispatch::Invoke, and which events come back. Login runs in a fixed order:
 * ConnectToServer makes the connection dialog, the test turns off its timer and calls OnTimer
 * itself, the server answers the login message, and the sink sees "system 1 1 0". FireApiCtlTest's
 * TearDown checks that no control object outlives a test. PrintNoteTest points QORFIRE_USB_PRINTER
 * at a file in the work directory and restores it afterwards.
 */
#include "CConnectionDlg.h"
#include "CFireApiApp.h"
#include "CFireApiCtl.h"
#include "CFireApiEventSink.h"
#include "ControlGlobals.h"
#include "FacpDriverCodes.h"
#include "FireApiHost.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "ScriptedServer.h"
#include "ScriptedServerTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace qor::com;
using namespace qor::fireapi;
using namespace qor::proto;

namespace {

// The public header names the panel's event codes and the command results
// that the server passes on from the panel driver unchanged: they must be
// the driver's.
namespace facp = qor::facp;
// A mismatch stops the build rather than failing a test at run time.
static_assert(PANEL_RESET == facp::FACP_EVT_RESET && PANEL_MUTE == facp::FACP_EVT_MUTE
    && PANEL_SILENCE == facp::FACP_EVT_SILENCE && PANEL_RESILENCE == facp::FACP_EVT_RESILENCE
    && PANEL_EVACUATE == facp::FACP_EVT_EVACUATE);
static_assert(CMD_RESULT_SUCCESSFUL == facp::CMD_RESULT_SUCCESSFUL && CMD_RESULT_BUSY == facp::CMD_RESULT_BUSY
    && CMD_RESULT_PARAM_INVALID == facp::CMD_RESULT_PARAM_INVALID
    && CMD_RESULT_HANDSHAKE_FAILED == facp::CMD_RESULT_HANDSHAKE_FAILED
    && CMD_RESULT_COM_ERROR == facp::CMD_RESULT_COM_ERROR && CMD_RESULT_REPLY_ERROR == facp::CMD_RESULT_REPLY_ERROR
    && CMD_RESULT_REPLY_TIMEOUT == facp::CMD_RESULT_REPLY_TIMEOUT
    && CMD_RESULT_RS232_ERROR == facp::CMD_RESULT_RS232_ERROR);

// Records every event as one line of text.
class RecordingSink : public CFireApiEventSink
{
public:
    // Lines are kept in arrival order, and most tests compare whole lists, so one extra or missing
    // event fails them.
    QStringList events;
    // Runs after the line is appended, so a handler finds its own event in events.last(). Tests
    // use it to call back into the control from inside an event.
    std::function<void()> onEvent;

    HRESULT OnFireSystemEvent(short id, short type, std::int32_t value) override
    {
        return add(QStringLiteral("system %1 %2 %3").arg(id).arg(type).arg(value));
    }
    HRESULT OnFireDeviceEvent(short id, const QString& device, const QString& description, short status,
        const QString& typeName, const QString& zone, const QString& loop, short property) override
    {
        // Each QString arg call fills the lowest placeholders still open, so the two- and
        // three-argument calls fill %2–%3 and %5–%7 in order.
        return add(QStringLiteral("device %1 %2 %3 %4 %5 %6 %7 %8")
                       .arg(id)
                       .arg(device, description)
                       .arg(status)
                       .arg(typeName, zone, loop)
                       .arg(property));
    }
    HRESULT OnFireCommandEvent(short id, const QString& text, std::int32_t value) override
    {
        return add(QStringLiteral("command %1 %2 %3").arg(id).arg(text).arg(value));
    }
    HRESULT OnFireSyslogEvent(const QString& user, const QString& action, const QString& content,
        const QString& controller, const QString& atime) override
    {
        // Fields are joined with '|' because user, action and content may contain spaces.
        return add(QStringLiteral("syslog %1|%2|%3|%4|%5").arg(user, action, content, controller, atime));
    }
    HRESULT OnBeamInformationEvent(const QString& content) override { return add(QStringLiteral("beam ") + content); }

private:
    // Returns S_OK for every event, so the control never sees this sink fail.
    HRESULT add(const QString& line)
    {
        events << line;
        if (onEvent)
            onEvent();
        return S_OK;
    }
};

// A sink as a script host makes one: IDispatch only.
class DispatchOnlySink : public IDispatch
{
public:
    // One Invoke as the control made it, kept for checking the DISPID and the argument order.
    struct Call {
        DISPID id;
        QVariantList args; // as delivered: last argument first
    };
    std::vector<Call> calls;

    // Only IUnknown and IDispatch are offered, so the control cannot use the typed sink interface
    // and must call Invoke. Each returned pointer is counted, so refs shows whether the control
    // let go.
    HRESULT QueryInterface(const QUuid& riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    // The object lives on the test's stack and is never deleted; refs only counts, and the test
    // expects it back at 0 once the control is released.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(unsigned* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const QUuid&, const QStringList&, LCID, DISPID*) override { return E_NOTIMPL; }
    // Expects a plain method call with a null interface id and the user default locale. It keeps
    // rgvarg as given, in last-argument-first order.
    HRESULT Invoke(DISPID id, const QUuid& riid, LCID lcid, unsigned short flags, DISPPARAMS* params, QVariant*,
        unsigned*) override
    {
        EXPECT_EQ(riid, IID_NULL);
        EXPECT_EQ(lcid, LOCALE_USER_DEFAULT);
        EXPECT_EQ(flags, DISPATCH_METHOD);
        calls.push_back({ id, params->rgvarg });
        return S_OK;
    }
    ULONG refs = 0;
};

// Offers nothing beyond IUnknown, so advising it must fail with CONNECT_E_CANNOTCONNECT. The fixed
// reference counts suit a stack object.
class NoEventsSink : public IUnknown
{
public:
    HRESULT QueryInterface(const QUuid& riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

// Goes through GetClassObject and IClassFactory as a COM client would, and releases the factory so
// only the control is left holding the library. EXPECT is used because gtest's ASSERT macros only
// work in functions returning void.
IQorFireApiCtl* createControl()
{
    void* p = nullptr;
    EXPECT_EQ(CFireApiApp::GetClassObject(CLSID_QorFireApiCtl, IID_IClassFactory, &p), S_OK);
    auto* factory = static_cast<IClassFactory*>(p);
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQorFireApiCtl, &object), S_OK);
    factory->Release();
    return static_cast<IQorFireApiCtl*>(object);
}

// The cast to the implementation class holds only for objects made by createControl. The dialog is
// null until ConnectToServer has accepted a login.
CConnectionDlg* dlgOf(IQorFireApiCtl* ctl)
{
    return static_cast<CFireApiCtl*>(ctl)->ConnectionDlg();
}

// Builds the expected MSG_COMMAND: the method name first, then each value by its variant type.
// Strings stay strings, Long and LongLong go as long, and anything else goes as int. So { 3,
// "00101203", L(77) } becomes int, string, long.
CNetMessage commandMessage(const char* name, const QVariantList& values)
{
    CNetMessage m(MSG_COMMAND);
    m.AddValue(QString::fromLatin1(name));
    for (const QVariant& v : values) {
        if (v.typeId() == QMetaType::QString)
            m.AddValue(v.toString());
        else if (v.typeId() == QMetaType::Long || v.typeId() == QMetaType::LongLong)
            m.AddValue(long(v.toLongLong()));
        else
            m.AddValue(int(v.toInt()));
    }
    return m;
}

// One command, described for both the early-bound call and the late-bound Invoke, with the message
// both must send.
struct CommandCase {
    const char* method;
    std::function<HRESULT(IQorFireApiCtl*, std::int32_t*)> call;
    QVariantList dispatchArgs; // first argument first, without the result
    // The message the server must receive for either way of calling.
    CNetMessage expected;
};

// A long value in the expected messages.
QVariant L(qint64 v)
{
    // The qlonglong type id is LongLong, which commandMessage adds as a long. A plain number
    // literal would be added as an int instead.
    return QVariant::fromValue<qlonglong>(v);
}

// Each case is called with distinct values, so a swapped argument shows up in the message.
// ClientOperation's expected message name is written as given, not as the method name.
// AddSystemLog's fourth argument is not among the expected message values.
std::vector<CommandCase> commandCases()
{
    const QString sql
        = QStringLiteral("select * from syslog where controller='3' and atime>='2024-01-01 00:00:00' order by atime");
    return {
        { "ForceUpdateData",
            [](IQorFireApiCtl* c, std::int32_t* r) { return c->ForceUpdateData(3, "00101203", 77, r); },
            { 3, "00101203", 77 }, commandMessage("ForceUpdateData", { 3, "00101203", L(77) }) },
        { "ResetController", [](IQorFireApiCtl* c, std::int32_t* r) { return c->ResetController(4, r); }, { 4 },
            commandMessage("ResetController", { 4 }) },
        { "ClearController", [](IQorFireApiCtl* c, std::int32_t* r) { return c->ClearController(5, r); }, { 5 },
            commandMessage("ClearController", { 5 }) },
        { "SetFireSystemTime", [](IQorFireApiCtl* c, std::int32_t* r) { return c->SetFireSystemTime(6, r); }, { 6 },
            commandMessage("SetFireSystemTime", { 6 }) },
        { "SetControllerState", [](IQorFireApiCtl* c, std::int32_t* r) { return c->SetControllerState(7, 1, 0, 1, r); },
            { 7, 1, 0, 1 }, commandMessage("SetControllerState", { 7, 1, 0, 1 }) },
        { "SetDeviceState", [](IQorFireApiCtl* c, std::int32_t* r) { return c->SetDeviceState(8, "00200105", 2, r); },
            { 8, "00200105", 2 }, commandMessage("SetDeviceState", { 8, "00200105", 2 }) },
        { "MuteController", [](IQorFireApiCtl* c, std::int32_t* r) { return c->MuteController(9, 0, r); }, { 9, 0 },
            commandMessage("MuteController", { 9, 0 }) },
        { "GetSystemLog", [sql](IQorFireApiCtl* c, std::int32_t* r) { return c->GetSystemLog(sql, r); }, { sql },
            commandMessage("GetSystemLog", { sql }) },
        { "GetDeviceValue", [](IQorFireApiCtl* c, std::int32_t* r) { return c->GetDeviceValue(1, 2, 3, r); },
            { 1, 2, 3 }, commandMessage("GetDeviceValue", { 1, 2, 3 }) },
        { "SetControllerDelay", [](IQorFireApiCtl* c, std::int32_t* r) { return c->SetControllerDelay(1, 30, r); },
            { 1, 30 }, commandMessage("SetControllerDelay", { 1, 30 }) },
        { "ClientOperation", [](IQorFireApiCtl* c, std::int32_t* r) { return c->ClientOperation("Mute", 2, 1, r); },
            { "Mute", 2, 1 }, commandMessage("CilentOperation", { "Mute", 2, 1 }) },
        { "AddSystemLog",
            [](IQorFireApiCtl* c, std::int32_t* r) { return c->AddSystemLog("admin", "Login", "Hall 3", "12", r); },
            { "admin", "Login", "Hall 3", "12" }, commandMessage("AddSystemLog", { "admin", "Login", "Hall 3" }) },
        { "ConfirmAlarm", [](IQorFireApiCtl* c, std::int32_t* r) { return c->ConfirmAlarm(3, 0, r); }, { 3, 0 },
            commandMessage("ConfirmAlarm", { 3, 0 }) },
    };
}

class FireApiCtlTest : public ScriptedServerTest
{
protected:
    void TearDown() override
    {
        ScriptedServerTest::TearDown();
        qortest::spinFor(std::chrono::milliseconds(5));
        EXPECT_EQ(CFireApiCtl::ObjectCount(), 0);
    }

    // Connects ctl to the scripted server and logs in as connection peer.
    void answerLogin(int peer)
    {
        CNetMessage reply(MSG_LOGIN_REPLY);
        reply.AddValue(QStringLiteral("Connected"));
        reply.AddValue(QStringLiteral("Connect Successfully"));
        server.send(peer, reply);
    }

    void connectAndLogin(IQorFireApiCtl* ctl, RecordingSink& sink, int peer)
    {
        std::int32_t result = -1;
        ASSERT_EQ(ctl->ConnectToServer(server.address(), "operator", "secret", "", 0, &result), S_OK);
        ASSERT_EQ(result, 0);
        CConnectionDlg* dlg = dlgOf(ctl);
        ASSERT_NE(dlg, nullptr);
        dlg->SetTimerEnabled(false);
        dlg->OnTimer();
        ASSERT_TRUE(server.waitForMessages(peer, 1));
        answerLogin(peer);
        ASSERT_TRUE(qortest::waitUntil([&] { return sink.events.contains(QStringLiteral("system 1 1 0")); }));
    }

    // Most tests start so: a control with the sink advised, logged in on
    // connection peer 0, its file list received after the login.
    void loggedInControl(IQorFireApiCtl*& ctl, RecordingSink& sink, std::uint32_t* cookie = nullptr)
    {
        std::uint32_t unused = 0;
        ctl = createControl();
        ASSERT_EQ(AdviseSink(ctl, &sink, cookie ? cookie : &unused, DIID__IQorFireApiCtlEvents), S_OK);
        connectAndLogin(ctl, sink, 0);
        ASSERT_TRUE(server.waitForMessages(0, 2)); // login, file list
    }
};

} // namespace

// Sends every command twice, first through the interface method and then through GetIDsOfNames and
// Invoke, and checks that both put out the same message.
TEST_F(FireApiCtlTest, CommandsSendTheirMessages)
{
    IQorFireApiCtl* ctl = nullptr;
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_NO_FATAL_FAILURE(loggedInControl(ctl, sink, &cookie));
    // Starts after the login and the file list; each call after that must add exactly one message.
    size_t seen = server.received(0).size();
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.method);
        // Early bound.
        std::int32_t result = -1;
        EXPECT_EQ(c.call(ctl, &result), S_OK);
        EXPECT_EQ(result, 0);
        ASSERT_TRUE(server.waitForMessages(0, seen + 1));
        const CNetMessage got = server.received(0).at(seen++);
        EXPECT_EQ(got, c.expected);
        // Compares value types one by one, so an int where a long is expected is reported with its
        // index.
        for (int i = 0; i < got.GetCount() && i < c.expected.GetCount(); ++i)
            EXPECT_EQ(got.ValueAt(i).Type(), c.expected.ValueAt(i).Type()) << "value " << i;
        // Late bound, by name.
        DISPID id = 0;
        // The lowercased name checks that lookup ignores case.
        ASSERT_EQ(ctl->GetIDsOfNames(IID_NULL, { QString::fromLatin1(c.method).toLower() }, 0, &id), S_OK);
        // rgvarg is last first: the result slot comes first.
        DISPPARAMS params;
        // The arguments are laid out first-first, the result slot is appended, and the list is
        // reversed. For ResetController, { 4 } becomes { 4, -1 } and then { -1, 4 }, so rgvarg[0]
        // is the result.
        params.rgvarg = c.dispatchArgs;
        params.rgvarg << QVariant::fromValue<qint32>(-1);
        std::reverse(params.rgvarg.begin(), params.rgvarg.end());
        ASSERT_EQ(params.rgvarg.first().toInt(), -1);
        EXPECT_EQ(ctl->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr), S_OK);
        // Invoke writes the command's result back into the result slot in place.
        EXPECT_EQ(params.rgvarg.first().toInt(), 0);
        ASSERT_TRUE(server.waitForMessages(0, seen + 1));
        EXPECT_EQ(server.received(0).at(seen++), c.expected);
    }
    // No message box was shown for any command while connected.
    EXPECT_TRUE(boxes.isEmpty());
    std::int32_t result = -1;
    EXPECT_EQ(ctl->DisConnectToServer(&result), S_OK);
    EXPECT_EQ(result, 0);
    // Raised once the call has returned.
    EXPECT_NE(sink.events.last(), QStringLiteral("system 1 1 1"));
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.events.last() == QStringLiteral("system 1 1 1"); }));
    // The cookie from loggedInControl is what lets the sink be unadvised.
    EXPECT_EQ(UnadviseSink(ctl, cookie, DIID__IQorFireApiCtlEvents), S_OK);
    ctl->Release();
}

// Values the wire cannot carry: a string over the 1 MiB a value may hold in
// UTF-8, a panel id beyond the 16 bits the server's answers carry.
TEST_F(FireApiCtlTest, CommandsRefuseWhatTheWireCannotCarry)
{
    IQorFireApiCtl* ctl = nullptr;
    RecordingSink sink;
    ASSERT_NO_FATAL_FAILURE(loggedInControl(ctl, sink));
    // Each 'x' is one UTF-8 byte, so this string is exactly at the limit and must still be sent.
    const QString megabyte(VALUE_BYTES_LIMIT, QLatin1Char('x'));
    const QString overMegabyte = megabyte + QLatin1Char('x');
    // 349,526 characters of three bytes each: under the limit in UTF-16
    // units, over it in UTF-8.
    const QString wideOver(VALUE_BYTES_LIMIT / 3 + 1, QChar(0x20AC));
    using Call = std::function<HRESULT(IQorFireApiCtl*, std::int32_t*)>;
    struct Case {
        const char* what;
        Call call;
    };
    std::vector<Case> refused = {
        { "GetSystemLog of 2,000,000 characters",
            [](IQorFireApiCtl* c, std::int32_t* r) { return c->GetSystemLog(QString(2000000, 'q'), r); } },
        { "GetSystemLog over the limit in UTF-8",
            [&](IQorFireApiCtl* c, std::int32_t* r) { return c->GetSystemLog(wideOver, r); } },
        { "SetDeviceState with a 1,100,000-character device",
            [](IQorFireApiCtl* c, std::int32_t* r) { return c->SetDeviceState(1, QString(1100000, '0'), 2, r); } },
        { "ForceUpdateData with a device one byte over",
            [&](IQorFireApiCtl* c, std::int32_t* r) { return c->ForceUpdateData(1, overMegabyte, 0, r); } },
        { "ClientOperation with a type one byte over",
            [&](IQorFireApiCtl* c, std::int32_t* r) { return c->ClientOperation(overMegabyte, 1, 1, r); } },
        { "AddSystemLog with a content one byte over",
            [&](IQorFireApiCtl* c, std::int32_t* r) { return c->AddSystemLog("u", "a", overMegabyte, "1", r); } },
    };
    // 65537 and 70000 are beyond 16 bits, and 32768 and -32769 are one past each end of the signed
    // 16-bit range. The range -32768..32767 is therefore what the later calls must accept.
    for (int panel : { 65537, 70000, 32768, -32769 }) {
        const std::vector<std::pair<const char*, Call>> panelCalls = {
            { "ResetController", [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->ResetController(panel, r); } },
            { "ClearController", [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->ClearController(panel, r); } },
            { "SetFireSystemTime",
                [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->SetFireSystemTime(panel, r); } },
            { "SetControllerState",
                [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->SetControllerState(panel, 1, 1, 1, r); } },
            { "SetDeviceState",
                [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->SetDeviceState(panel, "00100103", 2, r); } },
            { "MuteController",
                [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->MuteController(panel, 0, r); } },
            { "ForceUpdateData",
                [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->ForceUpdateData(panel, "", 0, r); } },
            { "GetDeviceValue",
                [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->GetDeviceValue(panel, 1, 1, r); } },
            { "SetControllerDelay",
                [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->SetControllerDelay(panel, 1, r); } },
            { "ClientOperation",
                [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->ClientOperation("Mute", panel, 1, r); } },
            { "ConfirmAlarm", [panel](IQorFireApiCtl* c, std::int32_t* r) { return c->ConfirmAlarm(panel, 0, r); } },
        };
        // Each panel id adds one refused case per command that takes a panel.
        for (const auto& [name, call] : panelCalls)
            refused.push_back({ name, call });
    }
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        std::int32_t result = -1;
        // A refused command returns S_FALSE with result 1 and shows no message box.
        EXPECT_EQ(c.call(ctl, &result), S_FALSE);
        EXPECT_EQ(result, 1);
    }
    // Nothing went out, the session stays, and what fits still goes: the
    // largest value and the panel ids at the ends of the range.
    const std::vector<std::pair<const char*, Call>> sent = {
        { "GetSystemLog of exactly 1 MiB",
            [&](IQorFireApiCtl* c, std::int32_t* r) { return c->GetSystemLog(megabyte, r); } },
        { "ResetController(32767)", [](IQorFireApiCtl* c, std::int32_t* r) { return c->ResetController(32767, r); } },
        { "ResetController(-32768)", [](IQorFireApiCtl* c, std::int32_t* r) { return c->ResetController(-32768, r); } },
    };
    for (const auto& [what, call] : sent) {
        SCOPED_TRACE(what);
        std::int32_t result = -1;
        EXPECT_EQ(call(ctl, &result), S_OK);
        EXPECT_EQ(result, 0);
    }
    // Five messages: the login, the file list, and the three commands that fit.
    ASSERT_TRUE(server.waitForMessages(0, 5));
    // Gives any message a refused call might have sent time to arrive before the exact count.
    qortest::spinFor(std::chrono::milliseconds(50));
    const std::vector<CNetMessage> all = server.received(0);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.at(2), commandMessage("GetSystemLog", { megabyte }));
    EXPECT_EQ(all.at(3), commandMessage("ResetController", { 32767 }));
    EXPECT_EQ(all.at(4), commandMessage("ResetController", { -32768 }));
    // A refusal leaves the connection open and raises no event.
    EXPECT_FALSE(server.peer(0).closed);
    EXPECT_EQ(sink.events, QStringList { "system 1 1 0" });
    EXPECT_TRUE(boxes.isEmpty());
    ctl->Release();
}

// A login the server cannot read is never tried: neither on a fresh object,
// nor in place of a connection that is up.
TEST_F(FireApiCtlTest, ConnectToServerRefusesALoginTheWireCannotCarry)
{
    // Two million characters, well over the value limit.
    const QString huge(2000000, QLatin1Char('c'));
    struct Case {
        const char* what;
        QString user, password, reserved;
        std::int32_t kind;
    };
    const Case cases[] = {
        { "user", huge, "pw", "", 0 },
        { "password", "operator", huge, "", 0 },
        { "named kind", "operator", "pw", huge, HOST_KIND_NAMED },
    };
    IQorFireApiCtl* up = nullptr;
    RecordingSink sink;
    ASSERT_NO_FATAL_FAILURE(loggedInControl(up, sink));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IQorFireApiCtl* fresh = createControl();
        std::int32_t result = -1;
        EXPECT_EQ(fresh->ConnectToServer(server.address(), c.user, c.password, c.reserved, c.kind, &result), S_FALSE);
        EXPECT_EQ(result, 1);
        // A refused login on a fresh object creates no connection dialog.
        EXPECT_EQ(dlgOf(fresh), nullptr);
        fresh->Release();

        CConnectionDlg* dlg = dlgOf(up);
        result = -1;
        EXPECT_EQ(up->ConnectToServer(server.address(), c.user, c.password, c.reserved, c.kind, &result), S_FALSE);
        EXPECT_EQ(result, 1);
        // On a logged-in object the refused login keeps the same dialog and its session.
        EXPECT_EQ(dlgOf(up), dlg);
        EXPECT_TRUE(dlg->IsLoggedIn());
    }
    qortest::spinFor(std::chrono::milliseconds(50));
    // None of the refused logins opened a connection.
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(sink.events, QStringList { "system 1 1 0" });
    up->Release();
}

TEST_F(FireApiCtlTest, CommandsWithoutConnectionAskForOne)
{
    IQorFireApiCtl* ctl = createControl();
    // Every command, with no connection dialog, returns S_FALSE with result 1 and shows exactly
    // one box.
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.method);
        boxes.clear();
        std::int32_t result = 0;
        EXPECT_EQ(c.call(ctl, &result), S_FALSE);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(boxes, QStringList { QStringLiteral("Please Connect to Server first!") });
    }
    // Starting from 5 shows that IsConnected really writes 0.
    std::int32_t connected = 5, result = -1;
    EXPECT_EQ(ctl->IsConnected(&connected, &result), S_OK);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(result, 0);
    // These three calls still succeed with result 0 when there is no connection.
    for (auto call :
        { &IQorFireApiCtl::DisableTaskbar, &IQorFireApiCtl::DisableSystemKey, &IQorFireApiCtl::DisConnectToServer }) {
        result = -1;
        EXPECT_EQ((ctl->*call)(&result), S_OK);
        EXPECT_EQ(result, 0);
    }
    ctl->Release();
}

TEST_F(FireApiCtlTest, ConnectionStateAndSecondConnect)
{
    IQorFireApiCtl* ctl = nullptr;
    RecordingSink sink;
    ASSERT_NO_FATAL_FAILURE(loggedInControl(ctl, sink));
    std::int32_t connected = 0, result = -1;
    EXPECT_EQ(ctl->IsConnected(&connected, &result), S_OK);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(result, 0);

    // The same login again: the connection stays as it is.
    CConnectionDlg* dlg = dlgOf(ctl);
    // The same address and login again returns success without a second connection.
    EXPECT_EQ(ctl->ConnectToServer(server.address(), "operator", "secret", "", 0, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dlgOf(ctl), dlg);
    EXPECT_TRUE(dlg->IsConnected());
    EXPECT_EQ(server.connectionCount(), 1);

    // Another login: the old connection closes and the new one logs in with
    // what it was given.
    sink.events.clear();
    // A different user and host kind replaces the connection.
    EXPECT_EQ(ctl->ConnectToServer(server.address(), "other", "pw", "", HOST_KIND_OPC, &result), S_OK);
    EXPECT_EQ(result, 0);
    // The close is raised once the call has returned, never inside it.
    EXPECT_TRUE(sink.events.isEmpty());
    ASSERT_TRUE(qortest::waitUntil([&] { return !sink.events.isEmpty(); }));
    EXPECT_EQ(sink.events, QStringList { "system 1 1 1" });
    ASSERT_TRUE(qortest::waitUntil([&] { return server.peer(0).closed; }));
    // The replacement has its own timer, so it is stopped and ticked by hand; its login arrives on
    // peer 1.
    dlgOf(ctl)->SetTimerEnabled(false);
    dlgOf(ctl)->OnTimer();
    ASSERT_TRUE(server.waitForMessages(1, 1));
    const CNetMessage login = server.received(1).at(0);
    ASSERT_EQ(login.GetId(), MSG_LOGIN);
    QString user, password, kind;
    login.GetValue(0, user);
    login.GetValue(1, password);
    login.GetValue(2, kind);
    // HOST_KIND_OPC goes on the wire as the kind "QorOPC".
    EXPECT_EQ(QStringList({ user, password, kind }), QStringList({ "other", "pw", "QorOPC" }));
    ctl->Release();
}

// A host connects again with another login from the close event of its own
// ConnectToServer, and lets go of the control from the next login's event.
// The handler runs once the call has returned, so the control holds the one
// connection the host asked for last; once released it raises nothing, and
// nothing of it stays logged in.
TEST_F(FireApiCtlTest, AHandlerThatConnectsAgainAndReleasesFromTheEventLeavesOneLoginAndNoEvents)
{
    IQorFireApiCtl* ctl = nullptr;
    RecordingSink sink;
    ASSERT_NO_FATAL_FAILURE(loggedInControl(ctl, sink));
    // Every login from here is accepted.
    QStringList logins;
    // From here the server answers every login by itself and records the user names in order.
    server.onMessage = [&](int index, const CNetMessage& msg) {
        if (msg.GetId() != MSG_LOGIN)
            return;
        QString user;
        msg.GetValue(0, user);
        logins << user;
        answerLogin(index);
    };
    // insideCall is true only while ConnectToServer runs, so a handler called from inside it is
    // reported.
    bool insideCall = false;
    bool released = false;
    int closes = 0;
    // On the close event the handler asks for a third login. On the first login event after that,
    // it drops the host's last reference from within the event.
    sink.onEvent = [&] {
        if (sink.events.last() == QStringLiteral("system 1 1 1")) {
            ++closes;
            EXPECT_FALSE(insideCall) << "the handler ran inside ConnectToServer";
            std::int32_t r = -1;
            EXPECT_EQ(ctl->ConnectToServer(server.address(), "third", "pw3", "", 0, &r), S_OK);
            EXPECT_EQ(r, 0);
        } else if (sink.events.last() == QStringLiteral("system 1 1 0") && !released) {
            released = true;
            ctl->Release();
        }
    };
    std::int32_t result = -1;
    insideCall = true;
    ASSERT_EQ(ctl->ConnectToServer(server.address(), "other", "pw", "", 0, &result), S_OK);
    insideCall = false;
    EXPECT_EQ(result, 0);
    // Waits up to ten seconds for the control to be destroyed; on failure it prints the users that
    // logged in.
    ASSERT_TRUE(qortest::waitUntil([&] { return CFireApiCtl::ObjectCount() == 0; }, std::chrono::seconds(10)))
        << logins.join(QLatin1Char(' ')).toStdString();
    // The handler's own ConnectToServer must not raise a second close.
    EXPECT_EQ(closes, 1);
    // Long enough for any connection left behind to log in on its timer.
    qortest::spinFor(std::chrono::milliseconds(2500));
    // The login the host asked for last, once.
    EXPECT_EQ(logins.join(QLatin1Char(' ')).toStdString(), "third");
    // Every connection the server accepted must end up closed once the control is gone.
    for (int i = 0; i < server.connectionCount(); ++i)
        EXPECT_TRUE(qortest::waitUntil([&] { return server.peer(i).closed; })) << "connection " << i;
}

TEST_F(FireApiCtlTest, AFrozenServerIsBrokenFromTheFailedPingUntilALoginIsAnsweredAgain)
{
    IQorFireApiCtl* ctl = nullptr;
    RecordingSink sink;
    ASSERT_NO_FATAL_FAILURE(loggedInControl(ctl, sink));
    CConnectionDlg* dlg = dlgOf(ctl);
    // This reads the control's view through IsConnected. dlg->IsConnected below reports the socket
    // instead.
    const auto connected = [&] {
        std::int32_t up = -1, result = -1;
        EXPECT_EQ(ctl->IsConnected(&up, &result), S_OK);
        return up;
    };
    EXPECT_EQ(connected(), 1);

    // The server freezes: it answers nothing and takes no connection, while
    // its kernel still completes the control's new ones.
    dlg->SetServerSilenceLimit(200);
    // Connections still complete in the kernel's listen queue but are never taken, so no login can
    // be answered.
    server.pauseAccepting();
    qortest::spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(connected(), 0) << "the first failed ping";
    bool reconnected = false;
    // Each tick may open a new socket whose login stays unanswered. The socket can be up while
    // IsConnected still reports 0.
    for (int i = 0; i < 3; ++i) {
        dlg->OnTimer();
        qortest::spinFor(std::chrono::milliseconds(100));
        reconnected |= dlg->IsConnected();
        EXPECT_EQ(connected(), 0) << "a connection whose login is not answered, try " << i;
    }
    EXPECT_TRUE(reconnected) << "the connections reached the frozen server's listen queue";

    // The server goes on: it takes the waiting connection and answers its
    // login.
    dlg->SetServerSilenceLimit(CMessageClient::SERVER_SILENCE_LIMIT_MS);
    if (!dlg->IsConnected()) {
        dlg->OnTimer();
        ASSERT_TRUE(qortest::waitUntil([&] { return dlg->IsConnected(); }));
    }
    // After this the server takes the queued connections and reads what they sent.
    server.resumeAccepting();
    int live = -1;
    // Searches from the newest connection down to peer 1 for one that is open and has sent its
    // login. That is the connection to answer.
    ASSERT_TRUE(qortest::waitUntil([&] {
        for (int i = server.connectionCount() - 1; i > 0 && live < 0; --i) {
            if (!server.peer(i).closed && !server.received(i).empty())
                live = i;
        }
        return live > 0;
    }));
    EXPECT_EQ(connected(), 0);
    // Only an answered login makes IsConnected report 1 again.
    answerLogin(live);
    ASSERT_TRUE(qortest::waitUntil([&] { return connected() == 1; }));
    ctl->Release();
}

TEST_F(FireApiCtlTest, ConnectAgainAfterRefusalReconnects)
{
    IQorFireApiCtl* ctl = createControl();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(AdviseSink(ctl, &sink, &cookie, DIID__IQorFireApiCtlEvents), S_OK);
    std::int32_t result = -1;
    ASSERT_EQ(ctl->ConnectToServer(server.address(), "operator", "wrong", "", 0, &result), S_OK);
    CConnectionDlg* dlg = dlgOf(ctl);
    dlg->SetTimerEnabled(false);
    dlg->OnTimer();
    ASSERT_TRUE(server.waitForMessages(0, 1));
    CNetMessage refused(MSG_LOGIN_REPLY);
    // A refusal carries the server's reason as its second value, and the server drops the client
    // right after.
    refused.AddValue(QStringLiteral("RefuseConnect"));
    refused.AddValue(QStringLiteral("Your Password Is not Correct!"));
    server.send(0, refused);
    server.send(0, CNetMessage(MSG_SYS_DROP_CLIENT));
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.events.contains(QStringLiteral("system 1 1 2")); }));
    // The refusal raises its event before the drop's.
    EXPECT_EQ(sink.events, (QStringList { "system 1 1 6", "system 1 1 2" }));
    // The host asks for the server's reason, early or late bound.
    QString reason;
    ASSERT_EQ(ctl->GetRefusalReason(&reason, &result), S_OK);
    EXPECT_EQ(reason, QStringLiteral("Your Password Is not Correct!"));
    DISPPARAMS params;
    // In last-first order, rgvarg[0] is the result slot, preset to 1, and rgvarg[1] is the
    // reason's out slot.
    params.rgvarg = { QVariant::fromValue<qint32>(1), QString() };
    ASSERT_EQ(ctl->Invoke(DISPID_GetRefusalReason, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr), S_OK);
    EXPECT_EQ(params.rgvarg.at(1).toString(), QStringLiteral("Your Password Is not Correct!"));
    EXPECT_EQ(params.rgvarg.at(0).toInt(), 0);
    // After a refusal the ticks do not reconnect: the server still has one connection.
    for (int i = 0; i < 35; ++i)
        dlg->OnTimer();
    qortest::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(server.connectionCount(), 1);
    // Asked again with the same login, the same connection tries at once.
    ASSERT_EQ(ctl->ConnectToServer(server.address(), "operator", "wrong", "", 0, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dlgOf(ctl), dlg);
    dlg->OnTimer();
    ASSERT_TRUE(server.waitForMessages(1, 1));
    EXPECT_EQ(server.received(1).at(0).GetId(), MSG_LOGIN);
    // With the right password it logs in with that.
    ASSERT_EQ(ctl->ConnectToServer(server.address(), "operator", "secret", "", 0, &result), S_OK);
    EXPECT_EQ(result, 0);
    // A changed password may replace the dialog, so it is fetched again.
    dlg = dlgOf(ctl);
    dlg->SetTimerEnabled(false);
    dlg->OnTimer();
    ASSERT_TRUE(server.waitForMessages(2, 1));
    QString password;
    server.received(2).at(0).GetValue(1, password);
    EXPECT_EQ(password, QStringLiteral("secret"));
    ctl->Release();
}

// The same login asked for again while the control waits between failed
// attempts (up to 30 s) is tried on the next tick, as after a refusal.
TEST_F(FireApiCtlTest, ConnectAgainWhileWaitingBetweenAttemptsTriesAtOnce)
{
    // With the server stopped, every attempt to connect fails.
    const QString closed = server.address();
    server.stop();
    IQorFireApiCtl* ctl = createControl();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    ASSERT_EQ(AdviseSink(ctl, &sink, &cookie, DIID__IQorFireApiCtlEvents), S_OK);
    std::int32_t result = -1;
    ASSERT_EQ(ctl->ConnectToServer(closed, "operator", "secret", "", 0, &result), S_OK);
    CConnectionDlg* dlg = dlgOf(ctl);
    dlg->SetTimerEnabled(false);
    // Three attempts fail: the next is four ticks away.
    const QString failed = QStringLiteral("system 1 1 %1").arg(CONN_CONNECT_FAILED);
    // A tick that starts connecting counts as one failure and waits for its failure event. Ticks
    // that do not connect are the wait between attempts. ASSERT_LT keeps a stuck loop from running
    // forever.
    for (int tick = 0, failures = 0; failures < 3; ++tick) {
        ASSERT_LT(tick, 20);
        dlg->OnTimer();
        if (dlg->IsConnecting()) {
            ++failures;
            ASSERT_TRUE(qortest::waitUntil([&] { return sink.events.count(failed) == failures; }));
        }
    }
    // After the third failure the control is waiting, not connecting.
    ASSERT_FALSE(dlg->IsConnecting());
    // The same login asked for again cuts the wait short, so the very next tick connects.
    ASSERT_EQ(ctl->ConnectToServer(closed, "operator", "secret", "", 0, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dlgOf(ctl), dlg);
    dlg->OnTimer();
    EXPECT_TRUE(dlg->IsConnecting());
    ctl->Release();
}

TEST_F(FireApiCtlTest, HostKindCodesChooseTheClientKind)
{
    struct Case {
        std::int32_t code;
        const char* reserved;
        const char* kind;
    };
    // Only HOST_KIND_NAMED takes the reserved string as the kind. An unknown code such as 123456
    // gets "QorAPI", the same as 0.
    const Case cases[] = {
        { HOST_KIND_MONITOR, "TEST", "Client" },
        { HOST_KIND_OPC, "TEST", "QorOPC" },
        { HOST_KIND_NAMED, "QorClient", "QorClient" },
        { 0, "TEST", "QorAPI" },
        { 123456, "Client", "QorAPI" },
    };
    for (const Case& c : cases) {
        IQorFireApiCtl* ctl = createControl();
        std::int32_t result = -1;
        ASSERT_EQ(ctl->ConnectToServer(server.address(), "u", "p", c.reserved, c.code, &result), S_OK);
        EXPECT_EQ(dlgOf(ctl)->m_strClientKind, QString::fromLatin1(c.kind)) << c.code;
        // A connect that is accepted also turns on automatic connection.
        EXPECT_TRUE(dlgOf(ctl)->AutoConnect());
        ctl->Release();
    }
}

TEST_F(FireApiCtlTest, EveryAdvisedSinkReceivesEachEvent)
{
    IQorFireApiCtl* ctl = createControl();
    RecordingSink first, second;
    DispatchOnlySink script;
    NoEventsSink deaf;
    std::uint32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    ASSERT_EQ(AdviseSink(ctl, &first, &c1, DIID__IQorFireApiCtlEvents), S_OK);
    ASSERT_EQ(AdviseSink(ctl, &second, &c2, DIID__IQorFireApiCtlEvents), S_OK);
    ASSERT_EQ(AdviseSink(ctl, &script, &c3, DIID__IQorFireApiCtlEvents), S_OK);
    // A sink offering no event interface is refused, and the three sinks advised before it stay.
    EXPECT_EQ(AdviseSink(ctl, &deaf, &c4, DIID__IQorFireApiCtlEvents), CONNECT_E_CANNOTCONNECT);
    EXPECT_NE(c1, c2);
    // Waiting on the first sink's login event is enough; the command result afterwards is awaited
    // on the second.
    connectAndLogin(ctl, first, 0);
    // A command result with a short id, a text and a long value reaches sinks as "command 4 Reset
    // FACP 0".
    CNetMessage result(MSG_COMMAND_RESULT);
    result.AddValue(short(4));
    result.AddValue(QStringLiteral("Reset FACP"));
    result.AddValue(long(0));
    server.send(0, result);
    ASSERT_TRUE(qortest::waitUntil([&] { return second.events.size() == 2; }));
    EXPECT_EQ(first.events, (QStringList { "system 1 1 0", "command 4 Reset FACP 0" }));
    EXPECT_EQ(second.events, first.events);
    // The script sink saw the login event and then the command event.
    ASSERT_EQ(script.calls.size(), 2u);
    EXPECT_EQ(script.calls.at(1).id, DISPID_OnFireCommandEvent);
    // Dispatch arguments come last first.
    const QVariantList& args = script.calls.at(1).args;
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args.at(0).toInt(), 0);
    EXPECT_EQ(args.at(1).toString(), QStringLiteral("Reset FACP"));
    EXPECT_EQ(args.at(2).toInt(), 4);
    // The id keeps its short type through Invoke.
    EXPECT_EQ(args.at(2).typeId(), QMetaType::Short);

    // A sink that unadvises is not called again; a wrong cookie is refused.
    EXPECT_EQ(UnadviseSink(ctl, c1, DIID__IQorFireApiCtlEvents), S_OK);
    // A cookie that was already used to unadvise is refused as having no connection.
    EXPECT_EQ(UnadviseSink(ctl, c1, DIID__IQorFireApiCtlEvents), CONNECT_E_NOCONNECTION);
    CNetMessage beam(MSG_BEAM_INFO);
    beam.AddValue(QStringLiteral("beam 7"));
    server.send(0, beam);
    ASSERT_TRUE(qortest::waitUntil([&] { return second.events.size() == 3; }));
    EXPECT_EQ(first.events.size(), 2);
    // The control holds no reference to an unadvised sink.
    EXPECT_EQ(first.RefCount(), 0u);
    ctl->Release();
    // Releasing the control lets go of its sinks.
    EXPECT_EQ(second.RefCount(), 0u);
    EXPECT_EQ(script.refs, 0u);
}

// Two objects on two connections: peer 0 belongs to a and peer 1 to b.
TEST_F(FireApiCtlTest, EachObjectReceivesItsOwnConnectionsEventsOnce)
{
    IQorFireApiCtl* a = createControl();
    IQorFireApiCtl* b = createControl();
    RecordingSink sinkA, sinkB;
    std::uint32_t ca = 0, cb = 0;
    ASSERT_EQ(AdviseSink(a, &sinkA, &ca, DIID__IQorFireApiCtlEvents), S_OK);
    ASSERT_EQ(AdviseSink(b, &sinkB, &cb, DIID__IQorFireApiCtlEvents), S_OK);
    connectAndLogin(a, sinkA, 0);
    connectAndLogin(b, sinkB, 1);
    EXPECT_EQ(sinkA.events, QStringList { "system 1 1 0" });
    EXPECT_EQ(sinkB.events, QStringList { "system 1 1 0" });
    auto beamOn = [&](int peer, const QString& text) {
        CNetMessage m(MSG_BEAM_INFO);
        m.AddValue(text);
        server.send(peer, m);
    };
    // Each connection's events reach its own object, once; the marker
    // after them tells when both connections have been read.
    auto both = [&](const char* text) {
        beamOn(0, QStringLiteral("A: %1").arg(QLatin1String(text)));
        beamOn(1, QStringLiteral("B: %1").arg(QLatin1String(text)));
        beamOn(0, QStringLiteral("A: end of %1").arg(QLatin1String(text)));
        beamOn(1, QStringLiteral("B: end of %1").arg(QLatin1String(text)));
        return qortest::waitUntil([&] {
            return sinkA.events.contains(QStringLiteral("beam A: end of %1").arg(QLatin1String(text)))
                && sinkB.events.contains(QStringLiteral("beam B: end of %1").arg(QLatin1String(text)));
        });
    };
    ASSERT_TRUE(both("first"));
    EXPECT_EQ(sinkA.events, (QStringList { "system 1 1 0", "beam A: first", "beam A: end of first" }));
    EXPECT_EQ(sinkB.events, (QStringList { "system 1 1 0", "beam B: first", "beam B: end of first" }));

    // Connecting again with the same login changes nothing of that.
    std::int32_t result = -1;
    // A repeated login on a must neither duplicate nor move events between the objects.
    ASSERT_EQ(a->ConnectToServer(server.address(), "operator", "secret", "", 0, &result), S_OK);
    ASSERT_TRUE(both("second"));
    EXPECT_EQ(
        sinkA.events.filter(QStringLiteral("second")), (QStringList { "beam A: second", "beam A: end of second" }));
    EXPECT_EQ(
        sinkB.events.filter(QStringLiteral("second")), (QStringList { "beam B: second", "beam B: end of second" }));

    // One object going away silences only its own connection.
    a->Release();
    // After a is released, b still gets its event exactly once.
    beamOn(1, QStringLiteral("B: after A"));
    ASSERT_TRUE(qortest::waitUntil([&] { return sinkB.events.contains("beam B: after A"); }));
    EXPECT_EQ(sinkB.events.count("beam B: after A"), 1);
    b->Release();
}

TEST_F(FireApiCtlTest, HostMayEndTheObjectFromAnEvent)
{
    IQorFireApiCtl* ctl = createControl();
    RecordingSink first, second;
    std::uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(AdviseSink(ctl, &first, &c1, DIID__IQorFireApiCtlEvents), S_OK);
    ASSERT_EQ(AdviseSink(ctl, &second, &c2, DIID__IQorFireApiCtlEvents), S_OK);
    connectAndLogin(ctl, first, 0);
    // The handler clears itself first, so it cannot run again. It then disconnects and drops the
    // only reference while the control is still delivering the event.
    first.onEvent = [&] {
        first.onEvent = nullptr;
        std::int32_t result = -1;
        ctl->DisConnectToServer(&result);
        ctl->Release();
    };
    CNetMessage beam(MSG_BEAM_INFO);
    beam.AddValue(QStringLiteral("last"));
    // Both copies go out in one write, so the second is already buffered when the first is being
    // delivered.
    server.sendRaw(0, beam.Encode() + beam.Encode());
    ASSERT_TRUE(qortest::waitUntil([&] { return CFireApiCtl::ObjectCount() == 0; }));
    // The event in progress still reached the second sink; nothing after it.
    EXPECT_EQ(second.events.last(), QStringLiteral("beam last"));
    EXPECT_EQ(first.events.count(QStringLiteral("beam last")), 1);
    EXPECT_EQ(second.events.count(QStringLiteral("beam last")), 1);
    // Lets work the control deferred run before TearDown checks the object count.
    qortest::spinFor(std::chrono::milliseconds(20));
}

TEST_F(FireApiCtlTest, LateBoundCallsCheckTheirArguments)
{
    IQorFireApiCtl* ctl = createControl();
    // Two slots, because the lookup at 842 passes two names.
    DISPID ids[2] = {};
    EXPECT_EQ(ctl->GetIDsOfNames(IID_NULL, { "PRINTNOTE" }, 0, ids), S_OK);
    EXPECT_EQ(ids[0], DISPID_PrintNote);
    EXPECT_EQ(ctl->GetIDsOfNames(IID_NULL, { "NoSuchMethod" }, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    // A list with a parameter name after the method name is refused as unknown.
    EXPECT_EQ(ctl->GetIDsOfNames(IID_NULL, { "ResetController", "nControllerId" }, 0, ids), DISP_E_UNKNOWNNAME);

    DISPPARAMS params;
    // rgvarg[1] is the controller id, given as text, so Invoke reports a type mismatch at index 1.
    params.rgvarg = { QVariant::fromValue<qint32>(0), QStringLiteral("not a number") };
    unsigned argErr = 99;
    EXPECT_EQ(ctl->Invoke(DISPID_ResetController, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &argErr),
        DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
    // Only the result slot is given, one argument short of ResetController's two.
    params.rgvarg = { QVariant::fromValue<qint32>(0) };
    EXPECT_EQ(ctl->Invoke(DISPID_ResetController, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr),
        DISP_E_BADPARAMCOUNT);
    // The DISPID just past DISPID_GetRefusalReason names no member.
    EXPECT_EQ(ctl->Invoke(DISPID_GetRefusalReason + 1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr),
        DISP_E_MEMBERNOTFOUND);
    // PrintNote's type is a byte.
    params.rgvarg = { QVariant::fromValue<qint32>(0), QStringLiteral("x"), 256 };
    EXPECT_EQ(
        ctl->Invoke(DISPID_PrintNote, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 2u);
    // Two out arguments, both written.
    params.rgvarg = { QVariant::fromValue<qint32>(7), QVariant::fromValue<qint32>(7) };
    EXPECT_EQ(ctl->Invoke(DISPID_IsConnected, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr), S_OK);
    EXPECT_EQ(params.rgvarg.at(0).toInt(), 0);
    EXPECT_EQ(params.rgvarg.at(1).toInt(), 0);
    // A command without connection, late bound, also asks for one.
    params.rgvarg = { QVariant::fromValue<qint32>(0), 3 };
    EXPECT_EQ(ctl->Invoke(DISPID_ResetController, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(params.rgvarg.at(0).toInt(), 1);
    EXPECT_EQ(boxes, QStringList { QStringLiteral("Please Connect to Server first!") });

    void* p = nullptr;
    // Error information is offered for the control's own interface only, not for plain IDispatch.
    EXPECT_EQ(ctl->QueryInterface(IID_ISupportErrorInfo, &p), S_OK);
    auto* errorInfo = static_cast<ISupportErrorInfo*>(p);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IQorFireApiCtl), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    errorInfo->Release();
    // The control object does not also act as its class factory.
    EXPECT_EQ(ctl->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    ctl->Release();
}

TEST_F(FireApiCtlTest, LibraryUnloadsOnlyWhenNothingIsLeft)
{
    // The library may unload only when no object is alive and no lock is held.
    EXPECT_EQ(CFireApiApp::CanUnloadNow(), S_OK);
    IQorFireApiCtl* ctl = createControl();
    EXPECT_EQ(CFireApiApp::CanUnloadNow(), S_FALSE);
    ctl->Release();
    EXPECT_EQ(CFireApiApp::CanUnloadNow(), S_OK);
    void* p = nullptr;
    ASSERT_EQ(CFireApiApp::GetClassObject(CLSID_QorFireApiCtl, IID_IClassFactory, &p), S_OK);
    auto* factory = static_cast<IClassFactory*>(p);
    // The lock keeps the library loaded even after the factory itself is released.
    factory->LockServer(true);
    factory->Release();
    EXPECT_EQ(CFireApiApp::CanUnloadNow(), S_FALSE);
    factory->LockServer(false);
    EXPECT_EQ(CFireApiApp::CanUnloadNow(), S_OK);
    // An interface id passed as the class id finds no class, and the out pointer is set to null.
    EXPECT_EQ(CFireApiApp::GetClassObject(IID_IQorFireApiCtl, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
}

class PrintNoteTest : public FireApiCtlTest
{
protected:
    // The printer variable is saved before the tests change it, and the printer file is placed in
    // the work directory.
    void SetUp() override
    {
        FireApiCtlTest::SetUp();
        oldPrinter = qgetenv("QORFIRE_USB_PRINTER");
        printer = QDir(work.path()).filePath(QStringLiteral("lp0"));
    }
    void TearDown() override
    {
        // An empty saved value is treated as unset, so the variable is removed rather than set to
        // an empty string.
        if (oldPrinter.isEmpty())
            qunsetenv("QORFIRE_USB_PRINTER");
        else
            qputenv("QORFIRE_USB_PRINTER", oldPrinter);
        FireApiCtlTest::TearDown();
    }

    QByteArray oldPrinter;
    QString printer;
};

TEST_F(PrintNoteTest, WritesTheTextAndTwoLineEnds)
{
    ASSERT_TRUE(qortest::writeFile(printer, QByteArray()));
    qputenv("QORFIRE_USB_PRINTER", QFile::encodeName(printer));
    IQorFireApiCtl* ctl = createControl();
    std::int32_t result = -1;
    // Without a connection window nothing is printed, and the host is told.
    EXPECT_EQ(ctl->PrintNote(0, "Fire", &result), S_FALSE);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(qortest::readFile(printer).isEmpty());

    ASSERT_EQ(ctl->ConnectToServer(server.address(), "u", "p", "", 0, &result), S_OK);
    dlgOf(ctl)->SetTimerEnabled(false);
    // The four bytes are written twice after each note's text.
    const QByteArray lineEnd("\r\x1b@\n", 4);
    EXPECT_EQ(ctl->PrintNote(1, QStringLiteral("2024-01-02 03:04:05 Fire: Hall 3 \u00e9"), &result), S_OK);
    EXPECT_EQ(result, 0);
    // The text is written as UTF-8, so the é takes two bytes.
    EXPECT_EQ(qortest::readFile(printer),
        QStringLiteral("2024-01-02 03:04:05 Fire: Hall 3 \u00e9").toUtf8() + lineEnd + lineEnd);
    // An empty note still writes both line ends, so the file now ends with four.
    EXPECT_EQ(ctl->PrintNote(0, QString(), &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(qortest::readFile(printer).endsWith(lineEnd + lineEnd + lineEnd + lineEnd));
    // The dialog takes its printer path from QORFIRE_USB_PRINTER.
    EXPECT_EQ(dlgOf(ctl)->PrinterPath(), printer);
    ctl->Release();
}

TEST_F(PrintNoteTest, NoPrinterPrintsNothingAndSaysSo)
{
    qputenv("QORFIRE_USB_PRINTER", QFile::encodeName(printer)); // not there
    IQorFireApiCtl* ctl = createControl();
    std::int32_t result = -1;
    ASSERT_EQ(ctl->ConnectToServer(server.address(), "u", "p", "", 0, &result), S_OK);
    dlgOf(ctl)->SetTimerEnabled(false);
    // A missing printer returns S_FALSE with result 1, and no message box is shown.
    EXPECT_EQ(ctl->PrintNote(0, "Fire", &result), S_FALSE);
    EXPECT_EQ(result, 1);
    // Printing never creates the device file.
    EXPECT_FALSE(QFile::exists(printer));
    EXPECT_TRUE(boxes.isEmpty());

    CConnectionDlg* dlg = dlgOf(ctl);
    EXPECT_EQ(dlg->FindUsbPrinter(0), CConnectionDlg::PRINTER_NOT_FOUND);
    // With no file, FindFirstUsbPrinter returns 1; once the file exists at 966, it returns 0.
    EXPECT_EQ(dlg->FindFirstUsbPrinter(), 1);
    ASSERT_TRUE(qortest::writeFile(printer, QByteArray()));
    EXPECT_EQ(dlg->FindUsbPrinter(0), CConnectionDlg::PRINTER_FOUND);
    // The named file stands for the first printer only.
    EXPECT_EQ(dlg->FindUsbPrinter(1), CConnectionDlg::PRINTER_NOT_FOUND);
    EXPECT_EQ(dlg->FindFirstUsbPrinter(), 0);
    // A directory exists but is not a device, and is reported as PRINTER_NOT_A_DEVICE.
    qputenv("QORFIRE_USB_PRINTER", QFile::encodeName(work.path()));
    EXPECT_EQ(dlg->FindUsbPrinter(0), CConnectionDlg::PRINTER_NOT_A_DEVICE);
    ctl->Release();
}
