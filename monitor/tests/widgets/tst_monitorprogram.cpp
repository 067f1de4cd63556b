// The QorMonitor program as a whole: started from another folder with its own
// program folder and the unattended login, against a real QorFireServer that
// hands it a demo project.
#include "CFireServerInfo.h"
#include "CNetMessage.h"
#include "DemoDatabase.h"
#include "DemoProject.h"
#include "MessageIds.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

using namespace qor;

namespace {

bool copyFolder(const QString& from, const QString& to)
{
    const QDir source(from);
    if (!source.exists() || !QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// Wrong passwords for the operator's account from this machine, as fast as
// the server takes them: each of a few connections logs in, and connects
// again as soon as it is answered or dropped.
class WrongPasswordFlood
{
public:
    WrongPasswordFlood(quint16 port, int connections)
        : m_port(port)
    {
        for (int i = 0; i < connections; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket* s = socket.get();
            QObject::connect(s, &QTcpSocket::connected, [this, s] {
                CNetMessage login(qor::proto::MSG_LOGIN);
                login.AddValue(QStringLiteral("operator"));
                login.AddValue(QStringLiteral("guess-%1").arg(++m_tries));
                login.AddValue(QStringLiteral("Client"));
                login.AddValue(QStringLiteral("flood"));
                s->write(login.Encode());
            });
            QObject::connect(s, &QTcpSocket::disconnected, [this, s] { again(s); });
            QObject::connect(s, &QTcpSocket::errorOccurred, [this, s] {
                if (s->state() != QAbstractSocket::ConnectedState)
                    again(s);
            });
            m_sockets.push_back(std::move(socket));
        }
        for (auto& socket : m_sockets)
            socket->connectToHost(QStringLiteral("127.0.0.1"), m_port);
    }
    ~WrongPasswordFlood() { stop(); }

    void stop()
    {
        m_stopped = true;
        for (auto& socket : m_sockets)
            socket->abort();
    }
    int tries() const { return m_tries; }

private:
    void again(QTcpSocket* s)
    {
        if (m_stopped)
            return;
        QMetaObject::invokeMethod(
            s,
            [this, s] {
                if (!m_stopped && s->state() == QAbstractSocket::UnconnectedState)
                    s->connectToHost(QStringLiteral("127.0.0.1"), m_port);
            },
            Qt::QueuedConnection);
    }

    quint16 m_port;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    int m_tries = 0;
    bool m_stopped = false;
};

class MonitorProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString runtime = path(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QORFIRE_REGISTRY_DIR"), path(QStringLiteral("registry")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void TearDown() override
    {
        for (QProcess* process : { &monitor, &server }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString path(const QString& relative) const { return dir.filePath(relative); }

    // The server: the demo database, one operator account and the demo
    // project made from the database's zones.
    void startServer()
    {
        const QString serverHome = path(QStringLiteral("server"));
        const QString database = QDir(serverHome).filePath(QStringLiteral("QorFireSystem.db"));
        ASSERT_TRUE(QDir().mkpath(QDir(serverHome).filePath(QStringLiteral("Project/Server"))));
        QString error;
        ASSERT_TRUE(demo::createDemoDatabase(database, 60, &error)) << error.toStdString();
        {
            CFireServerInfo info;
            info.AddUser(QStringLiteral("operator"), QStringLiteral("op-secret"), QStringLiteral("Local"), 1);
            // Allowed in from other machines only: this one counts as local.
            info.AddUser(QStringLiteral("viewer"), QStringLiteral("view-secret"), QStringLiteral("Remote"), 0);
            ASSERT_TRUE(info.SaveServerInfo(QDir(serverHome).filePath(QStringLiteral("Project/FireServerInfo.cfg"))));
        }
        ASSERT_TRUE(demo::readPlanZones(database, zones, &error)) << error.toStdString();
        ASSERT_FALSE(zones.isEmpty());
        // Without pictures: the server sends a file a tick, and config.xml is
        // what the client loads.
        ASSERT_TRUE(demo::writeDemoProject(
            QDir(serverHome).filePath(QStringLiteral("Project/Server")), QStringLiteral("Demo"), zones, false, &error))
            << error.toStdString();

        port = qortest::freePort();
        ASSERT_NE(port, 0);
        start(server, QStringLiteral("QorFireServer"),
            { QStringLiteral("--home"), serverHome, QStringLiteral("--port"), QString::number(port) }, serverHome,
            serverOut, serverErr);
        const QByteArray listening = QStringLiteral("QorFireServer listening on port %1").arg(port).toUtf8();
        ASSERT_TRUE(qortest::waitUntil([&] { return serverOut.contains(listening); }, std::chrono::seconds(30)))
            << "out: " << serverOut.toStdString() << "\nerr: " << serverErr.toStdString();
    }

    // A client program folder that holds its texts and icons only, and the
    // unattended login's arguments with the password in a file.
    QStringList clientArguments(
        const QString& name, const QByteArray& password, const QString& user = QStringLiteral("operator"))
    {
        const QString clientHome = path(name);
        const bool made = copyFolder(QDir(qortest::binDir()).filePath(QStringLiteral("Data")),
                              QDir(clientHome).filePath(QStringLiteral("Data")))
            && copyFolder(QDir(qortest::binDir()).filePath(QStringLiteral("Language")),
                QDir(clientHome).filePath(QStringLiteral("Language")))
            && qortest::writeFile(
                QDir(clientHome).filePath(QStringLiteral("LangSet.ini")), QByteArray("[Language]\nSel=English\n"));
        EXPECT_TRUE(made);
        const QString passwordFile = path(name + QStringLiteral(".password"));
        EXPECT_TRUE(qortest::writeFile(passwordFile, password + '\n'));
        return { QStringLiteral("--home"), clientHome, QStringLiteral("--server"),
            QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--user"), user, QStringLiteral("--password-file"),
            passwordFile };
    }

    void start(QProcess& process, const QString& program, const QStringList& arguments, const QString& workingFolder,
        QByteArray& out, QByteArray& err)
    {
        process.setProgram(QDir(qortest::binDir()).filePath(program));
        process.setArguments(arguments);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingFolder);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError, [&] { err += process.readAllStandardError(); });
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }

    QTemporaryDir dir;
    QProcessEnvironment environment;
    QProcess server, monitor;
    QByteArray serverOut, serverErr, monitorOut, monitorErr;
    quint16 port = 0;
    QList<demo::PlanZone> zones;
};

TEST_F(MonitorProgram, StartedFromAnotherFolderItLoadsTheDownloadIntoItsProgramFolder)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Started from a folder of its own.
    const QStringList arguments = clientArguments(QStringLiteral("client"), "op-secret");
    const QString clientHome = path(QStringLiteral("client"));
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    start(monitor, QStringLiteral("QorMonitor"), arguments, elsewhere, monitorOut, monitorErr);
    const QByteArray loaded = QStringLiteral("QorMonitor: project loaded, %1 plans shown").arg(zones.size()).toUtf8();
    qortest::waitUntil([&] { return monitorOut.contains(loaded) || monitor.state() == QProcess::NotRunning; },
        std::chrono::seconds(60));
    ASSERT_TRUE(monitorOut.contains(loaded))
        << "out: " << monitorOut.toStdString() << "\nerr: " << monitorErr.toStdString()
        << "\nserver: " << serverErr.toStdString();

    // The download went into the client's program folder, where it was read,
    // and nothing into the folder it was started from.
    EXPECT_TRUE(QFileInfo::exists(QDir(clientHome).filePath(QStringLiteral("Project/Client/config.xml"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(elsewhere).filePath(QStringLiteral("Project"))));
    // The unattended login is stored as the login dialog stores it, never
    // with the password.
    const QByteArray userinfo = qortest::readFile(QDir(clientHome).filePath(QStringLiteral("Userinfo.ini")));
    EXPECT_TRUE(userinfo.contains("operator")) << userinfo.toStdString();
    EXPECT_FALSE(userinfo.contains("op-secret"));
}

TEST_F(MonitorProgram, WithoutADisplayALoginRefusedForItsCredentialsEndsTheProgramWithTheReason)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    // The monitor's own box tells the server's reason (on standard error
    // without a display), never a wrong password for a right one.
    const auto refused = [&](const QString& name, const QByteArray& password, const QByteArray& reason,
                             const QString& user = QStringLiteral("operator")) {
        SCOPED_TRACE(name.toStdString());
        QProcess other;
        QByteArray out, err;
        start(other, QStringLiteral("QorMonitor"), clientArguments(name, password, user), path(name), out, err);
        qortest::waitUntil([&] { return other.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
        ASSERT_EQ(other.state(), QProcess::NotRunning) << "err: " << err.toStdString();
        EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(other.exitCode(), 3);
        EXPECT_TRUE(err.contains("[Information] " + reason)) << err.toStdString();
        EXPECT_FALSE(err.contains("Invalid username or password")) << err.toStdString();
    };
    refused(QStringLiteral("wrong"), "not-the-secret", "Your Password Is not Correct!");
    refused(QStringLiteral("viewer"), "view-secret", "You Can't Connect to System as user type<Local>",
        QStringLiteral("viewer"));

    start(monitor, QStringLiteral("QorMonitor"), clientArguments(QStringLiteral("client"), "op-secret"),
        path(QStringLiteral("client")), monitorOut, monitorErr);
    ASSERT_TRUE(
        qortest::waitUntil([&] { return monitorOut.contains("QorMonitor: project loaded"); }, std::chrono::seconds(60)))
        << "err: " << monitorErr.toStdString();
    // The account still online is a refusal for the moment: the second
    // station goes on trying, told in its status bar and message log.
    QProcess second;
    QByteArray out, err;
    start(second, QStringLiteral("QorMonitor"), clientArguments(QStringLiteral("online"), "op-secret"),
        path(QStringLiteral("online")), out, err);
    qortest::spinFor(std::chrono::seconds(5));
    EXPECT_EQ(second.state(), QProcess::Running) << "status " << second.exitCode() << "\nerr: " << err.toStdString();
    EXPECT_FALSE(err.contains("[Information]")) << err.toStdString();
    second.kill();
    second.waitForFinished(5000);
}

// The first login of an unattended station during a flood of wrong
// passwords from its own address: whatever the server answers meanwhile
// (nothing for a while, busy, no slot), the station keeps trying by itself,
// is still running when the flood ends and gets in shortly after.
TEST_F(MonitorProgram, WithoutADisplayItKeepsTryingThroughAWrongPasswordFloodAndGetsInAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    WrongPasswordFlood flood(port, 8);
    // The flood's failures are counted before the station comes.
    qortest::spinFor(std::chrono::seconds(3));
    start(monitor, QStringLiteral("QorMonitor"), clientArguments(QStringLiteral("client"), "op-secret"),
        path(QStringLiteral("client")), monitorOut, monitorErr);
    // Longer than the server's 30 s for a login, so that the station's first
    // one is answered, or dropped, while the flood goes on.
    qortest::spinFor(std::chrono::seconds(40));
    flood.stop();
    EXPECT_GT(flood.tries(), 8);
    ASSERT_EQ(monitor.state(), QProcess::Running)
        << "status " << monitor.exitCode() << "\nerr: " << monitorErr.toStdString();
    ASSERT_TRUE(
        qortest::waitUntil([&] { return monitorOut.contains("QorMonitor: project loaded"); }, std::chrono::seconds(60)))
        << "err: " << monitorErr.toStdString() << "\nserver: " << serverErr.toStdString();
}

// A signal to end (a service stop, Ctrl-C) closes the station as its
// window's close does, and the program ends with status 0.
TEST_F(MonitorProgram, ASignalToEndClosesTheStationAsItsWindowDoes)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal);
        QProcess station;
        QByteArray out, err;
        const QString name = QStringLiteral("client-%1").arg(signal);
        start(station, QStringLiteral("QorMonitor"), clientArguments(name, "op-secret"), path(name), out, err);
        ASSERT_TRUE(qortest::waitUntil(
            [&] { return out.contains("QorMonitor: project loaded"); }, std::chrono::seconds(60)))
            << "err: " << err.toStdString() << "\nserver: " << serverErr.toStdString();
        ASSERT_EQ(::kill(pid_t(station.processId()), signal), 0);
        ASSERT_TRUE(station.waitForFinished(30000));
        EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(station.exitCode(), 0) << err.toStdString();
    }
}

// Nobody can type a login without a display: the program ends at once with
// the status of a cancelled login, not that of a refused one, and says why.
TEST_F(MonitorProgram, WithoutADisplayAndWithoutTheLoginOptionsTheLoginCountsAsCancelled)
{
    QProcess cancelled;
    QByteArray out, err;
    const QString home = path(QStringLiteral("client"));
    ASSERT_TRUE(QDir().mkpath(home));
    start(cancelled, QStringLiteral("QorMonitor"), { QStringLiteral("--home"), home }, home, out, err);
    qortest::waitUntil([&] { return cancelled.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
    ASSERT_EQ(cancelled.state(), QProcess::NotRunning) << "err: " << err.toStdString();
    EXPECT_EQ(cancelled.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cancelled.exitCode(), 4) << err.toStdString();
    EXPECT_TRUE(err.contains("QorMonitor: there is no display to type a login into, and no --server, --user and "
                             "--password-file were given"))
        << err.toStdString();
}

// The server's reason reaches standard error once, as text: whatever
// control characters it holds (a terminal's escape sequences, a line break
// that would forge a line) are replaced.
TEST_F(MonitorProgram, WithoutADisplayARefusedLoginsReasonIsWrittenOnceWithoutControlCharacters)
{
    const QString serverHome = path(QStringLiteral("server"));
    ASSERT_TRUE(QDir().mkpath(QDir(serverHome).filePath(QStringLiteral("Language"))));
    ASSERT_TRUE(
        qortest::writeFile(QDir(serverHome).filePath(QStringLiteral("LangSet.ini")), "[Language]\nSel=English\n"));
    ASSERT_TRUE(qortest::writeFile(QDir(serverHome).filePath(QStringLiteral("Language/English.ini")),
        "[server]\nmc_StrPwdNotCorrent=Wrong\x1b]0;title\x07 password\x1b[2J\rfake\xc2\x9b line\n"));
    ASSERT_NO_FATAL_FAILURE(startServer());
    QProcess refused;
    QByteArray out, err;
    start(refused, QStringLiteral("QorMonitor"), clientArguments(QStringLiteral("wrong"), "not-the-secret"),
        path(QStringLiteral("wrong")), out, err);
    qortest::waitUntil([&] { return refused.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
    ASSERT_EQ(refused.state(), QProcess::NotRunning) << "err: " << err.toStdString();
    EXPECT_NE(refused.exitCode(), 0);
    EXPECT_EQ(err.count("Wrong?]0;title? password?[2J?fake? line"), 1) << err.toStdString();
    for (const char control : { '\x1b', '\x07', '\r' })
        EXPECT_FALSE(err.contains(control)) << int(control) << ": " << err.toStdString();
    EXPECT_FALSE(err.contains("\xc2\x9b")) << "the escape of C1";
}

} // namespace
