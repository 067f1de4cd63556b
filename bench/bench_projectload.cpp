// Loads a large project file the way the monitoring client loads the
// downloaded project (LoadProjectXml): 50,000 devices on 200 plans (a
// config.xml of about 12.6 MB), written by the designer's project writer.
// The load runs in a child process of its own so that its peak memory
// (VmHWM) is the load's and not the writing's. Targets: the load under 2 s,
// the loading process's peak under 200 MB. The zones and devices the loader
// made must be those written: any other count is WRONG and fails the run.
//   bench_projectload [--devices N] [--zones N]
//   bench_projectload --load FILE        (the child: loads and reports)
#include "BenchFigures.h"
#include "BenchOptions.h"
#include "DemoProject.h"

#include "ModProject.h"
#include "MonitorState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr double TargetSeconds = 2.0;
constexpr double TargetMegabytes = 200.0;

int loadAndReport(const QString& file)
{
    const double before = bench::statusMegabytes("VmRSS");
    qor::monitor::MonitorState state;
    QElapsedTimer timer;
    timer.start();
    const bool ok = qor::monitor::LoadProjectXml(state, file);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!ok) {
        std::fprintf(stderr, "bench_projectload: the project did not load\n");
        return 1;
    }
    const double peak = bench::statusMegabytes("VmHWM");
    std::printf("%d %d %.3f %.1f %.1f\n", state.colZones.Count(), state.colDevices.Count(), seconds, peak, before);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv,
            "usage: bench_projectload [--devices N] [--zones N]   (--load FILE: the child it measures)",
            { QStringLiteral("devices"), QStringLiteral("zones"), QStringLiteral("load") }))
        return *status;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--load"))
        return loadAndReport(args.at(2));

    int devices = 50000;
    int zones = 200;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--devices"))
            devices = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--zones"))
            zones = args.at(i + 1).toInt();
    }
    if (devices < 1 || zones < 1 || zones > 999) {
        std::fprintf(stderr, "usage: bench_projectload [--devices N] [--zones N (1 to 999)]\n");
        return 2;
    }

    const QList<qor::demo::PlanZone> plans = qor::demo::syntheticPlanZones(devices, zones);
    QTemporaryDir dir;
    QString error;
    if (!qor::demo::writeDemoProject(dir.path(), QStringLiteral("Bench"), plans, false, &error)) {
        std::fprintf(stderr, "bench_projectload: %s\n", qPrintable(error));
        return 1;
    }
    const QString file = dir.filePath(QStringLiteral("config.xml"));
    const double fileMb = QFile(file).size() / (1024.0 * 1024.0);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--load"), file });
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_projectload: the load failed: %s\n", child.readAllStandardError().constData());
        return 1;
    }
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 5) {
        std::fprintf(stderr, "bench_projectload: unexpected report\n");
        return 1;
    }
    const int zonesLoaded = f[0].toInt();
    const int devicesLoaded = f[1].toInt();
    const double seconds = f[2].toDouble();
    const double peak = f[3].toDouble();
    const double base = f[4].toDouble();
    const bool right = zonesLoaded == zones && devicesLoaded == devices;
    std::printf("project load: %d devices on %d plans loaded of %d on %d written%s\n", devicesLoaded, zonesLoaded,
        devices, zones, right ? "" : ": WRONG");
    std::printf("project load: config.xml %.1f MB loaded in %.2f s (target under %.0f s)\n", fileMb, seconds,
        TargetSeconds);
    std::printf("project load: peak memory %.0f MB, of it %.0f MB before the load (target under %.0f MB)\n", peak, base,
        TargetMegabytes);
    return right && seconds < TargetSeconds && peak < TargetMegabytes ? 0 : 1;
}
