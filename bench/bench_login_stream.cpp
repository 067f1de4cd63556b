// A fire during a login's device stream on a large project. QorPanelSim
// plays the panels of a demo database of the placed devices plus some on no
// plan; the QorFireServer program links them and serves a project whose
// plans hold all devices but those; a monitoring client (its main window
// with all its parts, offscreen, in this process) logs in and loads the
// project, and the server then streams it every device record, 50 per
// timer tick. While the stream runs, fires are typed into the simulator on
// placed detectors of panel 1, the first one shortly after the load, and
// each is timed: to the device's fire state in the client (its icon on the
// plan), to its row in the abnormal-state list (the recount, which also
// marks its zone), and to its printed line. The client takes new events on its dispatch
// timer, so the figures are set beside its interval after a load.
//   bench_login_stream [--devices N] [--off-plan N] [--fires N]
//                      [--first-ms MS] [--spacing-ms MS]
// Defaults: 50,000 placed devices, 234 on no plan, 5 fires: the first 2 s
// after the load, each other one at least 12 s after the one before and
// just after a pass of the dispatch has taken the records queued, so that
// it waits the longest for the next pass and then comes behind all the
// stream's records of that pass.
// Target: each fire within the dispatch interval plus 100 ms (10.1 s).

#include "AlarmPathRig.h"
#include "BenchFigures.h"
#include "BenchOptions.h"
#include "DemoProject.h"
#include "EventDispatch.h"
#include "FrmExceptionInfoLogic.h"

#include <QApplication>

#include <cstdio>
#include <vector>

using namespace alarmpath;

namespace {

// The server serves one stream step per tick of its timer.
constexpr int ServerTickMs = 500;
constexpr int RecordsPerTick = 50;

QByteArray fireLine(int panel, const QString& id)
{
    return "FIRE-FACP:" + QByteArray::number(panel) + "-Devicenumber:" + id.toLatin1() + '-';
}

// The project of the demo database with `offPlan` of its devices on no
// plan: the last device of each plan in turn, so that they are spread over
// the panels and zones as devices a site left off its drawings would be.
bool writeProject(const QString& db, const QString& folder, int offPlan, int* placed, int* plans, QString* error)
{
    QList<qor::demo::PlanZone> zones;
    if (!qor::demo::readPlanZones(db, zones, error))
        return false;
    for (int left = offPlan, z = 0, emptyInARow = 0; left > 0 && emptyInARow < zones.size();
         z = (z + 1) % int(zones.size())) {
        auto& devices = zones[z].devices;
        if (devices.size() <= 1) {
            ++emptyInARow;
            continue;
        }
        emptyInARow = 0;
        devices.removeLast();
        --left;
    }
    *placed = 0;
    for (const auto& zone : zones)
        *placed += int(zone.devices.size());
    *plans = int(zones.size());
    return qor::demo::writeDemoProject(folder, QStringLiteral("Bench"), zones, true, error);
}

struct Fire {
    QString id;
    qint64 typedNs = -1; // since the load
    qint64 stateNs = -1; // these three since the fire was typed
    qint64 listedNs = -1;
    qint64 printedNs = -1;
    qsizetype paperAt = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv,
            "usage: bench_login_stream [--devices N] [--off-plan N] [--fires N] [--first-ms MS] [--spacing-ms MS]",
            { QStringLiteral("devices"), QStringLiteral("off-plan"), QStringLiteral("fires"),
                QStringLiteral("first-ms"), QStringLiteral("spacing-ms") }))
        return *status;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int devices = bench::positiveOption("devices", 50000);
    const int offPlan = std::max(0, bench::intOption("off-plan", 234));
    const int fires = bench::positiveOption("fires", 5);
    const int firstMs = std::max(0, bench::intOption("first-ms", 2000));
    const int spacingMs = bench::positiveOption("spacing-ms", 12000);
    const int intervalMs = EventDispatch::IntervalAfterLoad;

    bench::printLoadAverage("login stream");
    AlarmPathRig rig(QCoreApplication::applicationDirPath());
    int placed = 0;
    int plans = 0;
    rig.makeProject = [&](const QString& db, const QString& folder, QString* error) {
        return writeProject(db, folder, offPlan, &placed, &plans, error);
    };
    QElapsedTimer setup;
    setup.start();
    QString error;
    if (!rig.start(&error, std::chrono::seconds(900), devices + offPlan)) {
        std::fprintf(stderr, "bench_login_stream: %s\n", qPrintable(error));
        return 1;
    }
    QElapsedTimer sinceLoad;
    sinceLoad.start();
    const int records = int(rig.state.colDevices.Count()) + offPlan;
    std::printf("login stream: %d devices placed on %d plans, %d on no plan (the client holds %d placed); set up and "
                "loaded in %.1f s\n",
        placed, plans, offPlan, int(rig.state.colDevices.Count()), double(setup.elapsed()) / 1000.0);
    std::printf("login stream: the server streams about %d records at %d per %d ms, so for about %.0f s after the "
                "login\n",
        records, RecordsPerTick, ServerTickMs, double(records) / RecordsPerTick * ServerTickMs / 1000.0);
    std::fflush(stdout);

    const QStringList detectors = rig.detectors(1);
    if (detectors.size() < fires) {
        std::fprintf(stderr, "bench_login_stream: only %d placed detectors on panel 1\n", int(detectors.size()));
        return 1;
    }
    std::vector<Fire> f(static_cast<std::size_t>(fires));
    for (int i = 0; i < fires; ++i)
        f[std::size_t(i)].id = detectors.at(i * (detectors.size() / fires));

    const FrmExceptionInfoLogic& list = rig.client->events().lists;
    const auto inList = [&list](const std::shared_ptr<ClsDevice>& dev) {
        return std::any_of(
            list.rows().begin(), list.rows().end(), [&dev](const ExceptionListRow& row) { return row.device == dev; });
    };

    // The loop's own pace: the longest one turn of it took is the longest
    // the client held its event loop (a pass, a repaint); a turn in which
    // the queued records went is a pass of the dispatch.
    qint64 longestTurnNs = 0;
    std::vector<qint64> passNs;
    QByteArray paper = rig.printed();
    int next = 0;
    const qint64 limitMs = qint64(firstMs) + qint64(fires) * (spacingMs + 2 * intervalMs) + 60000;
    bool done = false;
    while (!done && sinceLoad.elapsed() < limitMs) {
        const qint64 before = sinceLoad.nsecsElapsed();
        const int queued = rig.state.colDevEvents.Count();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = sinceLoad.nsecsElapsed();
        longestTurnNs = std::max(longestTurnNs, now - before);
        // A pass took the queued records in this turn: a fire that comes
        // now waits longest for the next. After the stream (a small
        // project) the fires go at their spacing and two intervals.
        const bool passEnded = queued > 0 && rig.state.colDevEvents.isEmpty();
        if (passEnded)
            passNs.push_back(now - before);
        const qint64 sinceLastMs = next == 0 ? 0 : (now - f[std::size_t(next - 1)].typedNs) / 1000000;
        const bool due = next == 0
            ? now >= qint64(firstMs) * 1000000
            : next < fires && ((passEnded && sinceLastMs >= spacingMs) || sinceLastMs >= spacingMs + 2 * intervalMs);
        if (due) {
            Fire& fire = f[std::size_t(next++)];
            fire.paperAt = rig.printed().size();
            fire.typedNs = sinceLoad.nsecsElapsed();
            rig.type("fire 1 " + fire.id.toLatin1());
        }
        // Read again only when it grew: the loop turns every few ms.
        if (QFileInfo(rig.printerFile()).size() != paper.size())
            paper = rig.printed();
        done = next == fires;
        for (int i = 0; i < next; ++i) {
            Fire& fire = f[std::size_t(i)];
            const qint64 after = now - fire.typedNs;
            const auto dev = rig.device(fire.id);
            if (fire.stateNs < 0 && rig.inFire(fire.id))
                fire.stateNs = after;
            // A row of the list's fire tab: the recount that wrote it also
            // marked the device's zone on the plan.
            if (fire.listedNs < 0 && dev && inList(dev))
                fire.listedNs = after;
            if (fire.printedNs < 0 && paper.indexOf(fireLine(1, fire.id), fire.paperAt) >= 0)
                fire.printedNs = after;
            done = done && fire.stateNs >= 0 && fire.listedNs >= 0 && fire.printedNs >= 0;
        }
    }

    // The target of the alarm path on a quiet system: the interval and
    // the way from the panel to the client.
    const int targetMs = intervalMs + 100;
    std::printf("login stream: dispatch interval after a load %d ms (target: each fire in the client, its list and on "
                "paper within the interval + 100 ms = %d ms)\n",
        intervalMs, targetMs);
    std::vector<qint64> state, listed, printed;
    int late = 0;
    int lost = 0;
    for (const Fire& fire : f) {
        const auto ms = [](qint64 ns) { return ns < 0 ? -1.0 : double(ns) / 1e6; };
        std::printf("login stream: fire on %s typed %.1f s after the load: state in the client %.0f ms, in the list "
                    "%.0f ms, printed %.0f ms\n",
            qPrintable(fire.id), double(fire.typedNs) / 1e9, ms(fire.stateNs), ms(fire.listedNs), ms(fire.printedNs));
        if (fire.stateNs < 0 || fire.listedNs < 0 || fire.printedNs < 0) {
            ++lost;
            continue;
        }
        state.push_back(fire.stateNs);
        listed.push_back(fire.listedNs);
        printed.push_back(fire.printedNs);
        if (std::max({ fire.stateNs, fire.listedNs, fire.printedNs }) > qint64(targetMs) * 1000000)
            ++late;
    }
    const bench::Stats s = bench::statsMs(state);
    const bench::Stats l = bench::statsMs(listed);
    const bench::Stats p = bench::statsMs(printed);
    std::printf("login stream: to the state median %.0f ms, max %.0f ms; to the list median %.0f ms, max %.0f ms; "
                "to the printed line median %.0f ms, max %.0f ms\n",
        s.median, s.max, l.median, l.max, p.median, p.max);
    std::printf("login stream: fires later than the target %d, not shown or not printed %d, of %d (target 0 and 0)\n",
        late, lost, fires);
    const bench::Stats pass = bench::statsMs(passNs);
    std::printf("login stream: %d passes of the dispatch while measured, each %.0f ms median, %.0f ms at most; the "
                "client's event loop held at most %.0f ms at a time\n",
        int(passNs.size()), pass.median, pass.max, double(longestTurnNs) / 1e6);
    std::fflush(stdout);
    return late == 0 && lost == 0 ? 0 : 1;
}
