// A host that uses the built control library the way a client program does:
// registered in the registry stand-in, created by class id, events through
// advised sinks, a session with a scripted server over loopback.

#include "CFireApiEventSink.h"
#include "FireApiHost.h"
#include "HostSink.h"
#include "IQorFireApiCtl.h"
#include "MessageIds.h"
#include "Registry.h"
#include "ScriptedServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace qor::com;
using namespace qor::fireapi;
using namespace qor::proto;

namespace {

// A sink that offers only late-bound calls, as a script host would.
class ScriptSink : public IDispatch
{
public:
    // Each Invoke appends its DISPID and argument list here in arrival order, so the test can
    // count events per DISPID after the session ends.
    std::vector<std::pair<DISPID, QVariantList>> calls;
    // Answers only IUnknown and IDispatch, so the control can reach this sink only through Invoke;
    // the DISPID counts checked later cover that late-bound path.
    HRESULT QueryInterface(const QUuid& riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // AddRef and Release return a fixed 1 and never delete, because the sink lives on the test's
    // stack and the control's references must not free it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // Reports no type information, and GetTypeInfo and GetIDsOfNames refuse, so a caller has to
    // dispatch by a DISPID it already knows.
    HRESULT GetTypeInfoCount(unsigned* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const QUuid&, const QStringList&, LCID, DISPID*) override { return E_NOTIMPL; }
    // Records every call and returns S_OK whatever the DISPID, so an unexpected event is still
    // accepted and shows up in the counts.
    HRESULT Invoke(DISPID id, const QUuid&, LCID, unsigned short, DISPPARAMS* params, QVariant*, unsigned*) override
    {
        calls.emplace_back(id, params->rgvarg);
        return S_OK;
    }
    // Linear scan over the recorded calls; with ids {5, 7, 5}, count(5) gives 2.
    int count(DISPID id) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c.first == id ? 1 : 0;
        return n;
    }
};

// Suite-wide state made in SetUpTestSuite and deleted in TearDownTestSuite; every HostTest test
// relies on both being set.
QTemporaryDir* s_dir = nullptr;
QLibrary* s_library = nullptr;

// Resolves an exported symbol and casts it to the given function-pointer type; a missing symbol
// gives null, and the callers here call the result directly, so they must name exported entry
// points.
template <typename Fn> Fn entry(const char* name)
{
    return reinterpret_cast<Fn>(s_library->resolve(name));
}

class HostTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        // The registry location is set before the library loads, so registration during the tests
        // is kept under this run's temporary folder.
        qputenv("QORFIRE_REGISTRY_DIR", QFile::encodeName(s_dir->filePath(QStringLiteral("registry"))));
        // The control takes its project folder from the host's folder at load.
        ASSERT_TRUE(QDir().mkpath(s_dir->filePath(QStringLiteral("home"))));
        // With home as the current directory at load, the downloaded config lands under
        // home()/Project/Client, where the session test looks for it.
        ASSERT_TRUE(QDir::setCurrent(s_dir->filePath(QStringLiteral("home"))));
        // QORFIREAPI_LIBRARY is the built library's path; it is loaded once for the whole suite.
        s_library = new QLibrary(QStringLiteral(QORFIREAPI_LIBRARY));
        ASSERT_TRUE(s_library->load()) << s_library->errorString().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_library; // stays loaded, as an in-process server does
        s_library = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    static QString home() { return s_dir->filePath(QStringLiteral("home")); }
};

} // namespace

// Only the four entry points should resolve; the global g_strWorkDir must not be visible from
// outside the library.
TEST_F(HostTest, LibraryExportsOnlyItsEntryPoints)
{
    for (const char* name : { "DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow" })
        EXPECT_NE(s_library->resolve(name), nullptr) << name;
    EXPECT_EQ(s_library->resolve("g_strWorkDir"), nullptr);
}

// One object's whole life: register, create by ProgID and by class id, advise two sinks, run a
// session with a download, a device event and 13 commands, disconnect, unadvise, release, and
// unregister.
TEST_F(HostTest, CreatedByClassIdItRunsASession)
{
    qor::Registry reg(qor::RegistryScope::Machine);
    ASSERT_EQ(entry<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
    // canonicalFilePath resolves links and relative parts, so the registered server path and the
    // library path compare equal even when spelled differently.
    EXPECT_EQ(QFileInfo(InprocServerPath(CLSID_QorFireApiCtl)).canonicalFilePath(),
        QFileInfo(QStringLiteral(QORFIREAPI_LIBRARY)).canonicalFilePath());

    // By ProgID too.
    void* p = nullptr;
    // Creation by the version-independent ProgID must also work; the object is released at once
    // because only creation is checked here.
    ASSERT_EQ(CreateObjectByProgID(QString::fromLatin1(VersionIndependentProgId), IID_IDispatch, &p), S_OK);
    static_cast<IDispatch*>(p)->Release();

    ScriptedServer server;
    ASSERT_TRUE(server.listen());
    const QByteArray config("<project name=\"Hall\"/>");
    // Replies by message id: a login gets a connected reply; a file sync request gets config.xml
    // in three transfer messages, then a download status and one device report; each command is
    // answered by a result that echoes its name with code 0.
    server.onMessage = [&](int peer, const CNetMessage& msg) {
        if (msg.GetId() == MSG_LOGIN) {
            CNetMessage reply(MSG_LOGIN_REPLY);
            reply.AddValue(QStringLiteral("Connected"));
            reply.AddValue(QStringLiteral("Connect Successfully"));
            server.send(peer, reply);
        } else if (msg.GetId() == MSG_FILE_SYNC_REQUEST) {
            CNetMessage begin(MSG_FILE_TRANSFER);
            begin.AddValue(QStringLiteral("config.xml"));
            begin.AddValue(QStringLiteral("FileBegin"));
            server.send(peer, begin);
            CNetMessage data(MSG_FILE_TRANSFER);
            data.AddValue(QStringLiteral("config.xml"));
            data.AddValue(QStringLiteral("FileData"));
            // The byte count goes ahead of the bytes; for this config it is 22.
            data.AddValue(long(config.size()));
            data.AddValue(config);
            server.send(peer, data);
            CNetMessage end(MSG_FILE_TRANSFER);
            end.AddValue(QStringLiteral("config.xml"));
            end.AddValue(QStringLiteral("FileEnd"));
            // The FileEnd timestamp becomes the downloaded file's modification time, which the
            // test compares to the second.
            end.AddValue(QStringLiteral("2023-05-06 07:08:09"));
            server.send(peer, end);
            CNetMessage done(MSG_SYSTEM_STATUS);
            done.AddValue(short(1));
            done.AddValue(short(SYSEVT_DOWNLOAD));
            done.AddValue(long(0));
            server.send(peer, done);
            CNetMessage device(MSG_DEVICE_STATE);
            device.AddValue(short(1));
            device.AddValue(QStringLiteral("00100103"));
            device.AddValue(QStringLiteral("2023-05-06 07:08:09 Hall"));
            device.AddValue(qor::fireapi::DEVICE_STATUS_FIRE);
            device.AddValue(QStringLiteral("03-Smoke"));
            device.AddValue(QStringLiteral("001-Hall"));
            device.AddValue(QStringLiteral("001-001"));
            device.AddValue(short(0));
            server.send(peer, device);
        } else if (msg.GetId() == MSG_COMMAND) {
            QString name;
            // The command name is the first value; echoing it lets the test check that every
            // command got its own result event.
            msg.GetValue(0, name);
            CNetMessage result(MSG_COMMAND_RESULT);
            result.AddValue(short(1));
            result.AddValue(name);
            result.AddValue(long(0));
            server.send(peer, result);
        }
    };

    ASSERT_EQ(CoCreateInstance(CLSID_QorFireApiCtl, IID_IQorFireApiCtl, &p), S_OK);
    auto* ctl = static_cast<IQorFireApiCtl*>(p);
    HostSink sink;
    ScriptSink script;
    std::uint32_t cookie = 0, scriptCookie = 0;
    // Both sinks are advised on the same event interface, so each event must reach both: HostSink
    // as text lines, ScriptSink as Invoke calls.
    ASSERT_EQ(AdviseSink(ctl, &sink, &cookie, DIID__IQorFireApiCtlEvents), S_OK);
    ASSERT_EQ(AdviseSink(ctl, &script, &scriptCookie, DIID__IQorFireApiCtlEvents), S_OK);

    std::int32_t result = -1;
    // The call returns at once with result 0; the events below arrive later, so they are awaited
    // with a 15-second bound.
    ASSERT_EQ(ctl->ConnectToServer(server.address(), "operator", "secret", "", 0, &result), S_OK);
    EXPECT_EQ(result, 0);
    // The control's own timer logs in after a second.
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.count("device ") == 1; }, std::chrono::seconds(15)));
    EXPECT_TRUE(sink.events.contains("system 1 1 0"));
    EXPECT_TRUE(sink.events.contains("system 1 3 0"));
    // The device line carries the panel, address and status that the scripted server sent.
    EXPECT_TRUE(sink.events.contains("device 1 00100103 16"));
    EXPECT_EQ(script.count(DISPID_OnFireDeviceEvent), 1);
    // The download path is relative to the folder made current before the library loaded.
    const QString downloaded = QDir(home()).filePath(QStringLiteral("Project/Client/config.xml"));
    EXPECT_EQ(qortest::readFile(downloaded), config);
    EXPECT_EQ(QFileInfo(downloaded).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        QStringLiteral("2023-05-06 07:08:09"));

    std::int32_t connected = 0;
    EXPECT_EQ(ctl->IsConnected(&connected, &result), S_OK);
    EXPECT_EQ(connected, 1);

    // Each of the 13 calls must return S_OK with result 0 at once; the server's echo then gives
    // one command event per call, so 13 are awaited on each sink.
    const std::function<HRESULT(std::int32_t*)> commands[] = {
        [&](std::int32_t* r) { return ctl->ForceUpdateData(1, "", 0, r); },
        [&](std::int32_t* r) { return ctl->ResetController(1, r); },
        [&](std::int32_t* r) { return ctl->ClearController(1, r); },
        [&](std::int32_t* r) { return ctl->SetFireSystemTime(1, r); },
        [&](std::int32_t* r) { return ctl->SetControllerState(1, 1, 1, 0, r); },
        [&](std::int32_t* r) { return ctl->SetDeviceState(1, "00100103", 2, r); },
        [&](std::int32_t* r) { return ctl->MuteController(1, 0, r); },
        [&](std::int32_t* r) { return ctl->GetSystemLog("select * from syslog order by atime", r); },
        [&](std::int32_t* r) { return ctl->GetDeviceValue(1, 1, 1, r); },
        [&](std::int32_t* r) { return ctl->SetControllerDelay(1, 10, r); },
        [&](std::int32_t* r) { return ctl->ClientOperation("Mute", 1, 1, r); },
        [&](std::int32_t* r) { return ctl->AddSystemLog("operator", "Login", "Hall", "1", r); },
        [&](std::int32_t* r) { return ctl->ConfirmAlarm(1, 0, r); },
    };
    for (const auto& call : commands) {
        result = -1;
        EXPECT_EQ(call(&result), S_OK);
        EXPECT_EQ(result, 0);
    }
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.count("command ") == 13; }));
    EXPECT_EQ(script.count(DISPID_OnFireCommandEvent), 13);
    // These are the names the control puts on the wire, which the server echoes back; they need
    // not match the method names.
    for (const char* name : { "ForceUpdateData", "ResetController", "ClearController", "SetFireSystemTime",
             "SetControllerState", "SetDeviceState", "MuteController", "GetSystemLog", "GetDeviceValue",
             "SetControllerDelay", "CilentOperation", "AddSystemLog", "ConfirmAlarm" })
        EXPECT_TRUE(sink.events.contains(QStringLiteral("command 1 %1 0").arg(QLatin1String(name)))) << name;

    EXPECT_EQ(ctl->DisConnectToServer(&result), S_OK);
    // Disconnection is confirmed when the last recorded event is the closing connection event for
    // panel 1.
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.events.last() == QStringLiteral("system 1 1 1"); }));
    EXPECT_EQ(UnadviseSink(ctl, cookie, DIID__IQorFireApiCtlEvents), S_OK);
    EXPECT_EQ(UnadviseSink(ctl, scriptCookie, DIID__IQorFireApiCtlEvents), S_OK);
    // While the control is alive the library cannot unload; after the last Release and a short
    // spin for queued work, DllCanUnloadNow must report S_OK.
    EXPECT_EQ(entry<DllCanUnloadNowFn>("DllCanUnloadNow")(), S_FALSE);
    ctl->Release();
    qortest::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(entry<DllCanUnloadNowFn>("DllCanUnloadNow")(), S_OK);

    ASSERT_EQ(entry<DllUnregisterServerFn>("DllUnregisterServer")(), S_OK);
    // Once unregistered, creation by class id must fail with REGDB_E_CLASSNOTREG.
    EXPECT_EQ(CoCreateInstance(CLSID_QorFireApiCtl, IID_IQorFireApiCtl, &p), REGDB_E_CLASSNOTREG);
}
