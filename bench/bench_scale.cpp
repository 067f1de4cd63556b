// Scale: the real QorFireServer program with a 500,000-device database.
// Prints the time the demo tools take to build the folder, the server's
// time from start to listening, and its resident memory once listening.
//   bench_scale [--devices N]
#include "BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace bench;

namespace {

QString binFile(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Kilobytes of a "VmRSS:" style line of /proc/PID/status, or -1.
long statusKb(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(binFile(program), arguments);
    // A benchmark program may wait: it is no part of the server.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "scale: %s failed\n", qPrintable(program));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int devices = 500000;
    const qsizetype at = args.indexOf(QStringLiteral("--devices"));
    if (at > 0 && at + 1 < args.size())
        devices = args.at(at + 1).toInt();
    std::printf("scale: QorFireServer with a %d-device database\n", devices);

    QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QORFIRE_REGISTRY_DIR"), home.filePath(QStringLiteral("registry")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No panel on COM1: the link's failure to open costs the start nothing.
    environment.insert(QStringLiteral("QORFIRE_COM1"), home.filePath(QStringLiteral("no-panel")));

    qint64 t = nowNs();
    if (!runTool(QStringLiteral("qor-make-demo-db"),
            { QStringLiteral("--out"), home.filePath(QStringLiteral("QorFireSystem.db")), QStringLiteral("--devices"),
                QString::number(devices) },
            environment))
        return 1;
    figure("scale demo database build time", double(nowNs() - t) / 1e9, "s");
    if (!runTool(QStringLiteral("qor-make-demo-config"), { QStringLiteral("--home"), home.path() }, environment))
        return 1;

    const quint16 port = freePort();
    QProcess server;
    server.setProcessEnvironment(environment);
    QByteArray out;
    QByteArray err;
    QObject::connect(&server, &QProcess::readyReadStandardOutput, [&] { out += server.readAllStandardOutput(); });
    QObject::connect(&server, &QProcess::readyReadStandardError, [&] { err += server.readAllStandardError(); });
    const QByteArray listening = QStringLiteral("QorFireServer listening on port %1").arg(port).toUtf8();
    t = nowNs();
    server.start(binFile(QStringLiteral("QorFireServer")),
        { QStringLiteral("--home"), home.path(), QStringLiteral("--port"), QString::number(port) });
    const bool up = runUntil(
        [&] { return out.contains(listening) || server.state() == QProcess::NotRunning; }, std::chrono::seconds(120));
    const double startSeconds = double(nowNs() - t) / 1e9;
    if (!up || !out.contains(listening)) {
        std::fprintf(stderr, "scale: the server did not listen\n%s\n%s\n", out.constData(), err.constData());
        server.kill();
        server.waitForFinished(10000);
        return 1;
    }
    const long rss = statusKb(server.processId(), "VmRSS:");
    const long hwm = statusKb(server.processId(), "VmHWM:");
    figure("scale server start to listening", startSeconds, "s", "< 3 s");
    figure("scale server resident memory when listening", double(rss) / 1024.0, "MB", "< 300 MB");
    figure("scale server peak resident memory", double(hwm) / 1024.0, "MB");

    t = nowNs();
    server.terminate();
    runUntil([&] { return server.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    figure("scale server exit on SIGTERM", double(nowNs() - t) / 1e9, "s");
    return 0;
}
