// The disable list's group events on a large installation: 8,000 placed
// devices (--devices) of four panels of 50 zones each; 300 single devices of
// panel 1 (--entries) disabled one by one and panels 2 to 4 disabled whole;
// then zone 1 of panel 1 disabled and released again as the panel's group
// events, each timed. A release looks at every disable entry for each device
// it names, and at the panels of each entry's network that names the
// device. Target: each group event under 100 ms.
//   bench_disablelist [--devices N] [--entries N]
#include "BenchFigures.h"
#include "BenchOptions.h"

#include "ClsDevice.h"
#include "DisableList.h"
#include "ModProject.h"
#include "MonitorState.h"
#include "QuietMonitorView.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int Panels = 4;
constexpr int ZonesPerPanel = 50;
constexpr double TargetMs = 100.0;

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status
        = bench::commandLineEnd(argc, argv, "usage: bench_disablelist [--devices N] [--entries N]",
            { QStringLiteral("devices"), QStringLiteral("entries") }))
        return *status;
    QCoreApplication app(argc, argv);
    const int devices = bench::intOption("devices", 8000);
    const int entries = bench::intOption("entries", 300);
    const int perZone = devices / (Panels * ZonesPerPanel);
    if (perZone < 1 || perZone > 999 || entries < 0) {
        std::fprintf(stderr, "usage: bench_disablelist [--devices N (200 to 199800)] [--entries N]\n");
        return 2;
    }

    using namespace qor::monitor;
    MonitorState state;
    for (int panel = 1; panel <= Panels; ++panel) {
        for (int zone = 1; zone <= ZonesPerPanel; ++zone) {
            for (int n = 1; n <= perZone; ++n) {
                auto dev = std::make_shared<ClsDevice>();
                dev->ControllerID = std::int16_t(panel);
                dev->ControllerType = 25;
                dev->DeviceNumber
                    = QStringLiteral("%1%2").arg(zone, 3, 10, QLatin1Char('0')).arg(n, 3, 10, QLatin1Char('0'));
                dev->DeviceTypeID = 5;
                state.colDevices.Add(dev, DeviceKeyOf(dev->ControllerID, dev->DeviceNumber, dev->DeviceTypeID));
            }
        }
    }
    QuietMonitorView view;
    DisableList list(state, view);
    // Single devices of panel 1 disabled one by one, outside zone 1.
    for (int i = 0; i < entries; ++i) {
        const int zone = 2 + i % (ZonesPerPanel - 1);
        const int n = 1 + (i / (ZonesPerPanel - 1)) % perZone;
        const QString id = QStringLiteral("%1%205").arg(zone, 3, 10, QLatin1Char('0')).arg(n, 3, 10, QLatin1Char('0'));
        list.HandleDevIsoOperate(1, id, QStringLiteral("2026-01-01 00:00:00"), DisableList::Disable);
    }

    // The other panels disabled whole (during their maintenance, say).
    for (int panel = 2; panel <= Panels; ++panel)
        list.HandleDevIsoOperate(std::int16_t(panel), QStringLiteral("********"), QStringLiteral("2026-01-01 00:00:00"),
            DisableList::Disable);

    const QString zone = QStringLiteral("001*****");
    const QString time = QStringLiteral("2026-01-01 00:00:01");
    const auto groupEvent = [&](std::int32_t code) {
        list.HandleDevIsoOperate(1, zone, time, code);
        list.HandleStarDev(1, zone, code);
    };
    groupEvent(DisableList::DisableZone);
    QElapsedTimer timer;
    timer.start();
    groupEvent(DisableList::ReleaseZone);
    const double releaseMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    groupEvent(DisableList::DisableZone);
    const double disableMs = timer.nsecsElapsed() / 1e6;

    std::printf("disable list: %d placed devices on %d panels, %d entries\n", state.colDevices.Count(), Panels,
        state.colIsoDevs.Count());
    std::printf("disable list: zone release %.1f ms, zone disable %.1f ms (target under %.0f ms each)\n", releaseMs,
        disableMs, TargetMs);
    return releaseMs < TargetMs && disableMs < TargetMs ? 0 : 1;
}
