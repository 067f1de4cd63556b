// Scale: the real QorFireServer program with a 500,000-device database.
// qor-make-demo-db --devices 500000 and qor-make-demo-config fill a
// temporary program folder; then QorFireServer --home DIR --port N starts
// there with no display and no panel on COM1. Prints the time the demo
// tools take to build the folder, the server's time from start to its
// "listening" line, and its resident memory (VmRSS) at that moment; then,
// once the copy of the panel tables it keeps is in place, its resident
// memory and its peak (VmHWM) through the start and the copy's writing;
// then the same of a start from that copy, the database taken away.
// Targets: listening within 3 s, under 300 MB.
//   bench_scale [--devices N]
#include "BenchOptions.h"
#include "ServerProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

using namespace bench;

int main(int argc, char** argv)
{
    if (const std::optional<int> status
        = bench::commandLineEnd(argc, argv, "usage: bench_scale [--devices N]", { QStringLiteral("devices") }))
        return *status;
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
    const double rss = statusMegabytes("VmRSS", server.pid());
    const double hwm = statusMegabytes("VmHWM", server.pid());
    figure("scale server start to listening", startSeconds, "s", "< 3 s");
    figure("scale server resident memory when listening", rss, "MB", "< 300 MB");
    figure("scale server peak resident memory when listening", hwm, "MB");

    // The copy of the panel tables is written after the server listens: the
    // peak is read once it is in place and the memory has settled.
    const QString copy = home.filePath(QStringLiteral("QorFireSystem.db.panel-tables"));
    t = nowNs();
    while (!QFileInfo::exists(copy) && nowNs() - t < 120'000'000'000LL)
        QThread::msleep(10);
    const double copySeconds = double(nowNs() - t) / 1e9;
    QThread::msleep(2000);
    figure("scale copy of the panel tables in place after listening", copySeconds, "s");
    figure("scale copy of the panel tables size", double(QFileInfo(copy).size()) / 1e6, "MB");
    figure("scale server resident memory, the copy written", statusMegabytes("VmRSS", server.pid()), "MB");
    figure("scale server peak resident memory (VmHWM), the copy written", statusMegabytes("VmHWM", server.pid()), "MB");

    t = nowNs();
    server.terminate();
    figure("scale server exit on SIGTERM", double(nowNs() - t) / 1e9, "s");

    // The database is down at the next start: the server starts from the
    // copy, and holds what it holds when started from the database.
    if (!QFile::rename(home.databaseFile(), home.filePath(QStringLiteral("away.db"))))
        return 1;
    ServerProcess fromCopy;
    t = nowNs();
    if (!fromCopy.start(home, freePort()))
        return 1;
    const double copyStartSeconds = double(nowNs() - t) / 1e9;
    QThread::msleep(2000);
    const double copyRss = statusMegabytes("VmRSS", fromCopy.pid());
    figure("scale server start from the copy to listening", copyStartSeconds, "s", "< 3 s");
    figure("scale server resident memory, started from the copy", copyRss, "MB", "< 300 MB");
    figure("scale server peak resident memory (VmHWM), started from the copy", statusMegabytes("VmHWM", fromCopy.pid()),
        "MB");
    fromCopy.terminate();
    return startSeconds < 3 && rss < 300 && copyStartSeconds < 3 && copyRss < 300 ? 0 : 1;
}
