// The disable list's group events on a large installation: 8,000 placed
// devices (--devices) of four panels of 50 zones each; 300 single devices of
// panel 1 (--entries) disabled one by one and panels 2 to 4 disabled whole;
// then zone 1 of panel 1 disabled and released again as the panel's group
// events, each timed. A release looks at every disable entry for each device
// it names, and at the panels of each entry's network that names the
// device. Target: each group event under 100 ms. After each, the list and
// the devices are judged: the zone's entry gone or there, and the zone's
// detectors (and no other device) freed or isolated; anything else is
// WRONG and fails the run.
//   bench_disablelist [--devices N] [--entries N]
#include "BenchFigures.h"
#include "BenchOptions.h"

#include "ClsDevice.h"
#include "ClsStarDev.h"
#include "DisableList.h"
#include "ModProject.h"
#include "MonitorState.h"
#include "QuietMonitorView.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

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
    // The entries and devices that are not as the zone's state says: the
    // single devices' and the other panels' entries stand throughout, the
    // zone's entry only while it is disabled, and the zone's detectors
    // (only they, the group events above being the only ones applied to
    // the devices) show the disabled bit while it is.
    const QString zoneKey = DisableList::EntryKey(1, zone);
    const auto wrongWith = [&](bool zoneDisabled) {
        int wrong = std::abs(state.colIsoDevs.Count() - (entries + Panels - 1 + (zoneDisabled ? 1 : 0)));
        wrong += state.colIsoDevs.Contains(zoneKey) == zoneDisabled ? 0 : 1;
        if (zoneDisabled && state.colIsoDevs.Contains(zoneKey))
            wrong += state.colIsoDevs.Item(zoneKey)->stat == DisableList::DisableZone ? 0 : 1;
        for (const auto& dev : state.colDevices) {
            const bool inZone = dev->ControllerID == 1 && dev->DeviceNumber.startsWith(QLatin1String("001"));
            wrong += bool(dev->stat & DisableList::Disable) == (inZone && zoneDisabled) ? 0 : 1;
        }
        return wrong;
    };

    groupEvent(DisableList::DisableZone);
    const int wrongBefore = wrongWith(true);
    QElapsedTimer timer;
    timer.start();
    groupEvent(DisableList::ReleaseZone);
    const double releaseMs = timer.nsecsElapsed() / 1e6;
    const int wrongReleased = wrongWith(false);
    timer.restart();
    groupEvent(DisableList::DisableZone);
    const double disableMs = timer.nsecsElapsed() / 1e6;
    const int wrongDisabled = wrongWith(true);

    std::printf("disable list: %d placed devices on %d panels, %d entries\n", state.colDevices.Count(), Panels,
        state.colIsoDevs.Count());
    std::printf("disable list: zone release %.1f ms, zone disable %.1f ms (target under %.0f ms each)\n", releaseMs,
        disableMs, TargetMs);
    std::printf("disable list: entries or devices wrong after the first disable %d, the release %d, the disable %d "
                "(target 0)%s\n",
        wrongBefore, wrongReleased, wrongDisabled, wrongBefore + wrongReleased + wrongDisabled ? ": WRONG" : "");
    return releaseMs < TargetMs && disableMs < TargetMs && wrongBefore + wrongReleased + wrongDisabled == 0 ? 0 : 1;
}
