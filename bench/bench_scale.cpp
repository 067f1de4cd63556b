// Scale: the real QorFireServer program with a 500,000-device database.
// Prints the time the demo tools take to build the folder, the server's
// time from start to listening, and its resident memory once listening.
//   bench_scale [--devices N]
#include "ServerProcess.h"

using namespace bench;

namespace {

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int devices = intOption("devices", 500000);
    std::printf("scale: QorFireServer with a %d-device database\n", devices);

    ServerHome home;
    if (!home.valid())
        return 1;
    qint64 t = nowNs();
    if (!home.makeDatabase(devices))
        return 1;
    figure("scale demo database build time", double(nowNs() - t) / 1e9, "s");
    if (!home.makeConfig())
        return 1;

    const quint16 port = freePort();
    ServerProcess server;
    t = nowNs();
    if (!server.start(home, port))
        return 1;
    const double startSeconds = double(nowNs() - t) / 1e9;
    const long rss = statusKb(server.pid(), "VmRSS:");
    const long hwm = statusKb(server.pid(), "VmHWM:");
    figure("scale server start to listening", startSeconds, "s", "< 3 s");
    figure("scale server resident memory when listening", double(rss) / 1024.0, "MB", "< 300 MB");
    figure("scale server peak resident memory", double(hwm) / 1024.0, "MB");

    t = nowNs();
    server.terminate();
    figure("scale server exit on SIGTERM", double(nowNs() - t) / 1e9, "s");
    return 0;
}
