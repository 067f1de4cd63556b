// Alarm path: a fire typed into QorPanelSim goes through the driver plugin,
// the QorFireServer program and the control into a running monitoring client
// (its main window with all its parts, offscreen, in this process). For 50
// fires on different detectors the figures are the time from the typed line
// to the device's fire state in the client and to its printed line in the
// printer file. The client takes new events on its dispatch timer, so the
// figures are set beside its interval after a load.
//   bench_alarm_path [--fires N] [--spacing-ms MS]
// Fires are typed MS apart (default 5000) without waiting for the earlier
// ones, so that 50 of them take minutes rather than 50 intervals; panel 1's
// detectors fire in rounds of 25, with a panel reset between rounds.

#include "AlarmPathRig.h"
#include "BenchFigures.h"
#include "EventDispatch.h"

#include <QApplication>

#include <cstdio>
#include <vector>

using namespace alarmpath;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Only a positive count or spacing is taken.
    const auto positive = [](int n, int fallback) { return n > 0 ? n : fallback; };
    const int fires = positive(bench::intOption("fires", 50), 50);
    const int spacingMs = positive(bench::intOption("spacing-ms", 5000), 5000);
    const int intervalMs = EventDispatch::IntervalAfterLoad;

    AlarmPathRig rig(QCoreApplication::applicationDirPath());
    QString error;
    if (!rig.start(&error)) {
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
    const auto lineOf = [&](int i) { return "FIRE-FACP:1-Devicenumber:" + idOf(i).toLatin1() + '-'; };
    const qint64 spacingNs = qint64(spacingMs) * 1000000;
    for (int first = 0; first < fires; first += Round) {
        const int last = std::min(fires, first + Round);
        if (first > 0) {
            rig.type("reset 1");
            runUntil(
                [&] {
                    for (int i = first; i < last; ++i) {
                        if (rig.inFire(idOf(i)))
                            return false;
                    }
                    return true;
                },
                std::chrono::seconds(120));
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
    return lost == 0 ? 0 : 1;
}
