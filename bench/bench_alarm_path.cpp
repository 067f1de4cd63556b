// Alarm path: a fire typed into QorPanelSim goes through the driver plugin,
// the QorFireServer program and the control into a running monitoring client
// (its main window with all its parts, offscreen, in this process). For 50
// fires on different detectors the figures are the time from the typed line
// to the device's fire state in the client and to its printed line in the
// printer file. The client takes new events on its dispatch timer, so the
// figures are set beside its interval after a load.
//   bench_alarm_path [--fires N] [--spacing-ms MS] [--burst N] [--per-panel N]
// Fires are typed MS apart (default 5000) without waiting for the earlier
// ones, so that 50 of them take minutes rather than 50 intervals; panel 1's
// detectors fire in rounds of 25, with a panel reset between rounds.
//
// Then a burst: N fires (default 200) on distinct detectors of panel 1 typed
// at once; figures: the time to the last device's fire state in the client
// and to its printed line (the printer's half second a line), the fires lost
// and the lines printed twice. Last, resets among fires: N fires (default
// 10) on each of four panels and a reset of each typed at once; figure: the
// lines printed after a panel's reset that belong to its fires before it.
// The burst's demo database is made with 3,000 devices. Targets: each fire
// in the client within the dispatch interval plus 100 ms (10.1 s), the
// burst's last within the interval plus 1 s (11 s); no fire lost, no line
// printed twice, no fire line printed after its panel's reset.

#include "AlarmPathRig.h"
#include "BenchFigures.h"
#include "BenchOptions.h"
#include "EventDispatch.h"

#include <QApplication>

#include <cstdio>
#include <map>
#include <vector>

using namespace alarmpath;

namespace {

// The start of the printed line of a device's fire, and the panel's reset line.
QByteArray fireLine(int panel, const QString& id)
{
    return "FIRE-FACP:" + QByteArray::number(panel) + "-Devicenumber:" + id.toLatin1() + '-';
}
QByteArray resetLine(int panel)
{
    return "FACP: " + QByteArray::number(panel) + " has been reseted";
}

// Resets the panel and waits until none of the devices is in fire.
void resetPanel(AlarmPathRig& rig, int panel, const QStringList& ids)
{
    rig.type("reset " + QByteArray::number(panel));
    runUntil(
        [&] {
            for (const QString& id : ids) {
                if (rig.inFire(id, panel))
                    return false;
            }
            return true;
        },
        std::chrono::seconds(120));
}

// The printer file from `from` on, once it has not grown for two seconds.
QByteArray settledPaper(AlarmPathRig& rig, qsizetype from, std::chrono::seconds limit)
{
    QElapsedTimer quiet;
    quiet.start();
    qsizetype size = rig.printed().size();
    runUntil(
        [&] {
            const qsizetype now = rig.printed().size();
            if (now != size) {
                size = now;
                quiet.restart();
            }
            return quiet.elapsed() > 2000;
        },
        limit);
    return rig.printed().mid(from);
}

// The burst: the fires lost and printed twice, and one more when the last
// fire state came later than its target.
int burstCase(AlarmPathRig& rig, int count, int intervalMs)
{
    const QStringList detectors = rig.detectors(1);
    if (detectors.size() < count) {
        std::fprintf(
            stderr, "bench_alarm_path: only %d detectors on panel 1 for a burst of %d\n", int(detectors.size()), count);
        return count;
    }
    const QStringList ids = detectors.mid(0, count);
    resetPanel(rig, 1, detectors);
    runUntil([] { return false; }, std::chrono::milliseconds(intervalMs + 2000));
    const qsizetype paperAt = rig.printed().size();
    QElapsedTimer clock;
    clock.start();
    QByteArray typed;
    for (const QString& id : ids)
        typed += "fire 1 " + id.toLatin1() + '\n';
    rig.type(typed.chopped(1));
    qint64 stateNs = -1;
    runUntil(
        [&] {
            for (const QString& id : ids) {
                if (!rig.inFire(id))
                    return false;
            }
            stateNs = clock.nsecsElapsed();
            return true;
        },
        std::chrono::milliseconds(3 * intervalMs + 30000));
    qint64 printNs = -1;
    const auto lineOf = [](const QString& id) { return fireLine(1, id); };
    runUntil(
        [&] {
            const QByteArray paper = rig.printed().mid(paperAt);
            for (const QString& id : ids) {
                if (!paper.contains(lineOf(id)))
                    return false;
            }
            printNs = clock.nsecsElapsed();
            return true;
        },
        std::chrono::milliseconds(qint64(count) * 500 + 3 * intervalMs + 60000));
    const QByteArray paper = settledPaper(rig, paperAt, std::chrono::seconds(30));
    int lost = 0;
    int twice = 0;
    for (const QString& id : ids) {
        const qsizetype lines = paper.count(lineOf(id));
        if (!rig.inFire(id) || lines == 0)
            ++lost;
        if (lines > 1)
            ++twice;
    }
    std::printf("alarm path, burst: %d fires on distinct detectors typed at once (target for the last state: the "
                "dispatch interval + 1 s = %d ms)\n",
        count, intervalMs + 1000);
    std::printf("alarm path, burst: to the last device's fire state in the client %.0f ms, to its printed line %.0f "
                "ms (%d lines at the printer's half second each)\n",
        double(stateNs) / 1e6, double(printNs) / 1e6, count);
    std::printf("alarm path, burst: fires lost %d, printed twice %d (target 0 and 0)\n", lost, twice);
    std::fflush(stdout);
    resetPanel(rig, 1, ids);
    const bool late = stateNs < 0 || stateNs > qint64(intervalMs + 1000) * 1000000;
    return lost + twice + (late ? 1 : 0);
}

int resetCase(AlarmPathRig& rig, int perPanel)
{
    // Panels 2 and 3 are one network whose reset resets both: one of them.
    const int panels[] = { 1, 2, 4, 5 };
    std::map<int, QStringList> fires;
    for (const int panel : panels)
        fires[panel] = rig.detectors(panel).mid(0, perPanel);
    runUntil([] { return false; }, std::chrono::seconds(12));
    const qsizetype paperAt = rig.printed().size();
    QByteArray typed;
    for (const int panel : panels) {
        for (const QString& id : fires[panel])
            typed += "fire " + QByteArray::number(panel) + ' ' + id.toLatin1() + '\n';
    }
    for (const int panel : panels)
        typed += "reset " + QByteArray::number(panel) + '\n';
    rig.type(typed.chopped(1));
    // Each panel's reset line printed, and the printer quiet.
    runUntil(
        [&] {
            const QByteArray paper = rig.printed().mid(paperAt);
            for (const int panel : panels) {
                if (!paper.contains(resetLine(panel)))
                    return false;
            }
            return true;
        },
        std::chrono::seconds(180));
    const QByteArray paper = settledPaper(rig, paperAt, std::chrono::seconds(120));
    int late = 0;
    int printed = 0;
    int inFire = 0;
    for (const int panel : panels) {
        const qsizetype reset = paper.indexOf(resetLine(panel));
        for (const QString& id : fires[panel]) {
            const QByteArray line = fireLine(panel, id);
            for (qsizetype at = paper.indexOf(line); at >= 0; at = paper.indexOf(line, at + 1)) {
                ++printed;
                if (reset < 0 || at > reset)
                    ++late;
            }
            if (rig.inFire(id, panel))
                ++inFire;
        }
    }
    std::printf("alarm path, resets: %d fires on each of panels 1, 2, 4 and 5, then a reset of each, typed at once: "
                "%d fire lines printed, %d of them after their panel's reset (target 0); %d devices still in fire "
                "after the resets (target 0)\n",
        perPanel, printed, late, inFire);
    std::fflush(stdout);
    return late + inFire;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv,
            "usage: bench_alarm_path [--fires N] [--spacing-ms MS] [--burst N] [--per-panel N]",
            { QStringLiteral("fires"), QStringLiteral("spacing-ms"), QStringLiteral("burst"),
                QStringLiteral("per-panel") }))
        return *status;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int fires = bench::positiveOption("fires", 50);
    const int spacingMs = bench::positiveOption("spacing-ms", 5000);
    const int intervalMs = EventDispatch::IntervalAfterLoad;

    const int burst = bench::positiveOption("burst", 200);
    const int perPanel = bench::positiveOption("per-panel", 10);

    AlarmPathRig rig(QCoreApplication::applicationDirPath());
    QString error;
    // Enough devices for panel 1 to have a detector for every fire of the
    // burst.
    if (!rig.start(&error, std::chrono::seconds(120), 3000)) {
        std::fprintf(stderr, "bench_alarm_path: %s\n", qPrintable(error));
        return 1;
    }
    // The client clears the panel once, at its first clock setting after the
    // start: the panel then resets and tells its alarms again. Measured after.
    runUntil([&] { return rig.simOut.contains("< clear"); }, std::chrono::seconds(120));
    runUntil([] { return false; }, std::chrono::milliseconds(intervalMs + 2000));

    // Panel 1 has fewer detectors than fires: the fires go in rounds of 25
    // different detectors, the panel reset between rounds.
    constexpr int Round = 25;
    const QStringList detectors = rig.panelOneDetectors();
    if (detectors.size() < Round) {
        std::fprintf(stderr, "bench_alarm_path: only %d detectors on panel 1\n", int(detectors.size()));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> sent(std::size_t(fires), -1), state(std::size_t(fires), -1), printed(std::size_t(fires), -1);
    std::vector<qsizetype> paperAt(std::size_t(fires), 0);
    const auto idOf = [&](int i) { return detectors.at(i % Round); };
    const auto lineOf = [&](int i) { return fireLine(1, idOf(i)); };
    const qint64 spacingNs = qint64(spacingMs) * 1000000;
    for (int first = 0; first < fires; first += Round) {
        const int last = std::min(fires, first + Round);
        if (first > 0) {
            QStringList round;
            for (int i = first; i < last; ++i)
                round << idOf(i);
            resetPanel(rig, 1, round);
        }
        int next = first;
        const auto roundDone = [&] {
            if (next < last && (next == first || clock.nsecsElapsed() - sent[std::size_t(next - 1)] >= spacingNs)) {
                paperAt[std::size_t(next)] = rig.printed().size();
                sent[std::size_t(next)] = clock.nsecsElapsed();
                rig.type("fire 1 " + idOf(next).toLatin1());
                ++next;
            }
            const qint64 now = clock.nsecsElapsed();
            const QByteArray paper = rig.printed();
            bool done = next == last;
            for (int i = first; i < next; ++i) {
                const std::size_t k = std::size_t(i);
                if (state[k] < 0 && rig.inFire(idOf(i)))
                    state[k] = now - sent[k];
                if (printed[k] < 0 && paper.indexOf(lineOf(i), paperAt[k]) >= 0)
                    printed[k] = now - sent[k];
                done = done && state[k] >= 0 && printed[k] >= 0;
            }
            return done;
        };
        runUntil(roundDone, std::chrono::milliseconds(qint64(Round) * spacingMs + 3 * intervalMs + 60000));
    }

    std::vector<qint64> stateNs, printNs;
    int lost = 0;
    for (int i = 0; i < fires; ++i) {
        const std::size_t k = std::size_t(i);
        if (state[k] >= 0)
            stateNs.push_back(state[k]);
        if (printed[k] >= 0)
            printNs.push_back(printed[k]);
        if (state[k] < 0 || printed[k] < 0)
            ++lost;
    }
    const bench::Stats s = bench::statsMs(stateNs);
    const bench::Stats p = bench::statsMs(printNs);
    std::printf("alarm path: %d fires typed %d ms apart, dispatch interval after a load %d ms (target: no more than "
                "the interval + 100 ms = %d ms)\n",
        fires, spacingMs, intervalMs, intervalMs + 100);
    std::printf("alarm path: fire to state in the client: median %.0f ms, p95 %.0f ms, max %.0f ms, min %.0f ms\n",
        s.median, s.p95, s.max, s.min);
    std::printf("alarm path: fire to its printed line: median %.0f ms, p95 %.0f ms, max %.0f ms, min %.0f ms\n",
        p.median, p.p95, p.max, p.min);
    std::printf("alarm path: fires not in the client or not printed: %d of %d (target 0)\n", lost, fires);
    std::fflush(stdout);

    const int burstLost = burstCase(rig, burst, intervalMs);
    const int late = resetCase(rig, perPanel);
    const bool inTime = s.max <= double(intervalMs + 100);
    return lost == 0 && inTime && burstLost == 0 && late == 0 ? 0 : 1;
}
