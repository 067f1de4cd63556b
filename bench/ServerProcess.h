#pragma once

// The real QorFireServer program for the benchmarks that measure it from
// outside: a temporary program folder made by the demo tools, and the server
// process started on it, waited for until it listens, and ended or killed.

#include "BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <map>

namespace bench {

// A program built beside the benchmark.
inline QString binFile(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

inline quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Runs a tool to its end; its standard output is returned in out.
inline bool runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
    QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(binFile(program), arguments);
    // A benchmark program may wait: it is no part of the server.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// A temporary program folder with its own registry stand-in, settings and
// runtime folder, so nothing of the machine's own server is touched. No
// panel answers on COM1 unless panelTty is set.
class ServerHome
{
public:
    ServerHome()
    {
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QORFIRE_REGISTRY_DIR"), m_dir.filePath(QStringLiteral("registry")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        setPanelTty(m_dir.filePath(QStringLiteral("no-panel")));
    }

    bool valid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString databaseFile() const { return filePath(QStringLiteral("QorFireSystem.db")); }
    void setPanelTty(const QString& tty) { environment.insert(QStringLiteral("QORFIRE_COM1"), tty); }

    // The demo database with about that many devices.
    bool makeDatabase(int devices)
    {
        return runTool(QStringLiteral("qor-make-demo-db"),
            { QStringLiteral("--out"), databaseFile(), QStringLiteral("--devices"), QString::number(devices) },
            environment);
    }

    // The demo configuration: a started link to panel 1 on COM1, the
    // accounts operator, viewer and api, and their made-up passwords.
    bool makeConfig()
    {
        QByteArray out;
        if (!runTool(QStringLiteral("qor-make-demo-config"), { QStringLiteral("--home"), path() }, environment, &out))
            return false;
        static const QRegularExpression line(QStringLiteral("account (\\S+) \\([^)]*\\): (\\S+)"));
        for (auto it = line.globalMatch(QString::fromUtf8(out)); it.hasNext();) {
            const auto match = it.next();
            m_passwords[match.captured(1)] = match.captured(2);
        }
        return m_passwords.count(QStringLiteral("api")) == 1;
    }

    QString password(const QString& account) const
    {
        const auto it = m_passwords.find(account);
        return it == m_passwords.end() ? QString() : it->second;
    }

    QProcessEnvironment environment;

private:
    QTemporaryDir m_dir;
    std::map<QString, QString> m_passwords;
};

// QorPanelSim playing the panels of a program folder's database on a
// pseudo-terminal, which becomes the folder's COM1; its answers to the typed
// lines are not kept. Killed at the end.
class PanelSimProcess
{
public:
    ~PanelSimProcess() { kill(); }

    bool start(ServerHome& home)
    {
        const QString tty = home.filePath(QStringLiteral("panel-tty"));
        m_process.setProgram(binFile(QStringLiteral("QorPanelSim")));
        m_process.setArguments({ QStringLiteral("--tty"), tty, QStringLiteral("--db"), home.databaseFile() });
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start();
        if (m_process.waitForStarted(10000)
            && runUntil([&] { return QFileInfo(tty).isSymLink(); }, std::chrono::seconds(20))) {
            home.setPanelTty(tty);
            return true;
        }
        std::fprintf(stderr, "QorPanelSim did not start\n");
        kill();
        return false;
    }
    // Lines typed into it, each a command.
    void write(const QByteArray& lines) { m_process.write(lines); }
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

// QorFireServer --home DIR --port N, its output gathered.
class ServerProcess
{
public:
    ServerProcess()
    {
        QObject::connect(
            &m_process, &QProcess::readyReadStandardOutput, [this] { out += m_process.readAllStandardOutput(); });
        QObject::connect(
            &m_process, &QProcess::readyReadStandardError, [this] { err += m_process.readAllStandardError(); });
        // A file-size limit a benchmark puts on the server stands for a
        // full disk: a write past it fails, the process goes on.
        m_process.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_IGN); });
    }
    ~ServerProcess() { kill(); }

    // Starts the server and waits for its "listening" line.
    bool start(const ServerHome& home, quint16 port, std::chrono::seconds limit = std::chrono::seconds(120))
    {
        out.clear();
        err.clear();
        m_process.setProcessEnvironment(home.environment);
        const QByteArray listening = QStringLiteral("QorFireServer listening on port %1").arg(port).toUtf8();
        m_process.start(binFile(QStringLiteral("QorFireServer")),
            { QStringLiteral("--home"), home.path(), QStringLiteral("--port"), QString::number(port) });
        const bool up
            = runUntil([&] { return out.contains(listening) || !running(); }, limit) && out.contains(listening);
        if (!up) {
            std::fprintf(stderr, "the server did not listen\n%s\n%s\n", out.constData(), err.constData());
            kill();
        }
        return up;
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }

    // SIGKILL: the process ends at once, without its orderly end; what it
    // wrote to files stays in the kernel's page cache.
    void kill()
    {
        if (!running())
            return;
        m_process.kill();
        m_process.waitForFinished(30000);
    }

    // SIGTERM: the server's own orderly end. False when it did not end in time.
    bool terminate(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        if (!running())
            return true;
        m_process.terminate();
        if (runUntil([&] { return !running(); }, limit))
            return true;
        kill();
        return false;
    }

    QByteArray out;
    QByteArray err;

private:
    QProcess m_process;
};

} // namespace bench
