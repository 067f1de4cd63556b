// The control as a host of its own uses it, against the real programs: the
// demo tools make the server's folder, QorPanelSim plays panel 1 on a
// pseudo-terminal, QorFireServer links it, and this process loads the built
// library through the public host helpers (or runs the example host).

#include "CFireApiEventSink.h"
#include "FireApiCodes.h"
#include "FireApiHost.h"
#include "HostSink.h"
#include "IQorFireApiCtl.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qor::com;
using namespace qor::fireapi;

namespace {

// Bound for waits on the real processes, which start and link much more slowly than a scripted
// server.
constexpr auto Patience = std::chrono::seconds(30);

class Sink : public HostSink
{
public:
    // True once the device-count system event with value 0 has arrived, for panel 1 or for panel
    // 0.
    bool streamComplete() const
    {
        return has(QStringLiteral("system 1 %1 0").arg(EVENT_DEVICE_COUNT))
            || has(QStringLiteral("system 0 %1 0").arg(EVENT_DEVICE_COUNT));
    }
};

// Takes the password from a line of the form "account NAME (...): PASSWORD" in the config tool's
// output; it is empty if no such line is there.
QString account(const QString& passwords, const char* name)
{
    return QRegularExpression(QStringLiteral("account %1 \\([^)]*\\): (\\S+)").arg(QLatin1String(name)))
        .match(passwords)
        .captured(1);
}

class ProgramTest : public ::testing::Test
{
protected:
    // Order matters: demo database, demo config (whose output gives the passwords), environment,
    // panel simulator (ready when its tty link appears), server on a free port (ready when it
    // prints that it is listening), then a wait for the panel link to open.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString db = path(QStringLiteral("QorFireSystem.db"));
        ASSERT_NO_FATAL_FAILURE(runTool(QStringLiteral("qor-make-demo-db"), { QStringLiteral("--out"), db }));
        QString passwords;
        ASSERT_NO_FATAL_FAILURE(
            passwords = runTool(QStringLiteral("qor-make-demo-config"), { QStringLiteral("--home"), dir.path() }));
        apiPassword = account(passwords, "api");
        operatorPassword = account(passwords, "operator");
        ASSERT_FALSE(apiPassword.isEmpty()) << passwords.toStdString();

        const QString tty = path(QStringLiteral("panel-tty"));
        const QString runtime = path(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        // The runtime folder is made owner-only, as XDG_RUNTIME_DIR expects.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The panel port is the simulator's pseudo-terminal; registry, config and runtime folders
        // all sit in the temporary folder, and the offscreen platform lets Qt run with no display.
        environment.insert(QStringLiteral("QORFIRE_COM1"), tty);
        environment.insert(QStringLiteral("QORFIRE_REGISTRY_DIR"), path(QStringLiteral("registry")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Kept for start() and for the example host, so every child process sees the same folders.
        this->environment = environment;

        start(sim, simOut, QStringLiteral("QorPanelSim"), { QStringLiteral("--tty"), tty, QStringLiteral("--db"), db });
        ASSERT_TRUE(qortest::waitUntil([&] { return QFileInfo(tty).isSymLink(); }, Patience)) << simOut.toStdString();
        port = qortest::freePort();
        // A zero port aborts setup before the server is started.
        ASSERT_NE(port, 0);
        start(server, serverOut, QStringLiteral("QorFireServer"),
            { QStringLiteral("--home"), dir.path(), QStringLiteral("--port"), QString::number(port) });
        const QByteArray listening = QStringLiteral("QorFireServer listening on port %1").arg(port).toUtf8();
        ASSERT_TRUE(qortest::waitUntil([&] { return serverOut.contains(listening); }, Patience))
            << serverOut.toStdString();
        // The panel's link is open: commands reach it.
        ASSERT_TRUE(qortest::waitUntil([&] { return simOut.contains("< open"); }, Patience)) << simOut.toStdString();
    }

    void TearDown() override
    {
        // The server is stopped before the simulator; each process gets 10 s to exit on terminate
        // before it is killed.
        for (QProcess* process : { &server, &sim }) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
        // Removes the tty link the simulator made.
        QFile::remove(path(QStringLiteral("panel-tty")));
    }

    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port); }

    // Runs a built tool synchronously for up to 60 s and returns its stdout; a timeout or a
    // nonzero exit is recorded as a non-fatal failure.
    QString runTool(const QString& tool, const QStringList& arguments)
    {
        QProcess process;
        process.start(QDir(qortest::binDir()).filePath(tool), arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << tool.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    void start(QProcess& process, QByteArray& out, const QString& program, const QStringList& arguments)
    {
        process.setProgram(QDir(qortest::binDir()).filePath(program));
        process.setArguments(arguments);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Output is collected as it arrives so waits can search it, with stderr merged in; the
        // lambda holds process and out by reference, and both are fixture members, so they outlive
        // the process.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { out += process.readAllStandardOutput(); });
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }

    // A control of the built library, made as a host makes it, with a sink.
    IQorFireApiCtl* createControl(Sink& sink)
    {
        void* p = nullptr;
        // Created straight from the library file, not through the registry; the advise cookie is
        // dropped because these tests never unadvise.
        EXPECT_EQ(CoCreateInstanceFrom(QStringLiteral(QORFIREAPI_LIBRARY), CLSID_QorFireApiCtl, IID_IQorFireApiCtl, &p),
            S_OK);
        auto* ctl = static_cast<IQorFireApiCtl*>(p);
        std::uint32_t cookie = 0;
        if (ctl) {
            EXPECT_EQ(AdviseSink(ctl, &sink, &cookie, DIID__IQorFireApiCtlEvents), S_OK);
        }
        return ctl;
    }

    // Logged in, its login's device stream complete.
    void logIn(IQorFireApiCtl* ctl, Sink& sink, const QString& user, const QString& password, std::int32_t kind = 0,
        const QString& named = {})
    {
        std::int32_t result = -1;
        ASSERT_EQ(ctl->ConnectToServer(address(), user, password, named, kind, &result), S_OK);
        ASSERT_EQ(result, RESULT_OK);
        ASSERT_TRUE(qortest::waitUntil([&] { return sink.streamComplete(); }, Patience))
            << sink.events.join(QLatin1Char('\n')).toStdString() << serverOut.toStdString();
        EXPECT_EQ(sink.events.count(QStringLiteral("system 1 1 0")), 1);
    }

    // Fire on a device of panel 1, typed at the simulated panel.
    void fire(const QString& device) { sim.write(QStringLiteral("fire 1 %1\n").arg(device).toUtf8()); }

    QTemporaryDir dir;
    QProcessEnvironment environment;
    QProcess sim, server;
    QByteArray simOut, serverOut;
    quint16 port = 0;
    QString apiPassword, operatorPassword;
};

// A log query over the whole day: the one shape the server takes.
QString todaysLog()
{
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Both bounds use the same day string, so the query spans one full day.
    return QStringLiteral("select * from syslog where atime>='%1 00:00:00' and atime<='%1 23:59:59' order by atime")
        .arg(day);
}

} // namespace

// What the example host in the repository does, and the document tells, works
// against the real server and panel.
TEST_F(ProgramTest, TheExampleHostRunsASession)
{
    const QString home = path(QStringLiteral("example"));
    ASSERT_TRUE(QDir().mkpath(home));
    // The example host runs in its own working folder and reads the password from a file, not from
    // its command line.
    ASSERT_TRUE(qortest::writeFile(path(QStringLiteral("api.password")), apiPassword.toUtf8() + '\n'));
    QProcess example;
    example.setWorkingDirectory(home);
    example.setProcessEnvironment(environment);
    example.start(QDir(qortest::binDir()).filePath(QStringLiteral("qorfireapi-example")),
        { QStringLiteral("--server"), address(), QStringLiteral("--user"), QStringLiteral("api"),
            QStringLiteral("--password-file"), path(QStringLiteral("api.password")), QStringLiteral("--panel"),
            QStringLiteral("1") });
    ASSERT_TRUE(example.waitForFinished(90000));
    const QString out = QString::fromUtf8(example.readAllStandardOutput());
    const std::string context = out.toStdString() + "\n" + example.readAllStandardError().toStdString();
    EXPECT_EQ(example.exitCode(), 0) << context;
    for (const char* line : { "system panel 1 connection 0 (logged in)", "system device stream, 0 records to come",
             "sent ResetController(1): 0", "command panel 1 \"reset a FACP\" result 0", "sent GetSystemLog: 0",
             "system panel 1 connection 1 (closed)" })
        EXPECT_TRUE(out.contains(QLatin1String(line))) << line << "\n" << context;
    // Besides the fixed lines, a device of panel 1 with an 8-digit address must be reported
    // normal, and a syslog row must record the reset for panel 1.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\ndevice panel 1 \\d{8} normal")))) << context;
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\nsyslog .* \\| reset \\| .* \\| 1\n")))) << context;
}

// Values the wire cannot carry are refused in the method: the session is not
// dropped, what it has in flight (a log query's rows) still comes, and no
// answer comes for another panel.
TEST_F(ProgramTest, ValuesTheWireCannotCarryAreRefusedAndTheSessionGoesOn)
{
    Sink sink;
    IQorFireApiCtl* ctl = createControl(sink);
    ASSERT_NE(ctl, nullptr);
    ASSERT_NO_FATAL_FAILURE(logIn(ctl, sink, QStringLiteral("api"), apiPassword));
    std::int32_t result = -1;
    // The login's row is in the log once the server has written it.
    ASSERT_TRUE(qortest::waitUntil(
        [&] {
            // The query is sent again every 500 ms until a row arrives, because the login's row is
            // written by the server at an unknown time.
            ctl->GetSystemLog(todaysLog(), &result);
            qortest::spinFor(std::chrono::milliseconds(500));
            return sink.syslogRows > 0;
        },
        Patience));
    // Every answer to those queries is in.
    qortest::spinFor(std::chrono::milliseconds(1000));
    // Baseline count; the rows of the query sent below must raise it even after the refused calls.
    const int rows = sink.syslogRows;
    sink.events.clear();

    EXPECT_EQ(ctl->GetSystemLog(todaysLog(), &result), S_OK);
    EXPECT_EQ(result, RESULT_OK);
    struct Case {
        const char* what;
        std::function<HRESULT(std::int32_t*)> call;
    };
    // Each must return S_FALSE with RESULT_FAILED: two strings too long to send, and two panel
    // numbers above 65535.
    const Case refused[] = {
        { "GetSystemLog of 2,000,000 characters",
            [&](std::int32_t* r) { return ctl->GetSystemLog(QString(2000000, QLatin1Char('q')), r); } },
        { "SetDeviceState with a 1,100,000-character device",
            [&](std::int32_t* r) { return ctl->SetDeviceState(1, QString(1100000, QLatin1Char('0')), 2, r); } },
        { "ResetController(65537)", [&](std::int32_t* r) { return ctl->ResetController(65537, r); } },
        { "ResetController(70000)", [&](std::int32_t* r) { return ctl->ResetController(70000, r); } },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        result = -1;
        EXPECT_EQ(c.call(&result), S_FALSE);
        EXPECT_EQ(result, RESULT_FAILED);
    }
    // A valid reset after the refusals shows that the session is still up.
    EXPECT_EQ(ctl->ResetController(1, &result), S_OK);
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.has(QStringLiteral("command 1 reset a FACP 0")); }, Patience))
        << sink.events.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(qortest::waitUntil([&] { return sink.syslogRows > rows; }, Patience))
        << sink.events.join(QLatin1Char('\n')).toStdString();
    qortest::spinFor(std::chrono::milliseconds(1500));
    // One answer, for the panel asked; no login again.
    EXPECT_EQ(sink.events.filter(QStringLiteral("command ")), QStringList { "command 1 reset a FACP 0" });
    // Login events for panel 1 with codes -1 to 7 must not reappear, so the session was never
    // dropped and re-established.
    EXPECT_TRUE(sink.events.filter(QRegularExpression(QStringLiteral("^system 1 1 -?[0-7]$"))).isEmpty())
        << sink.events.join('\n').toStdString();

    // A login the server would drop for its size is never tried.
    Sink quiet;
    IQorFireApiCtl* other = createControl(quiet);
    ASSERT_NE(other, nullptr);
    result = -1;
    // A 2,000,000-character user and password are refused before any connection, so the second
    // sink must stay empty for 2.5 s.
    EXPECT_EQ(other->ConnectToServer(address(), QString(2000000, QLatin1Char('u')), QString(2000000, QLatin1Char('p')),
                  QString(), 0, &result),
        S_FALSE);
    EXPECT_EQ(result, RESULT_FAILED);
    qortest::spinFor(std::chrono::milliseconds(2500));
    EXPECT_TRUE(quiet.events.isEmpty()) << quiet.events.join('\n').toStdString();
    other->Release();
    ctl->Release();
}

// Two controls in one process, logged in as two accounts: each hears its
// own connection, once; one going away leaves the other hearing.
TEST_F(ProgramTest, TwoControlsEachHearTheirOwnConnectionOnce)
{
    Sink api, monitor;
    IQorFireApiCtl* a = createControl(api);
    IQorFireApiCtl* b = createControl(monitor);
    ASSERT_TRUE(a && b);
    ASSERT_NO_FATAL_FAILURE(logIn(a, api, QStringLiteral("api"), apiPassword));
    // The second control logs in as a monitor, a different kind of host from the first.
    ASSERT_NO_FATAL_FAILURE(logIn(b, monitor, QStringLiteral("operator"), operatorPassword, HOST_KIND_MONITOR));
    // An API login streams every device.
    ASSERT_GE(api.devices.size(), 2);
    const QString first = api.devices.at(0);
    const QString second = api.devices.at(1);
    const QString fireOn = QStringLiteral("device 1 %1 %2");

    fire(first);
    const QString firstFire = fireOn.arg(first).arg(DEVICE_STATUS_FIRE);
    ASSERT_TRUE(qortest::waitUntil([&] { return api.has(firstFire) && monitor.has(firstFire); }, Patience))
        << simOut.toStdString();
    qortest::spinFor(std::chrono::milliseconds(1000));
    // Each sink hears the fire exactly once, though two connections share the process.
    EXPECT_EQ(api.events.count(firstFire), 1);
    EXPECT_EQ(monitor.events.count(firstFire), 1);

    // After the first control is released, only the second hears the next fire.
    a->Release();
    fire(second);
    const QString secondFire = fireOn.arg(second).arg(DEVICE_STATUS_FIRE);
    ASSERT_TRUE(qortest::waitUntil([&] { return monitor.has(secondFire); }, Patience)) << simOut.toStdString();
    qortest::spinFor(std::chrono::milliseconds(1000));
    EXPECT_EQ(monitor.events.count(secondFire), 1);
    EXPECT_FALSE(api.has(secondFire));
    b->Release();
}
