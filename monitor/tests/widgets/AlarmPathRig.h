#pragma once

// The whole alarm path on one machine: QorPanelSim plays panel 1 on a
// pseudo-terminal, the real QorFireServer program links it through the
// driver plugin and serves the demo project, and the monitoring client's
// main window with all its parts runs in this process, logged in through the
// real control, its printer a file. A test and the alarm-path benchmark
// share it. A test may shape the site (the database, the links, the
// accounts) before the programs start, with a QorPanelSim on each of
// several serial lines.

#include "ClsDevice.h"
#include "ClsQorFire.h"
#include "DeviceEventProcessor.h"
#include "FrmMain.h"
#include "ModProject.h"
#include "MonitorClient.h"
#include "MonitorLanguage.h"
#include "MonitorState.h"
#include "ProgramFolder.h"
#include "QorMonitorOptions.h"
#include "ScreenDialogs.h"
#include "ServerRelay.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace alarmpath {

using namespace qor;
using namespace qor::monitor;

// Runs the event loop until the condition holds or the time is up.
inline bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return qortest::waitUntil(done, limit);
}

inline bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

// The monitor's program folder, one for the whole process. The control's
// library is loaded once and stays loaded, and it downloads the project
// below the folder that was current when it was loaded; a rig with a folder
// of its own after the first would wait for a project that went elsewhere.
inline QString monitorFolder()
{
    static const QTemporaryDir folder;
    return folder.isValid() ? folder.path() : QString();
}

class AlarmPathRig
{
public:
    explicit AlarmPathRig(QString binDir)
        : m_bin(std::move(binDir))
    {
    }

    ~AlarmPathRig()
    {
        client.reset();
        window = nullptr;
        relay.reset();
        stop(m_server);
        stop(m_sim);
        QFile::remove(tty());
        for (std::size_t i = 0; i < m_moreSims.size(); ++i) {
            stop(*m_moreSims[i]);
            QFile::remove(tty(int(i) + 2));
        }
        if (m_started) {
            setProgramFolder(m_savedFolder);
            QDir::setCurrent(m_savedCurrent);
            restoreEnv("QORFIRE_USB_PRINTER", m_savedPrinter);
            restoreEnv("QORFIRE_REGISTRY_DIR", m_savedRegistry);
        }
    }

    // Makes the server's and the monitor's program folders, starts the
    // panel, the server and the monitor, and waits until the monitor has
    // loaded the project it downloaded and the panel's link is up. With
    // `devices` above 0 the demo database holds that many devices.
    bool start(QString* error, std::chrono::seconds patience = std::chrono::seconds(120), int devices = 0)
    {
        if (!m_dir.isValid())
            return fail(error, QStringLiteral("no temporary folder"));
        m_started = true;
        m_savedFolder = programFolder();
        m_savedCurrent = QDir::currentPath();
        m_savedPrinter = savedEnv("QORFIRE_USB_PRINTER");
        m_savedRegistry = savedEnv("QORFIRE_REGISTRY_DIR");

        const QString server = path(QStringLiteral("server"));
        const QString monitor = monitorFolder();
        const QString db = QDir(server).filePath(QStringLiteral("QorFireSystem.db"));
        QString out;
        if (!QDir().mkpath(server) || !QDir().mkpath(path(QStringLiteral("runtime")))
            || !run(QStringLiteral("qor-make-demo-db"),
                devices > 0
                    ? QStringList { QStringLiteral("--out"), db, QStringLiteral("--devices"), QString::number(devices) }
                    : QStringList { QStringLiteral("--out"), db },
                &out)
            || !run(QStringLiteral("qor-make-demo-config"), { QStringLiteral("--home"), server }, &out))
            return fail(error, QStringLiteral("the demo server folder was not made: ") + out);
        QString site;
        if (prepareSite && !prepareSite(server, &site))
            return fail(error, QStringLiteral("the site was not shaped: ") + site);
        const QRegularExpressionMatch operatorLine
            = QRegularExpression(QStringLiteral("account operator \\([^)]*\\): (\\S+)")).match(out);
        if (!operatorLine.hasMatch())
            return fail(error, QStringLiteral("no operator password in: ") + out);
        const QString password = operatorLine.captured(1);
        apiPassword = QRegularExpression(QStringLiteral("account api \\([^)]*\\): (\\S+)")).match(out).captured(1);
        const QString project = QDir(server).filePath(QStringLiteral("Project/Server"));
        if (makeProject ? !makeProject(db, project, &out)
                        : !run(QStringLiteral("qor-make-demo-project"),
                            { QStringLiteral("--db"), db, QStringLiteral("--out"), project }, &out))
            return fail(error, QStringLiteral("no demo project: ") + out);

        // The monitor's program folder, emptied of what an earlier rig of
        // the process left there: icons and sounds, every kind of event
        // printed, the printer a file.
        if (monitor.isEmpty() || !QDir(monitor).removeRecursively() || !QDir().mkpath(monitor))
            return fail(error, QStringLiteral("the monitor's folder was not made afresh"));
        if (!copyFolder(QDir(m_bin).filePath(QStringLiteral("Data")), QDir(monitor).filePath(QStringLiteral("Data"))))
            return fail(error, QStringLiteral("the Data folder was not copied"));
        QFile print(QDir(monitor).filePath(QStringLiteral("Print.ini")));
        QFile printer(printerFile());
        if (!print.open(QIODevice::WriteOnly) || print.write("[Print]\nbIsPrint=1\nstrContend=111111\n") < 0
            || !printer.open(QIODevice::WriteOnly))
            return fail(error, QStringLiteral("Print.ini or the printer file was not written"));
        print.close();
        printer.close();

        QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QORFIRE_COM1"), tty());
        env.insert(QStringLiteral("QORFIRE_REGISTRY_DIR"), path(QStringLiteral("registry")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        m_sim.setProcessEnvironment(env);
        QObject::connect(
            &m_sim, &QProcess::readyReadStandardOutput, [this] { simOut += m_sim.readAllStandardOutput(); });
        QObject::connect(&m_sim, &QProcess::readyReadStandardError, [this] { simErr += m_sim.readAllStandardError(); });
        m_sim.start(QDir(m_bin).filePath(QStringLiteral("QorPanelSim")),
            { QStringLiteral("--tty"), tty(), QStringLiteral("--db"), db });
        if (!runUntil([&] { return simOut.contains("QorPanelSim on"); }, patience))
            return fail(error, QStringLiteral("QorPanelSim did not start: ") + QString::fromUtf8(simErr));
        for (int line = 2; line <= lines; ++line) {
            env.insert(QStringLiteral("QORFIRE_COM%1").arg(line), tty(line));
            auto sim = std::make_unique<QProcess>();
            QProcess* started = sim.get();
            m_moreSimOut.emplace_back();
            const std::size_t at = m_moreSims.size();
            QObject::connect(started, &QProcess::readyReadStandardOutput,
                [this, started, at] { m_moreSimOut[at] += started->readAllStandardOutput(); });
            m_moreSims.push_back(std::move(sim));
            started->start(QDir(m_bin).filePath(QStringLiteral("QorPanelSim")),
                { QStringLiteral("--tty"), tty(line), QStringLiteral("--db"), db });
            if (!runUntil([&] { return simOutput(line).contains("QorPanelSim on"); }, patience))
                return fail(error, QStringLiteral("QorPanelSim of line %1 did not start").arg(line));
        }

        m_server.setProcessEnvironment(env);
        QObject::connect(
            &m_server, &QProcess::readyReadStandardOutput, [this] { serverOut += m_server.readAllStandardOutput(); });
        QObject::connect(
            &m_server, &QProcess::readyReadStandardError, [this] { serverErr += m_server.readAllStandardError(); });
        if (!startServer(0, patience))
            return fail(error, QStringLiteral("the server does not listen: ") + QString::fromUtf8(serverErr));
        const QString port = QString::number(serverPort);

        // The monitor as its program starts it, logged in as the operator.
        qputenv("QORFIRE_USB_PRINTER", QFile::encodeName(printerFile()));
        qputenv("QORFIRE_REGISTRY_DIR", QFile::encodeName(path(QStringLiteral("registry"))));
        setProgramFolder(monitor);
        QDir::setCurrent(monitor);
        if (relay && !relay->listen(port.toUShort()))
            return fail(error, QStringLiteral("the relay does not listen"));
        client
            = startMonitor(state, texts, screen, QStringLiteral("operator"), password, [this](int) { ended = true; });
        window = &client->window();

        if (!runUntil([&] { return state.bPrjReady || ended; }, patience) || ended)
            return fail(error,
                QStringLiteral("the monitor did not load the project (its messages are on standard error); server: ")
                    + QString::fromUtf8(serverErr));
        if (state.colDevices.isEmpty())
            return fail(error, QStringLiteral("the monitor found no project below ") + monitor);
        if (!runUntil([&] { return simOut.contains("session started"); }, patience))
            return fail(error, QStringLiteral("the panel's link did not come up: ") + QString::fromUtf8(simOut));
        return true;
    }

    // A monitoring client as its program makes it, started and logging in
    // to the server (through the relay when there is one) as the user.
    std::unique_ptr<MonitorClient> startMonitor(MonitorState& monitorState, ModLng& monitorTexts, DialogOpener& dialogs,
        const QString& user, const QString& password, MonitorClient::ProgramExit exit) const
    {
        const QString bin = m_bin;
        auto made = std::make_unique<MonitorClient>(
            monitorState, monitorTexts, [bin](IQorFireApiCtl** pp) { return ClsQorFire::CreateControl(pp, bin); },
            dialogs, ConfirmGate::Clock {}, std::move(exit));
        UnattendedLogin login;
        login.server = relay ? relay->address() : QStringLiteral("127.0.0.1:%1").arg(serverPort);
        login.user = user;
        login.password = password;
        made->window().Start(login);
        return made;
    }

    // Kills the server, as a crash would, and starts it again on the same
    // folder and port.
    bool restartServer(std::chrono::seconds patience = std::chrono::seconds(120))
    {
        m_server.kill();
        m_server.waitForFinished(30000);
        return startServer(serverPort, patience);
    }

    // The placed detectors of a panel (the devices whose alarm is a fire),
    // as the panel names them.
    QStringList detectors(int panel) const
    {
        QStringList ids;
        for (const auto& dev : state.colDevices) {
            if (dev->ControllerID == panel && dev->DevProp == 0)
                ids << deviceId(*dev);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    QStringList panelOneDetectors() const { return detectors(1); }

    static QString deviceId(const ClsDevice& dev)
    {
        return dev.DeviceNumber + QStringLiteral("%1").arg(dev.DeviceTypeID, 2, 10, QLatin1Char('0'));
    }

    // The monitor's record of a device of a panel, by the panel's name of it.
    std::shared_ptr<ClsDevice> device(const QString& id, int panel = 1) const
    {
        const QString key = DeviceKeyOf(std::int16_t(panel), id.left(id.size() - 2), id.right(2).toInt());
        return state.colDevices.Contains(key) ? state.colDevices.Item(key) : nullptr;
    }

    bool inFire(const QString& id, int panel = 1) const
    {
        const auto dev = device(id, panel);
        return dev && (dev->stat & DeviceEventProcessor::Fire);
    }

    // A line typed into the standard input of the simulator on the serial
    // line.
    void type(const QByteArray& line, int serial = 1)
    {
        QProcess& sim = serial == 1 ? m_sim : *m_moreSims.at(std::size_t(serial - 2));
        sim.write(line + '\n');
        sim.waitForBytesWritten(1000);
    }
    // What the simulator on the serial line has written.
    const QByteArray& simOutput(int serial) const
    {
        return serial == 1 ? simOut : m_moreSimOut.at(std::size_t(serial - 2));
    }

    QString printerFile() const { return path(QStringLiteral("printer.txt")); }
    QByteArray printed() const
    {
        QFile f(printerFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs one of the programs to its end; its output goes to `out`.
    bool run(const QString& program, const QStringList& args, QString* out) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QORFIRE_REGISTRY_DIR"), path(QStringLiteral("registry")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QDir(m_bin).filePath(program), args);
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return ok;
    }

    // Made before start, the monitor reaches the server through it.
    std::unique_ptr<ServerRelay> relay;
    // Set before start: shapes the server's folder (its database, its
    // configuration) once the demo tools have made it, before the project
    // is written from the database and the programs start; false with the
    // reason.
    std::function<bool(const QString& serverFolder, QString* error)> prepareSite;
    // Set before start: the serial lines, each with a QorPanelSim of its
    // own on the database (line n is the server's serial port n).
    int lines = 1;
    // Writes the server's project for the demo database into its folder
    // (false with the reason); unset, the demo tool places every device of
    // the database on a drawn plan of its zone.
    std::function<bool(const QString& dbFile, const QString& projectFolder, QString* error)> makeProject;

    // The server's port, and the password of its account of the QorAPI kind
    // (a second login beside the monitor's, to read the server's table).
    quint16 serverPort = 0;
    QString apiPassword;

    MonitorState state;
    ModLng texts = ModLng::english();
    ScreenDialogs screen; // the program's dialogs
    std::unique_ptr<MonitorClient> client;
    FrmMain* window = nullptr;
    bool ended = false;
    QByteArray simOut, simErr, serverOut, serverErr;

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    bool startServer(quint16 port, std::chrono::seconds patience)
    {
        const qsizetype from = serverOut.size();
        m_server.start(QDir(m_bin).filePath(QStringLiteral("QorFireServer")),
            { QStringLiteral("--home"), path(QStringLiteral("server")), QStringLiteral("--port"),
                QString::number(port) });
        const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
        QRegularExpressionMatch match;
        if (!runUntil(
                [&] { return (match = listening.match(QString::fromUtf8(serverOut.mid(from)))).hasMatch(); }, patience))
            return false;
        serverPort = match.captured(1).toUShort();
        return true;
    }
    QString tty(int line = 1) const { return path(QStringLiteral("com%1").arg(line)); }

    static bool fail(QString* error, const QString& text)
    {
        if (error)
            *error = text;
        return false;
    }

    static void stop(QProcess& p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

    static std::optional<QByteArray> savedEnv(const char* name)
    {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qgetenv(name);
    }

    static void restoreEnv(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    QString m_bin;
    QTemporaryDir m_dir;
    QProcess m_sim;
    std::vector<std::unique_ptr<QProcess>> m_moreSims;
    std::vector<QByteArray> m_moreSimOut;
    QProcess m_server;
    bool m_started = false;
    QString m_savedFolder;
    QString m_savedCurrent;
    std::optional<QByteArray> m_savedPrinter;
    std::optional<QByteArray> m_savedRegistry;
};

} // namespace alarmpath
